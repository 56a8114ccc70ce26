#include "Interrupt.h"

#include <signal.h>

#include <initializer_list>

namespace tvout {
namespace sim {

namespace {

volatile sig_atomic_t gSignal = 0;

void onSignal(int signal) { gSignal = signal; }

}  // namespace

void catchInterrupts() {
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a blocked read returns EINTR
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
}

int takeInterrupt() {
    int signal = gSignal;
    gSignal = 0;
    return signal;
}

int pendingInterrupt() { return gSignal; }

}  // namespace sim
}  // namespace tvout
