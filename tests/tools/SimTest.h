#pragma once

// What the simulator's tests share: a scratch folder of the test's own, a
// runner that prints into a string, and the real program run in a child process.

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Runner.h"

namespace tvout {
namespace sim {
namespace test {

// A new folder, removed with the object.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    const std::string& path() const { return mPath; }
    std::string file(const std::string& name) const { return mPath + "/" + name; }

private:
    std::string mPath;
};

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& bytes);
std::vector<std::string> splitLines(const std::string& text);

// Every `want` line appears in `lines`, in this order (others may come between).
::testing::AssertionResult inOrder(const std::vector<std::string>& lines,
                                   const std::vector<std::string>& want);

// Runs script text through a runner whose sandbox and snapshots lie in a
// scratch folder.
class RunnerTest : public ::testing::Test {
protected:
    struct Run {
        int status = 0;
        std::string out;
        std::string err;
        std::vector<std::string> lines() const { return splitLines(out); }
    };
    Run run(const std::string& script, TraceMask trace = 0, bool typed = false);
    std::string outFile(const std::string& name) const { return mScratch.file("out/" + name); }
    // The host file of a device path in the runs' sandbox.
    std::string deviceFile(const std::string& path) const { return mScratch.file("root" + path); }

    ScratchFolder mScratch;
};

struct ProgramResult {
    int status = -1;  // exit status; 128 + signal when killed by one
    std::string out;
    std::string err;
};

// What the program starts with besides its standard descriptors.
struct ProgramStart {
    std::vector<int> closed;  // of 0, 1 and 2: closed, as `0<&-` closes one
    int inherited = 0;        // descriptors of /dev/null left open to it, from the lowest free
    // Words that start the program instead of exec'ing it directly, the
    // program's own words after them (a shell's "$0" "$@").
    std::vector<std::string> wrapper;
};

// Runs tvout-sim of this build with `args` in `cwd`, `input` on its standard
// input and no other descriptor open, so its output is the same on every run.
ProgramResult runProgram(const std::vector<std::string>& args, const std::string& cwd,
                         const std::string& input = "", const ProgramStart& start = {});
std::string programPath();
// The emulator's command that runs the program in a cross build; empty otherwise.
std::vector<std::string> emulatorCommand();
// The words that start tvout-sim of this build with `args`: through the emulator
// in a cross build, since an emulated process cannot exec a foreign binary.
std::vector<std::string> programCommand(const std::vector<std::string>& args);

}  // namespace test
}  // namespace sim
}  // namespace tvout
