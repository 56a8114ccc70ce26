/*
 * Counts strong references atomically and, while the journal is active, records the count each
 * change produced. A drop to zero runs the last-reference hook, which by default deletes the
 * object.
 */
#include "utils/RefBase.h"

#include <cstdio>
#include <string>

#include "host/Journal.h"

namespace android {

namespace {

void journalRef(tvout::host::RefOp op, const char* type, const void* object, const void* id,
                int32_t countAfter) {
    using namespace tvout::host;
    if (!journal().active()) return;
    Entry e;
    e.channel = Channel::Ref;
    e.refOp = op;
    e.type = type;
    e.serial = objectSerial(object);
    e.object = object;
    e.id = id;
    const char* verb = op == RefOp::IncStrong   ? "incStrong"
                       : op == RefOp::DecStrong ? "decStrong"
                       : op == RefOp::WindowInc ? "window.incRef"
                                                : "window.decRef";
    char buf[160];
    std::snprintf(buf, sizeof buf, "%s(%s#%d, id=%p) -> %d", verb, type, e.serial, id,
                  static_cast<int>(countAfter));
    e.text = buf;
    journal().record(std::move(e));
}

}  // namespace

// A new object starts at zero, so the first sp to hold it brings the count to 1.
RefBase::RefBase() : mStrong(0) {}

RefBase::~RefBase() {}

void RefBase::incStrong(const void* id) const {
    int32_t after = mStrong.fetch_add(1) + 1;
    journalRef(tvout::host::RefOp::IncStrong, refTypeName(), this, id, after);
}

void RefBase::decStrong(const void* id) const {
    // fetch_sub returns the old value: 1 gives 0 here, and of several threads dropping at once
    // just one sees that zero.
    int32_t after = mStrong.fetch_sub(1) - 1;
    // Journal before the hook runs, since the type name and serial are looked up through an object
    // the hook may delete.
    journalRef(tvout::host::RefOp::DecStrong, refTypeName(), this, id, after);
    if (after == 0) const_cast<RefBase*>(this)->onLastStrongRef(id);
}

int32_t RefBase::getStrongCount() const { return mStrong.load(); }

void RefBase::onLastStrongRef(const void*) { delete this; }

const char* RefBase::refTypeName() const { return "RefBase"; }

}  // namespace android
