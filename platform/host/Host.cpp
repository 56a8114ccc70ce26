/*
 * Puts the host's process-wide state back to its defaults, one service after another; the
 * journal's listener goes first, so that later steps cannot call it.
 */
#include "host/Host.h"

#include "host/Sandbox.h"

namespace tvout {
namespace host {

void resetSystem();  // Syscalls.cpp

void resetHost() {
    journal().setListener(nullptr);
    journal().setEnabled(true);
    journal().setLimit(Journal::kDefaultLimit);
    journal().clear();
    setGlyphCacheBudget(kDefaultGlyphCacheBudget);
    keepShapedText(true);
    hdmi().reset();
    clearFaults();
    resetSystem();
    resetOwnSandbox();
    compositor().clearVideoFrame();
}

}  // namespace host
}  // namespace tvout
