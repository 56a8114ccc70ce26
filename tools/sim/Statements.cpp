#include "Statements.h"

#include <algorithm>
#include <cctype>
#include <sstream>

#include "Operations.h"
#include "StatementArgs.h"
#include "host/Faults.h"

namespace tvout {
namespace sim {

namespace {

const size_t kColumn = 34;
const size_t kWidth = 80;

// "  NAME ARGS" and the words of `what` after it, wrapped at kWidth under `column`.
void listLine(std::ostringstream& s, const std::string& head, const std::string& what,
              size_t column = kColumn) {
    std::string line = "  " + head;
    if (line.size() + 1 > column) {
        s << line << '\n';
        line.clear();
    }
    std::istringstream words(what);
    std::string word;
    bool first = true;
    while (words >> word) {
        if (!first && line.size() + 1 + word.size() > kWidth) {
            s << line << '\n';
            line.clear();
            first = true;
        }
        if (first)
            line.resize(column, ' ');
        else
            line += ' ';
        line += word;
        first = false;
    }
    s << line << '\n';
}

// Edit distance, ignoring case: a letter in the wrong case is no mistake.
size_t distance(const std::string& a, const std::string& b) {
    std::string x = lower(a), y = lower(b);
    std::vector<size_t> row(y.size() + 1);
    for (size_t j = 0; j <= y.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= x.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= y.size(); ++j) {
            size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (x[i - 1] != y[j - 1])});
            diagonal = above;
        }
    }
    return row[y.size()];
}

std::vector<std::string> allNames() {
    std::vector<std::string> names;
    for (const StatementInfo& s : statements()) names.push_back(s.name);
    for (const Operation& op : operations()) names.push_back(op.name);
    return names;
}

std::vector<std::string> split(const std::string& line) {
    std::vector<std::string> words;
    std::istringstream s(line);
    std::string w;
    while (s >> w) words.push_back(w);
    if (line.empty() || std::isspace(static_cast<unsigned char>(line.back()))) words.push_back("");
    return words;
}

// What may stand at `position` (1 = the first argument) after the statement `name`.
std::vector<std::string> argumentWords(const std::vector<std::string>& words, size_t position,
                                       const std::vector<std::string>& layers) {
    const std::string& name = words[0];
    if (name == "help" && position == 1) return allNames();
    if (name == "hdmi" && position == 1) return {"resolution", "audio", "videomode"};
    if (name == "hpd" && position == 1) return {"state", "fail", "absent"};
    if (name == "trace" && position == 1)
        return {"on", "off", "all", "hdmi", "sf", "sys", "ref", "obj", "gfx"};
    if (name == "video" && position == 1) return {"none", "pattern"};
    if (name == "fault" && position == 1) {
        std::vector<std::string> points;
        for (int i = 0; i < static_cast<int>(host::FaultPoint::Count); ++i)
            points.push_back(host::faultPointName(static_cast<host::FaultPoint>(i)));
        return points;
    }
    if (name == "fault" && position == 2) return {"once", "always", "off"};
    if (name == "snapshot" && position == 2) {
        std::vector<std::string> out = {"whole"};
        out.insert(out.end(), layers.begin(), layers.end());
        return out;
    }
    if (name == "snapshot" && position == 3 && words[2] != "whole") return {"on"};
    if (name == "snapshot" && position == 4) return {"black", "grey", "white", "checker"};
    if (name == "expect" && position == 1) return {"=", "layer", "file", "no", "log"};
    if (name == "expect" && position == 2 && words[1] == "layer") return layers;
    if (name == "expect" && position == 2 && words[1] == "no") return {"file"};
    if (name == "expect" && position == 3 && words[1] == "layer")
        return {"shown", "hidden", "absent", "size", "at", "posts"};
    const Operation* op = findOperation(name);
    if (op) {
        size_t i = 0;
        for (Param p : op->params) {
            if (p == Param::Buffer) continue;
            if (++i == position && p == Param::Bool) return {"true", "false"};
            if (i == position && p == Param::Text) return {"null"};
        }
    }
    return {};
}

}  // namespace

std::string statementHelp() {
    std::ostringstream s;
    s << "Statements, one a line; blank lines and anything from a # after a blank are skipped.\n"
         "Arguments: integers (decimal, 0x hex, negative; a 32-bit int), true, false, null,\n"
         "strings in double quotes with \\n \\r \\t \\\\ \\\" \\xHH. Device paths (/data/...) lie "
         "in\n"
         "the sandbox; host paths are relative to the current folder. A host statement\n"
         "takes a PATH or NAME as a word or a string, an operation's TEXT is a string or\n"
         "null only (ReadFromFile \"/data/log/TvoutString.txt\" 64). help NAME tells one.\n"
         "\n"
         "The library (a call prints \"> NAME(ARGS)\", its log lines, then \"= RESULT\"):\n";
    for (const Operation& op : operations()) {
        std::string what = op.what;
        if (!op.refusal.empty()) what += " (not scriptable)";
        listLine(s, usageOf(op), what);
    }
    s << "\nThe host:\n";
    for (const StatementInfo& st : statements())
        listLine(s, st.name + (st.args.empty() ? "" : " " + st.args), st.what);
    return s.str();
}

std::string helpOn(const std::string& name) {
    if (const Operation* op = findOperation(name)) return describe(*op);
    for (const StatementInfo& st : statements()) {
        if (st.name != name) continue;
        std::ostringstream out;
        out << st.name << (st.args.empty() ? "" : " " + st.args) << '\n';
        listLine(out, "", st.what, 4);
        return out.str();
    }
    return "";
}

std::string nearestName(const std::string& name) {
    std::string best;
    size_t bestDistance = std::string::npos;
    for (const std::string& candidate : allNames()) {
        size_t d = distance(name, candidate);
        if (d < bestDistance) {
            best = candidate;
            bestDistance = d;
        }
    }
    // Near enough to be a slip of the keys: one edit in a short name, up to
    // three in a long one.
    size_t allowed = name.size() <= 4 ? 1 : name.size() <= 8 ? 2 : 3;
    return bestDistance <= allowed ? best : "";
}

std::vector<std::string> completions(const std::string& line,
                                     const std::vector<std::string>& layers) {
    std::vector<std::string> words = split(line);
    const std::string& last = words.back();
    std::vector<std::string> candidates =
        words.size() == 1 ? allNames() : argumentWords(words, words.size() - 1, layers);
    std::vector<std::string> out;
    for (const std::string& c : candidates)
        if (c.compare(0, last.size(), last) == 0 &&
            std::find(out.begin(), out.end(), c) == out.end())
            out.push_back(c);
    return out;
}

}  // namespace sim
}  // namespace tvout
