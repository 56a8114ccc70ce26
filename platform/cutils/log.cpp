#include "cutils/log.h"

#include <pthread.h>
#include <signal.h>
#include <time.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "host/Journal.h"
#include "host/System.h"

namespace {

char priorityLetter(int prio) {
    static const char kLetters[] = "??VDIWEF";
    return prio >= 0 && prio <= ANDROID_LOG_FATAL ? kLetters[prio] : '?';
}

// A line onto standard error that a closed reader cannot kill the process with: a
// device's log never stops its writer, and a service whose log pipe has lost its
// reader must go on. SIGPIPE is held back on this thread for the write, and the
// one the write raised is taken off again; one that was pending before stays.
void printToStderr(int prio, const char* tag, const char* message) {
    sigset_t pipe, old, pending;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    const bool blocked = pthread_sigmask(SIG_BLOCK, &pipe, &old) == 0;
    const bool wasPending =
        blocked && sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
    std::fprintf(stderr, "%c/%s: %s\n", priorityLetter(prio), tag, message);
    if (!blocked) return;
    if (!wasPending && sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1) {
        const timespec now = {0, 0};
        while (sigtimedwait(&pipe, nullptr, &now) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

}  // namespace

extern "C" int __android_log_print(int prio, const char* tag, const char* fmt, ...) {
    if (!tag) tag = "";
    if (!fmt) fmt = "";
    // Long messages are cut, as the device's log cuts them.
    char message[4096];
    va_list args;
    va_start(args, fmt);
    int n = std::vsnprintf(message, sizeof message, fmt, args);
    va_end(args);
    if (n < 0) message[0] = '\0';

    if (tvout::host::logToStderr()) printToStderr(prio, tag, message);

    using namespace tvout::host;
    if (journal().active()) {
        Entry e;
        e.channel = Channel::Log;
        e.priority = prio;
        e.tag = tag;
        e.message = message;
        e.text = std::string(1, priorityLetter(prio)) + "/" + tag + ": " + message;
        journal().record(std::move(e));
    }
    return n < 0 ? 0 : n;
}
