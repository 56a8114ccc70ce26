/*
 * Turns the words of the command line into an Options struct and builds the text that help prints.
 * parseOptions walks the words once from left to right, hands a channel list to parseTrace and a
 * folder option to takeValue, and stops at the first error with the reason in *error. Settings are
 * stored as they are met, so a repeated option takes its later value, and after a failure the
 * struct still holds what came before it. The trace channels become bits of one mask through
 * bit().
 */
#include "Options.h"

#include <sstream>

#include "Statements.h"
#include "host/Journal.h"

namespace tvout {
namespace sim {

namespace {

// The channel's enumerator value is the bit's position, so it has to stay below the width of
// unsigned.
TraceMask bit(host::Channel channel) { return 1u << static_cast<unsigned>(channel); }

// parseTrace recognises just the channels listed here. A new one also needs its place in traceAll
// and in the two messages that spell out the names.
const host::Channel kTraceChannels[] = {host::Channel::Hdmi, host::Channel::Sf,
                                        host::Channel::Sys,  host::Channel::Ref,
                                        host::Channel::Obj,  host::Channel::Gfx};

// Takes both "--out=DIR" and "--out DIR". In the second form *i moves on to the value, so the
// caller's loop does not read the folder again as a script.
bool takeValue(const std::vector<std::string>& args, size_t* i, const std::string& name,
               std::string* value, std::string* error) {
    const std::string& arg = args[*i];
    // The size test lets "--out=" through, with 6 characters against 5 for the name; its value is
    // then empty and is refused below.
    if (arg.size() > name.size() && arg.compare(0, name.size() + 1, name + "=") == 0) {
        *value = arg.substr(name.size() + 1);
    } else if (*i + 1 < args.size()) {
        *value = args[++*i];
    } else {
        *error = name + " needs a folder";
        return false;
    }
    if (value->empty()) {
        *error = name + " needs a folder";
        return false;
    }
    return true;
}

}  // namespace

TraceMask traceBasic() {
    return bit(host::Channel::Hdmi) | bit(host::Channel::Sf) | bit(host::Channel::Sys);
}

TraceMask traceAll() {
    return traceBasic() | bit(host::Channel::Ref) | bit(host::Channel::Obj) |
           bit(host::Channel::Gfx);
}

// *mask is written on success alone, so a bad list leaves the caller's earlier mask as it was.
bool parseTrace(const std::string& text, TraceMask* mask, std::string* error) {
    if (text.empty()) {
        *error =
            "no trace channels named (on, all, off, or a list of hdmi, sf, sys, ref, obj, gfx)";
        return false;
    }
    // The comma operator stores the mask first and then returns true.
    if (text == "on") return *mask = traceBasic(), true;
    if (text == "all") return *mask = traceAll(), true;
    if (text == "off") return *mask = 0, true;
    TraceMask result = 0;
    std::stringstream list(text);
    std::string name;
    // A name given twice sets the same bit again and does no harm. A comma at the very end adds no
    // name, so "hdmi," reads as "hdmi".
    while (std::getline(list, name, ',')) {
        bool found = false;
        for (host::Channel c : kTraceChannels) {
            if (name == host::channelName(c)) {
                result |= bit(c);
                found = true;
            }
        }
        if (!found) {
            *error = "unknown trace channel \"" + name +
                     "\" (on, all, off, or a list of hdmi, sf, sys, ref, obj, gfx)";
            return false;
        }
    }
    *mask = result;
    return true;
}

bool parseOptions(const std::vector<std::string>& args, Options* options, std::string* error) {
    // Kept apart from options->script because an empty word also counts as a script, so the string
    // cannot tell whether one was given.
    bool haveScript = false;
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // --trace takes no separate value: "--trace all" would name a script "all".
        TraceMask ignored = 0;
        std::string notTrace;
        // True when the word before is a bare --trace and this one would parse as a channel list.
        // The trial's mask and message are thrown away; they must not reach options->trace or
        // *error.
        const bool traceValue =
            i > 0 && args[i - 1] == "--trace" && parseTrace(arg, &ignored, &notTrace);
        const std::string hint =
            traceValue ? " (to choose trace channels, write --trace=" + arg + ")" : "";
        // A lone "-" and an empty word count as the script, and after "--" so does a word like
        // "--trace". The empty test has to come before arg[0].
        if (optionsEnded || arg == "-" || arg.empty() || arg[0] != '-') {
            // The first script's hint goes before this word's. With "--trace all run.txt" the word
            // "all" became the script, so its hint explains the error on "run.txt"; with "run.txt
            // --trace all" the hint comes from "all" itself.
            if (haveScript) {
                *error = "one script at a time: " + options->script + " and " + arg +
                         (options->scriptHint.empty() ? hint : options->scriptHint);
                return false;
            }
            options->script = arg;
            options->scriptHint = hint;
            haveScript = true;
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "--help" || arg == "-h") {
            options->help = true;
        } else if (arg == "--version") {
            options->version = true;
        } else if (arg == "--trace") {
            options->trace = traceBasic();
        } else if (arg.compare(0, 8, "--trace=") == 0) {
            // 8 is the length of "--trace=". parseTrace leaves its reason in *error, and the
            // option is then put in front of it.
            if (!parseTrace(arg.substr(8), &options->trace, error)) {
                *error = "--trace=" + arg.substr(8) + ": " + *error;
                return false;
            }
        } else if (arg == "--realtime") {
            options->realtime = true;
        } else if (arg == "--root" || arg.compare(0, 7, "--root=") == 0) {
            // Comparing with the "=" included keeps a word such as "--rootdir" out of this branch,
            // so it ends as an unknown option.
            if (!takeValue(args, &i, "--root", &options->root, error)) return false;
        } else if (arg == "--out" || arg.compare(0, 6, "--out=") == 0) {
            if (!takeValue(args, &i, "--out", &options->out, error)) return false;
        } else if (arg == "--report" || arg.compare(0, 9, "--report=") == 0) {
            if (!takeValue(args, &i, "--report", &options->report, error)) return false;
        } else {
            *error = "unknown option " + arg + " (--help lists them; -- ends the options)";
            return false;
        }
    }
    // Help and version are only flags here and do not end the loop, so a bad word after --help
    // still makes the parse fail.
    return true;
}

// The option text is written by hand and has to follow parseOptions when an option changes; the
// part on statements comes from statementHelp().
std::string helpText() {
    std::ostringstream s;
    s << "usage: tvout-sim [--trace[=on|all|LIST]] [--root DIR] [--out DIR] [--report DIR] "
         "[--realtime] [--] [SCRIPT | -]\n"
         "\n"
         "Drives libtvoutinterface from a script, or from standard input when there is no\n"
         "script or it is -, and prints every call, result and log line. Standard input\n"
         "and output both a terminal: a tvout> prompt with line editing and a history.\n"
         "\n"
         "  --trace          also print the platform calls: hdmi, sf (composer), sys\n"
         "  --trace=all      and reference counts, objects and 2D graphics calls too\n"
         "  --root DIR       the sandbox for device paths (default: a new temporary\n"
         "                   folder, removed at exit); DIR/data/log is made when missing;\n"
         "                   the machine's root (/) is refused, and TVOUT_ROOT not used\n"
         "  --out DIR        where snapshots and the report go (default: the current\n"
         "                   folder); nothing is written through a link inside it\n"
         "  --report DIR     also write DIR/index.html under --out: the statements with\n"
         "                   their output, every snapshot and, after each one that changed\n"
         "                   what the TV shows, a picture of the whole TV (a long run: its\n"
         "                   first and last lines, and between them the ones with an error,\n"
         "                   a picture or an E/ or W/ line); open it in a browser\n"
         "  --realtime       really sleep where the library sleeps (default: a virtual\n"
         "                   clock; the trace shows each sleep)\n"
         "  --help, --version\n"
         "  --               ends the options: the next word is the script\n"
         "\n"
         "An error prints SCRIPT:LINE: what is wrong (<stdin> for standard input) and stops\n"
         "the run with status 2; typed at a terminal, the error is printed and the next line\n"
         "is read, and only an expectation that failed there makes the status 1. Status 0\n"
         "when every statement ran.\n"
         "\n"
      << statementHelp();
    return s.str();
}

}  // namespace sim
}  // namespace tvout
