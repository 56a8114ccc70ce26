#include "Interrupt.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>

#include "Descriptors.h"

namespace tvout {
namespace sim {

namespace {

volatile sig_atomic_t gSignal = 0;
// The pipe's ends; the handler writes a byte to the second.
int gWake[2] = {-1, -1};

void onSignal(int signal) {
    gSignal = signal;
    if (gWake[1] >= 0) {
        int saved = errno;
        char byte = 1;
        ssize_t ignored = write(gWake[1], &byte, 1);
        (void)ignored;
        errno = saved;
    }
}

}  // namespace

void catchInterrupts() {
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a blocked read returns EINTR
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) sigaction(signal, &action, nullptr);
}

int takeInterrupt() {
    int signal = gSignal;
    gSignal = 0;
    if (gWake[0] >= 0) {
        char bytes[64];
        while (read(gWake[0], bytes, sizeof bytes) > 0) {
        }
    }
    return signal;
}

int interruptFd() {
    if (gWake[0] < 0) makePipeAside(gWake);
    return gWake[0];
}

int pendingInterrupt() { return gSignal; }

}  // namespace sim
}  // namespace tvout
