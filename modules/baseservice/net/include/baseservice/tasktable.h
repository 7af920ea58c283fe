#pragma once
// The task table "AppComs\Task\Task.xml": one entry per service code with its URLs,
// coding words and, for polled tasks, the automatic-response timing.
#include <map>
#include <optional>
#include <string>

namespace ashmeld {

struct TRequestInfo {
    std::string URL, AcceptEncoding, AcceptEncryption, ReqEncryption, ReqZip;
};

struct TTaskInfo {
    std::string TaskID;
    std::string Describe;
    TRequestInfo Request;
    bool HasAutoResponse = false;
    int Delay = 2000, Attempt = 3, Interval = 2000;
    TRequestInfo AutoResponse;
};

struct TTaskTable {
    std::map<std::string, TTaskInfo> tasks;  // key: upper-case id
    std::string error;                       // "[TNetCommBase.Init]异常：" + message, if any
    size_t count = 0;                        // tasks read (an id listed twice counts twice)
    std::optional<TTaskInfo> Find(const std::string& id) const;
};

// Reads the table from a file; false when the file does not exist.
bool LoadTaskTable(const std::string& path, TTaskTable& out);
// Reads the table from XML text (used by LoadTaskTable). A document that breaks off keeps
// the tasks whose elements were closed before the fault.
void ParseTaskTable(const std::string& xml, TTaskTable& out);

}  // namespace ashmeld
