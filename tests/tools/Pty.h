#pragma once

// tvout-sim run on a pseudo-terminal, as a user at a terminal runs it: keys go
// in, whatever the terminal shows comes out.

#include <sys/types.h>

#include <string>
#include <vector>

namespace tvout {
namespace sim {
namespace test {

class PtyProgram {
public:
    // Starts tvout-sim of this build with `args` in `cwd`, with `env`
    // ("NAME=value") added to its environment; its standard output goes to
    // the file `output` when one is named, as `> output` at a shell sends it.
    PtyProgram(const std::vector<std::string>& args, const std::string& cwd,
               const std::vector<std::string>& env, const std::string& output = "");
    ~PtyProgram();  // kills the program when it still runs
    PtyProgram(const PtyProgram&) = delete;
    PtyProgram& operator=(const PtyProgram&) = delete;

    bool started() const { return mPid > 0; }
    void type(const std::string& keys);
    // Reads until the output since the start holds `text` after `from`;
    // false after 20 seconds without it.
    bool waitFor(const std::string& text, size_t from = 0);
    // Waits for the prompt after `from` and for the line editor to hold the
    // terminal, so that typed keys reach the editor.
    bool waitForPrompt(size_t from = 0);
    // Everything the terminal showed so far.
    const std::string& output() const { return mOutput; }
    // Reads to the end and returns the exit status (128 + signal when killed);
    // -1 after 20 seconds.
    int wait();

private:
    bool readSome(int timeoutMs);
    int mMaster = -1;
    pid_t mPid = -1;
    std::string mOutput;
};

}  // namespace test
}  // namespace sim
}  // namespace tvout
