/*
 * Runs the script statements that reach the library: a call of one of its operations, and the
 * making and deleting of the single TvoutInterface object they act on. A call is looked up in the
 * operation table, checked against its entry, echoed to mOut and run, and its result is printed
 * under the echo. The object stays in mObject between statements, so an operation needs a
 * construct before it, and a second construct needs a destroy in between.
 */
#include <ostream>
#include <vector>

#include "Escape.h"
#include "LookAlike.h"
#include "Operations.h"
#include "Runner.h"
#include "StatementArgs.h"

namespace tvout {
namespace sim {

using Kind = Arg::Kind;

// Needs a name that findOperation knows. Returns false with *error set when the statement is
// refused, before anything is echoed or called; once the call has run it returns true, whatever
// the result.
bool Runner::callOperation(const Statement& s, std::string* error) {
    const Operation& op = *findOperation(s.name);
    if (!op.refusal.empty()) {
        *error = op.refusal;
        return false;
    }
    size_t arity = scriptArity(op);
    if (s.args.size() != arity) {
        *error = s.name + " takes " + plural(arity, "argument") + " (" + usageOf(op) + "), not " +
                 std::to_string(s.args.size());
        return false;
    }
    std::string shown;
    size_t next = 0;
    for (Param p : op.params) {
        if (!shown.empty()) shown += ", ";
        if (p == Param::Buffer) {
            shown += "buffer";
            continue;
        }
        // A buffer takes no script argument, so next runs apart from the parameters: in
        // ReadFromFile (Text, Buffer, Int) the length is args[1]. After the increment next is also
        // the argument's number, from 1, for the message.
        const Arg& a = s.args[next++];
        bool fits = (p == Param::Bool && a.kind == Kind::Bool) ||
                    (p == Param::Int && a.kind == Kind::Int) ||
                    (p == Param::Text && (a.kind == Kind::String || a.kind == Kind::Null));
        if (!fits) {
            static const char* const kWanted[] = {"true or false", "an integer",
                                                  "a string in double quotes or null", ""};
            *error = s.name + ": argument " + std::to_string(next) + " must be " +
                     kWanted[static_cast<int>(p)] + ", not " + a.source;
            // The host's statements take a path as a bare word; the library's
            // const char* takes a string only, so that null stays a null pointer.
            // A word that holds typographic quotes is told of them instead.
            if (p == Param::Text && a.kind == Kind::Word && lookAlikeNote(a.text).empty())
                *error += " (in quotes: " + cLiteral(a.text) + ")";
            return false;
        }
        shown += literal(a);
    }
    // A check reads args by position and kind, so both must be settled before it runs.
    if (op.check) {
        std::string refused = op.check(s.args);
        if (!refused.empty()) {
            *error = refused;
            return false;
        }
    }
    if (!mObject) {
        *error = s.name + ": there is no interface object (new makes one)";
        return false;
    }
    mOut << "> " << s.name << '(' << shown << ")\n";
    std::vector<std::string> after;
    // Marked running before the call and ran after it, which tells a call that did not return from
    // one that finished.
    mLastCall = LastCall();
    mLastCall.name = s.name;
    mLastCall.running = true;
    int result = op.call(*mObject, s.args, after);
    mLastCall.running = false;
    mLastCall.ran = true;
    mLastCall.result = result;
    mOut << "= " << result << '\n';
    for (const std::string& line : after) mOut << line << '\n';
    return true;
}

bool Runner::construct(const Statement& s, std::string* error) {
    if (!wantCount(s, 0, 0, "new", error)) return false;
    if (mObject) {
        *error = "new: an interface object exists already (delete destroys it)";
        return false;
    }
    mOut << "> TvoutInterface()\n";
    mObject.reset(new android::TvoutInterface());
    return true;
}

bool Runner::destroy(const Statement& s, std::string* error) {
    if (!wantCount(s, 0, 0, "delete", error)) return false;
    if (!mObject) {
        *error = "delete: there is no interface object";
        return false;
    }
    mOut << "> ~TvoutInterface()\n";
    mObject.reset();
    return true;
}

}  // namespace sim
}  // namespace tvout
