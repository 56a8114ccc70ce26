#include "ui/ANativeWindow.h"

#include <cstdio>

#include "host/Journal.h"

namespace {

int performNothing(ANativeWindow*, int, ...) { return -38; }

void journalWindow(bool inc, const char* type, const void* object, const void* id, int after) {
    using namespace tvout::host;
    if (!journal().active()) return;
    Entry e;
    e.channel = Channel::Ref;
    e.refOp = inc ? RefOp::WindowInc : RefOp::WindowDec;
    e.type = type;
    e.object = object;
    e.serial = objectSerial(object);
    e.id = id;
    char buf[160];
    std::snprintf(buf, sizeof buf, "%s(%s#%d, id=%p) -> %d",
                  inc ? "window.incRef" : "window.decRef", type, e.serial, id, after);
    e.text = buf;
    journal().record(std::move(e));
}

}  // namespace

ANativeWindow::ANativeWindow() : perform(performNothing), mWindowRefs(0) {}

ANativeWindow::~ANativeWindow() {}

// The journal names the window by the object it is part of: a Surface registers
// itself under its own address, which differs from the window part's address.
void ANativeWindow::incStrong(const void* id) const {
    int after = mWindowRefs.fetch_add(1) + 1;
    journalWindow(true, windowTypeName(), windowObject(), id, after);
}

void ANativeWindow::decStrong(const void* id) const {
    int after = mWindowRefs.fetch_sub(1) - 1;
    journalWindow(false, windowTypeName(), windowObject(), id, after);
    if (after == 0) const_cast<ANativeWindow*>(this)->onLastWindowRef(id);
}
