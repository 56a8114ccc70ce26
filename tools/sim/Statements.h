#pragma once

// What the simulator knows of its statements besides running them: the help,
// the suggestion for a misspelt name, and the completions at the prompt. The
// host statements come from the runner's own table, the library's from the
// operations table, so the help cannot drift from what runs.

#include <string>
#include <vector>

namespace tvout {
namespace sim {

struct StatementInfo {
    std::string name;
    std::string args;  // "FILE.png [whole | LAYER [on GROUND]]"
    std::string what;  // one line
};

// The host statements, in the order the help lists them (defined with the
// runner's dispatch table).
const std::vector<StatementInfo>& statements();

// Every statement: the help lists them all.
std::string statementHelp();
// `help NAME`: a statement's or an operation's arguments and what it does; ""
// when there is no such name.
std::string helpOn(const std::string& name);
// The statement or operation name nearest to a misspelt one, "" when none is
// near enough to be meant.
std::string nearestName(const std::string& name);

// The words that may complete the last word of `line` (the text before the
// cursor) given the words before it, for the prompt's Tab; `layers` are the
// names of the live layers.
std::vector<std::string> completions(const std::string& line,
                                     const std::vector<std::string>& layers);

}  // namespace sim
}  // namespace tvout
