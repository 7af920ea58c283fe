#pragma once
// The contribution-wage view's dialogs as the view calls them: each creates its dialog,
// shows it modally and frees it on every path. Without surroundings they use the real
// services; tests hand in their own. GUI thread. Free of Qt.
#include <string>

#include "declservice/jfgzsb.h"

namespace dunmere::jfgzsb {

class IJfgzsbDlgEnv;

// "添加单个职工": true when it was closed by "保存" (a row was stored). The view reloads its
// list afterwards whatever the result ("保存并继续" may have stored rows too).
bool ShowAddSingle(int sbtype, int sbly);
bool ShowAddSingle(int sbtype, int sbly, IJfgzsbDlgEnv& env);

// "批量修改" over the view's copies of the checked rows (the caller keeps them): true when it
// was closed by "确定" and the service stored the new wages and months.
bool ShowBatchUpdate(int sbtype, int sbly, declservice::TOwningList<declservice::TJfgzsbEntity>& rows);
bool ShowBatchUpdate(int sbtype, int sbly, declservice::TOwningList<declservice::TJfgzsbEntity>& rows,
                     IJfgzsbDlgEnv& env);

// "请选择单位编号": true with the chosen unit number when it was closed by "确定".
bool SelectDwbh(std::string& dwbh);
bool SelectDwbh(std::string& dwbh, IJfgzsbDlgEnv& env);

}  // namespace dunmere::jfgzsb
