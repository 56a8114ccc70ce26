#pragma once

// Ctrl-C and the signals that end a run: they only set a flag, and the run
// looks at it between statements, so the object is destroyed and the sandbox
// removed as at any other end.

namespace tvout {
namespace sim {

// Catches SIGINT, SIGTERM and SIGHUP from here on, without restarting reads,
// so a prompt waiting for a key wakes; and SIGPIPE, so that a reader of the
// output that goes away (`| head`) ends the run as a signal does, with the
// sandbox removed and the report written, rather than killing it mid-statement.
void catchInterrupts();
// The signal that came since the last call, 0 when none; clears it.
int takeInterrupt();
// The signal that came, 0 when none; leaves it.
int pendingInterrupt();
// A descriptor that becomes readable when a signal comes, for a wait on a
// key that must not miss one arriving just before it (made at the first
// call; -1 when it cannot be); emptied by takeInterrupt.
int interruptFd();

}  // namespace sim
}  // namespace tvout
