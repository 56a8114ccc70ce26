#pragma once

// The prompt at a terminal: line editing, a history kept across runs and
// searched with Ctrl-R, and Tab completion of statement, operation and layer
// names (libedit). It takes text in any script as UTF-8 (LC_CTYPE is made a
// UTF-8 one when it is not). Made only where standard input and standard
// output are both terminals; a script, a pipe, or a terminal whose output goes
// to a file is read as a stream.

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tvout {
namespace sim {

// Where the history is kept: $XDG_STATE_HOME/tvout-sim/history, else
// ~/.local/state/tvout-sim/history; "" when neither is known.
std::string historyPath();

class Prompt {
public:
    // `layers` gives the names of the live layers when Tab needs them.
    explicit Prompt(std::function<std::vector<std::string>()> layers);
    ~Prompt();  // writes the history
    Prompt(const Prompt&) = delete;
    Prompt& operator=(const Prompt&) = delete;

    // The next line typed, without its newline; false at the end of input.
    // Ctrl-C drops the line being typed and prompts again; in a search it
    // puts back the line the search started from.
    bool read(std::string* line);

    struct State;

private:
    std::unique_ptr<State> mState;
};

}  // namespace sim
}  // namespace tvout
