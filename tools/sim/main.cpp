// tvout-sim: drives libtvoutinterface from a script or by hand on the host
// platform, printing every call, result and log line, and writing snapshots of
// what the library puts on the TV.

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "Escape.h"
#include "Options.h"
#include "Runner.h"

using namespace tvout::sim;

int main(int argc, char** argv) {
    Options options;
    std::string error;
    if (!parseOptions(std::vector<std::string>(argv + 1, argv + argc), &options, &error)) {
        std::cerr << "tvout-sim: " << escapeControls(error) << "\n";
        return 2;
    }
    if (options.help) {
        std::cout << helpText();
        return 0;
    }
    if (options.version) {
        std::cout << "tvout-sim " << kVersion << "\n";
        return 0;
    }

    bool fromStdin = options.script.empty() || options.script == "-";
    std::string name = fromStdin ? "<stdin>" : options.script;
    // A script is read whole before the run, so that it holds no descriptor
    // while the library opens its own.
    std::istringstream scriptText;
    if (!fromStdin) {
        std::ifstream f(options.script, std::ios::binary);
        if (!f) {
            std::cerr << "tvout-sim: cannot read " << escapeControls(options.script) << ": "
                      << std::strerror(errno) << "\n";
            return 2;
        }
        std::ostringstream s;
        s << f.rdbuf();
        scriptText.str(s.str());
    }

    RunnerConfig config;
    config.root = options.root;
    config.out = options.out;
    config.realtime = options.realtime;
    config.trace = options.trace;
    Runner runner(config, std::cout);
    if (!runner.start(&error)) {
        std::cerr << "tvout-sim: " << escapeControls(error) << "\n";
        return 2;
    }
    bool interactive = fromStdin && isatty(STDIN_FILENO);
    std::istream& in = fromStdin ? std::cin : scriptText;
    int status = runScript(runner, in, name, std::cout, std::cerr, interactive);
    std::cout.flush();
    return status;
}
