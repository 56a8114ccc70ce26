#include "StatementArgs.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "Escape.h"

namespace tvout {
namespace sim {

namespace fs = std::filesystem;
using Kind = Arg::Kind;

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string plural(size_t n, const char* word) {
    return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

std::string literal(const Arg& a) {
    switch (a.kind) {
        case Arg::Kind::Int:
            return std::to_string(a.number);
        case Arg::Kind::Bool:
            return a.flag ? "true" : "false";
        case Arg::Kind::String:
            return cLiteral(a.text);
        case Arg::Kind::Null:
            return "null";
        case Arg::Kind::Word:
            return a.text;
    }
    return "?";
}

bool wantCount(const Statement& s, size_t min, size_t max, const char* usage, std::string* error) {
    if (s.args.size() >= min && s.args.size() <= max) return true;
    *error = "usage: " + std::string(usage);
    return false;
}

bool wantInt(const Statement& s, size_t i, int* value, std::string* error) {
    if (s.args[i].kind != Arg::Kind::Int) {
        *error = s.name + ": argument " + std::to_string(i + 1) + " must be an integer, not " +
                 s.args[i].source;
        return false;
    }
    *value = s.args[i].number;
    return true;
}

bool wantName(const Statement& s, size_t i, std::string* value, std::string* error) {
    const Arg& a = s.args[i];
    if ((a.kind != Arg::Kind::Word && a.kind != Arg::Kind::String) || a.text.empty()) {
        *error = s.name + ": argument " + std::to_string(i + 1) + " must be a path or name, not " +
                 (a.source.empty() ? std::string("\"\"") : a.source);
        return false;
    }
    *value = a.text;
    return true;
}

bool writeBytes(const std::string& path, const std::string& bytes, std::string* error) {
    std::error_code ec;
    fs::path parent = fs::path(path).parent_path();
    if (!parent.empty()) fs::create_directories(parent, ec);
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    if (f) f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!f || (f.close(), !f)) {
        *error = "cannot write " + path + ": " + std::strerror(errno ? errno : EIO);
        return false;
    }
    return true;
}

bool makeParent(const std::string& path, std::string* error) {
    fs::path parent = fs::path(path).parent_path();
    if (parent.empty()) return true;
    std::error_code ec;
    fs::create_directories(parent, ec);
    if (ec) {
        *error = "cannot make the folder " + parent.string() + ": " + ec.message();
        return false;
    }
    return true;
}

}  // namespace sim
}  // namespace tvout
