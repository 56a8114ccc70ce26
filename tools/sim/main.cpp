// tvout-sim: drives libtvoutinterface from a script or by hand on the host
// platform, printing every call, result and log line, and writing snapshots of
// what the library puts on the TV.

#include <unistd.h>

#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "Descriptors.h"
#include "Escape.h"
#include "Interrupt.h"
#include "Options.h"
#include "Prompt.h"
#include "Runner.h"
#include "ScriptInput.h"
#include "host/Compositor.h"

using namespace tvout::sim;

namespace {

int run(int argc, char** argv, int closedAtStart) {
    // Standard output now goes to /dev/null, which would take a whole run in
    // silence: a caller that closed it is told, as one writing to a full disk is.
    if (closedAtStart & 2) {
        std::cerr << "tvout-sim: standard output is closed: what the run prints would be "
                     "lost; send it to a file, a pipe or /dev/null\n";
        return 2;
    }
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

    // A host program's sandbox; the simulator's is --root.
    const char* envRoot = std::getenv("TVOUT_ROOT");
    if (envRoot && *envRoot)
        std::cerr << "tvout-sim: TVOUT_ROOT is not used: device paths go to --root DIR, or to a "
                     "temporary folder of the run's own\n";

    bool fromStdin = options.script.empty() || options.script == "-";
    std::string name = fromStdin ? "<stdin>" : options.script;
    // The script becomes standard input and is read a line at a time as it
    // runs: a run holds no descriptor of the script's while the library opens
    // its own, and its memory does not grow with the script.
    std::string why;
    if (!fromStdin && !openScriptAsInput(options.script, &why)) {
        std::cerr << "tvout-sim: cannot read " << escapeControls(options.script) << ": " << why
                  << escapeControls(options.scriptHint) << "\n";
        return 2;
    }
    why = notAScript(STDIN_FILENO);
    if (!why.empty()) {
        std::cerr << "tvout-sim: cannot read " << escapeControls(name) << ": " << why << "\n";
        return 2;
    }
    // What the caller left open moves out of the numbers the run's own files
    // get. Only now: a script named by one of them (/dev/fd/N) is open as
    // standard input, and nothing of the run's own is open yet.
    moveInheritedDescriptorsAside();

    RunnerConfig config;
    config.root = options.root;
    config.out = options.out;
    config.report = options.report;
    config.scriptName = name;
    config.realtime = options.realtime;
    config.trace = options.trace;
    // A person types at the terminal: a wrong line is told and the next one
    // read. The prompt, its line editing and its history only when what it
    // draws reaches that terminal too; with standard output going to a file,
    // the lines come as the terminal's own line discipline gives them, and
    // the file gets what a script's run would put there, no banner.
    const bool typed = fromStdin && isatty(STDIN_FILENO);
    const bool interactive = typed && isatty(STDOUT_FILENO);
    if (interactive)
        std::cout << "tvout-sim " << kVersion
                  << ": one statement a line; help lists them, help NAME tells one, Tab "
                     "completes, Ctrl-D ends\n";
    // From before the sandbox is made, so that no signal leaves it behind.
    catchInterrupts();
    Runner runner(config, std::cout);
    if (!runner.start(&error)) {
        std::cerr << "tvout-sim: " << escapeControls(error) << "\n";
        return 2;
    }
    int status = 0;
    if (interactive) {
        // The line editor reads keys in the terminal's encoding; UTF-8 when
        // the environment names none.
        const char* ctype = std::setlocale(LC_CTYPE, "");
        if (!ctype || !std::strstr(ctype, "UTF-8")) std::setlocale(LC_CTYPE, "C.UTF-8");
        Prompt prompt([] {
            std::vector<std::string> names;
            for (const tvout::host::LayerInfo& l : tvout::host::compositor().layers())
                names.push_back(l.name);
            return names;
        });
        status = runPrompt(runner, prompt, std::cout, std::cerr);
    } else {
        FdReader reader(STDIN_FILENO);
        std::istream in(&reader);
        status = runScript(runner, in, name, std::cout, std::cerr, typed);
    }
    std::cout.flush();
    std::fflush(stdout);
    // A reader that went away after the last statement ends the run the same way.
    if (status == 0 && takeInterrupt() == SIGPIPE) status = 128 + SIGPIPE;
    if (!runner.reportError().empty()) {
        std::cerr << "tvout-sim: " << escapeControls(runner.reportError()) << "\n";
        if (status == 0) status = 2;
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    // Before anything is opened: a closed standard descriptor reads and writes
    // as /dev/null.
    const int closed = settleStandardDescriptors();
    int status = run(argc, argv, closed);
    // Everything is put away (the object, the sandbox, the report); a closed
    // pipe then ends the program as it ends any other, which shells take in
    // silence (status 141).
    if (status == 128 + SIGPIPE) {
        std::signal(SIGPIPE, SIG_DFL);
        std::raise(SIGPIPE);
    }
    return status;
}
