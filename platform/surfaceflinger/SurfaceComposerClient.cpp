#include "surfaceflinger/SurfaceComposerClient.h"

#include <cstdlib>
#include <new>

#include "host/Faults.h"
#include "host/Journal.h"

namespace android {

void* SurfaceComposerClient::operator new(size_t size) noexcept {
    if (tvout::host::takeFault(tvout::host::FaultPoint::ComposerClient)) {
        tvout::host::journal().record(tvout::host::Channel::Sf, "new SurfaceComposerClient() = null");
        return nullptr;
    }
    return ::operator new(size, std::nothrow);
}

void SurfaceComposerClient::operator delete(void* p) noexcept { ::operator delete(p); }

SurfaceComposerClient::SurfaceComposerClient() {
    int serial = tvout::host::objectCreated("SurfaceComposerClient", this);
    tvout::host::journal().record(tvout::host::Channel::Sf,
                                  "new SurfaceComposerClient() = client#" + std::to_string(serial));
}

SurfaceComposerClient::~SurfaceComposerClient() {
    tvout::host::objectDestroyed("SurfaceComposerClient", this);
}

status_t SurfaceComposerClient::initCheck() const { return NO_ERROR; }

}  // namespace android
