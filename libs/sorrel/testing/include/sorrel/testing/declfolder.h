#pragma once
// For the tests that reach a test authority through the real network component: a copy of
// the staged declaration client's "M7" folder that talks to the test peer.
#include <string>

namespace sorrel::testdb {

// Copies <stageDir>/AppModules/DUNLIN/M7 to target, points its authority host
// ("AppComs/Difference/Differ.json") at peerBaseUrl, makes its polls wait no time
// ("AppComs/Task/Task.xml") and writes gbkMessages as its message table
// ("Dictionary/CodeMessage.dat"). False and the reason when any step fails.
bool CopyDeclarationFolder(const std::string& stageDir, const std::string& target, const std::string& peerBaseUrl,
                           const std::string& gbkMessages, std::string& error);

}  // namespace sorrel::testdb
