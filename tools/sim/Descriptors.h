#pragma once

// The descriptors a run starts with. A caller may start the simulator with
// standard input, output or error closed, or with descriptors of its own left
// open (a make jobserver's, a CI runner's). Either would change what the run
// does: a file the run opens would land on a closed standard number, and the
// numbers the library's files get, which the trace prints, would differ from a
// fresh process's.

namespace tvout {
namespace sim {

// Points each closed descriptor of 0, 1 and 2 at /dev/null, so that nothing the
// run opens takes its number. Returns the ones that were closed, as bits (1 for
// standard input, 2 for output, 4 for error).
int settleStandardDescriptors();

// Moves every descriptor above 2 that the process was started with to the upper
// half of the descriptor table, each keeping its close-on-exec flag, so that
// the descriptors the run opens get the numbers of a fresh process.
void moveInheritedDescriptorsAside();

// A pipe of the simulator's own (close-on-exec, non-blocking), made at any time of
// the run: both ends in the upper half of the table, out of the numbers the
// library's files get. False, with the ends left as they were, when none can be
// made. The write end is set first, so a signal handler that writes to it sees it
// only where it stays.
bool makePipeAside(int ends[2]);

}  // namespace sim
}  // namespace tvout
