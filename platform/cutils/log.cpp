/*
 * Formats each message once into a stack buffer, then offers the same text to two independent
 * outputs: stderr when that is switched on, and the journal when it is active.
 */
#include "cutils/log.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "host/Journal.h"
#include "host/System.h"

namespace {

// ANDROID_LOG_INFO (4) gives I; UNKNOWN, DEFAULT, SILENT and values out of range give a question
// mark.
char priorityLetter(int prio) {
    static const char kLetters[] = "??VDIWEF";
    return prio >= 0 && prio <= ANDROID_LOG_FATAL ? kLetters[prio] : '?';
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

    if (tvout::host::logToStderr())
        tvout::host::printToStderr("%c/%s: %s\n", priorityLetter(prio), tag, message);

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
    // A cut message still returns its full length: 5000 characters return 5000, though 4095 were
    // kept.
    return n < 0 ? 0 : n;
}
