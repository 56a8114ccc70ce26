#pragma once

// The operations of TvoutInterface as the script calls them: each by its exact
// name, with the kinds of its parameters and a call that converts the script's
// arguments to the C++ ones.

#include <functional>
#include <string>
#include <vector>

#include "Script.h"
#include "TvoutInterface.h"

namespace tvout {
namespace sim {

enum class Param {
    Bool,    // true or false
    Int,     // a 32-bit integer
    Text,    // a string, or null for a null pointer
    Buffer,  // a buffer the simulator provides; not written in the script
};

struct Operation {
    std::string name;
    std::vector<Param> params;
    // Checks what the simulator itself must refuse; returns "" when the arguments can be passed.
    std::function<std::string(const std::vector<Arg>&)> check;
    // Calls the operation; lines to print after its result go to `after`.
    std::function<int(android::TvoutInterface&, const std::vector<Arg>&, std::vector<std::string>&)>
        call;
    // Set for an operation a script cannot call: why not.
    std::string refusal;
    // For help: the parameters' names as the class declares them (the buffer's
    // too), and one line on what the operation does.
    std::vector<std::string> names;
    std::string what;
};

// Every operation of the class but the constructor and the destructor, in the
// order the class declares them.
const std::vector<Operation>& operations();
const Operation* findOperation(const std::string& name);

// How many arguments the script gives (the buffer is the simulator's).
size_t scriptArity(const Operation& op);
// "TvoutPostSubtitle TEXT INT", for messages and help.
std::string usageOf(const Operation& op);
// What `help NAME` prints of an operation: its arguments by name and kind and
// what it does.
std::string describe(const Operation& op);

// Largest ReadFromFile buffer the simulator hands out.
constexpr int kMaxReadLength = 1 << 20;

}  // namespace sim
}  // namespace tvout
