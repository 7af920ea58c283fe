/*
 * Reads the task file into a map from task ID to its request settings and optional polling
 * settings. LoadTaskTable takes in the whole file and hands the text to ParseTaskTable, which
 * fills the table even from damaged XML and records the fault in its error member. IDs are trimmed
 * and put in upper case both when stored and in Find, so lookups ignore ASCII letter case and
 * outer blanks.
 */
#include "baseservice/tasktable.h"

#include <pugixml.hpp>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace ashmeld {
namespace {
std::string Trim(std::string s) {
    const char* ws = " \t\r\n";
    auto b = s.find_first_not_of(ws);
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(ws) - b + 1);
}
std::string Upper(std::string s) {
    for (auto& c : s) if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return s;
}
std::string Text(const pugi::xml_node& n, const char* name) {
    return Trim(n.child(name).text().get());
}
std::string Url(std::string u) {
    u = Trim(u);
    if (!u.empty() && u[0] == '/') u.erase(0, 1);
    return u;
}
// The whole text must be a number that fits an int: "12x", "+5" and an empty text give the
// default, while "-1" is accepted.
int IntOr(const std::string& t, int def) {
    int v = 0;
    auto r = std::from_chars(t.data(), t.data() + t.size(), v);
    if (t.empty() || r.ec != std::errc() || r.ptr != t.data() + t.size()) return def;
    return v;
}
TRequestInfo Info(const pugi::xml_node& n) {
    TRequestInfo r;
    r.URL = Url(Text(n, "URL"));
    r.AcceptEncoding = Text(n, "Accept-Encoding");
    r.AcceptEncryption = Text(n, "Accept-Encryption");
    r.ReqEncryption = Text(n, "Req-Encryption");
    r.ReqZip = Text(n, "Req-zip");
    return r;
}
}  // namespace

std::optional<TTaskInfo> TTaskTable::Find(const std::string& id) const {
    auto it = tasks.find(Upper(Trim(id)));
    if (it == tasks.end()) return std::nullopt;
    return it->second;
}

void ParseTaskTable(const std::string& xml, TTaskTable& out) {
    pugi::xml_document doc;
    auto res = doc.load_buffer(xml.data(), xml.size(), pugi::parse_default);
    // pugixml keeps the tree it built up to a fault; of the root's children only the last
    // one can be unfinished then.
    pugi::xml_node unfinished;
    if (!res) {
        out.error = std::string("[TNetCommBase.Init]异常：") + res.description();
        pugi::xml_node last = doc.document_element().last_child();
        if (last && last.type() == pugi::node_element) {
            // offset_debug gives -1 when the position is unknown; the search then starts at 0.
            const size_t start = static_cast<size_t>(std::max<ptrdiff_t>(last.offset_debug(), 0));
            const size_t close = xml.find(std::string("</") + last.name(), start);
            // The last task counts as complete only if its closing tag stands before the fault.
            // One cut off inside its Request element has none and is left out, so no half-filled
            // entry gets in.
            if (close == std::string::npos || close >= static_cast<size_t>(res.offset)) unfinished = last;
        }
    }
    for (auto task : doc.document_element().children()) {
        if (task.type() != pugi::node_element || task == unfinished) continue;
        TTaskInfo t;
        t.TaskID = Text(task, "TaskID");
        t.Describe = Text(task, "Describe");
        t.Request = Info(task.child("Request"));
        // Without this element HasAutoResponse keeps its initial value and the task is never
        // polled.
        if (auto ar = task.child("AutoResponse")) {
            t.HasAutoResponse = true;
            t.Delay = IntOr(Text(ar, "Delay"), 2000);
            t.Attempt = IntOr(Text(ar, "Attempt"), 3);
            t.Interval = IntOr(Text(ar, "Interval"), 2000);
            t.AutoResponse = Info(ar);
        }
        // Also counts repeated IDs, so it can exceed the size of the map.
        ++out.count;
        out.tasks.emplace(Upper(t.TaskID), t);  // first entry of an id wins
    }
}

bool LoadTaskTable(const std::string& path, TTaskTable& out) {
    std::error_code ec;
    // The error_code form does not throw, so a bad path is reported as false like a missing file.
    if (!std::filesystem::is_regular_file(path, ec)) return false;
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    ParseTaskTable(ss.str(), out);
    return true;
}

}  // namespace ashmeld
