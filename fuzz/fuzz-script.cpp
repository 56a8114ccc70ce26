// The simulator's script language: every line of the input through the parser,
// the strings it reads back through the simulator's own quoting, and the lines
// that name an operation or a host statement through a runner, as a script would.

#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "Escape.h"
#include "FuzzHost.h"
#include "Operations.h"
#include "Runner.h"
#include "Script.h"

namespace {

using tvout::sim::Arg;
using tvout::sim::Statement;

// Statements that make pictures or files outside the sandbox, or end the run:
// slow or beside the point here.
const char* const kSkipped[] = {"image", "copy", "video", "snapshot", "quit", "help"};

bool skipped(const std::string& name) {
    for (const char* s : kSkipped)
        if (name == s) return true;
    return false;
}

// What the parser reads must survive a trip through the simulator's quoting: the
// literal of a string reads back as the same bytes, an integer as the same number.
void checkRoundTrip(const Statement& s) {
    for (const Arg& a : s.args) {
        if (a.kind == Arg::Kind::String) {
            const std::string literal = tvout::sim::cLiteral(a.text);
            Statement again;
            std::string error;
            FUZZ_CHECK(tvout::sim::parseLine("echo " + literal, &again, &error));
            FUZZ_CHECK(again.args.size() == 1);
            FUZZ_CHECK(again.args[0].kind == Arg::Kind::String);
            FUZZ_CHECK(again.args[0].text == a.text);
        } else if (a.kind == Arg::Kind::Int) {
            Statement again;
            std::string error;
            FUZZ_CHECK(tvout::sim::parseLine("x " + std::to_string(a.number), &again, &error));
            FUZZ_CHECK(again.args.size() == 1 && again.args[0].kind == Arg::Kind::Int);
            FUZZ_CHECK(again.args[0].number == a.number);
        }
    }
    // Relayed log text carries no raw control byte.
    for (const Arg& a : s.args)
        for (unsigned char c : tvout::sim::escapeControls(a.text))
            FUZZ_CHECK(c >= 0x20 && c != 0x7f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tvout::fuzz::startInput();
    const std::string script(reinterpret_cast<const char*>(data), size);

    std::vector<std::string> runnable;
    std::istringstream lines(script);
    std::string line;
    while (std::getline(lines, line)) {
        Statement s;
        std::string error;
        if (!tvout::sim::parseLine(line, &s, &error)) {
            FUZZ_CHECK(!error.empty());
            continue;
        }
        if (s.name.empty()) continue;
        checkRoundTrip(s);
        if (!skipped(s.name) && runnable.size() < 32) runnable.push_back(line);
    }
    if (runnable.empty()) return 0;

    // A runner of its own per input: it makes and removes its sandbox, and the
    // host state it sets is the process's.
    std::ostringstream out;
    tvout::sim::RunnerConfig config;
    config.out = tvout::fuzz::sandboxPath("/out");
    {
        tvout::sim::Runner runner(config, out);
        std::string error;
        FUZZ_CHECK(runner.start(&error));
        for (const std::string& l : runnable) {
            error.clear();
            if (!runner.runLine(l, &error)) FUZZ_CHECK(!error.empty());
            out.str("");
        }
        runner.finish();
    }
    tvout::fuzz::restoreHost();
    return 0;
}
