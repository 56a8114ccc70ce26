#pragma once

// The simulator's command line, and the help that documents it.

#include <string>
#include <vector>

namespace tvout {
namespace sim {

constexpr const char* kVersion = "0.1.0";

// Which journal channels a run prints besides the log lines (always printed):
// a bit for each host::Channel.
using TraceMask = unsigned;
TraceMask traceBasic();  // hdmi, sf, sys: what --trace shows
TraceMask traceAll();    // and ref, obj, gfx
// "on", "all", "off", or channel names separated by commas ("hdmi,sf,gfx").
bool parseTrace(const std::string& text, TraceMask* mask, std::string* error);

struct Options {
    std::string script;      // "" or "-": standard input
    std::string scriptHint;  // said when the script cannot be read: it may be a misplaced value
    std::string root;        // "": a new temporary folder
    std::string out = ".";
    std::string report;  // "": none
    bool realtime = false;
    TraceMask trace = 0;
    bool help = false;
    bool version = false;
};

// Parses the arguments after the program name.
bool parseOptions(const std::vector<std::string>& args, Options* options, std::string* error);

// The whole --help text: usage, options and every statement.
std::string helpText();

}  // namespace sim
}  // namespace tvout
