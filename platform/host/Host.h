#pragma once

// Everything a test or host program uses to steer the host platform; installed as
// <host/Host.h> beside <TvoutInterface.h>. The library never includes it, and a
// device has no such header. For a host program (docs/API.md, "The host platform"):
//
//   compositor().writePng(path)             the TV picture now, as a PNG
//   compositor().writeLayerPng(name, path)  one layer's last posted buffer
//   setSandboxRoot(dir)                     where device paths ("/data/log/...") live,
//                                           made absolute at the call; until a program
//                                           sets one, $TVOUT_ROOT as the program started,
//                                           else a private folder removed at exit
//   mapPath(devicePath, hostPath)           one device path served by a host path
//   hdmi(), setHpd(...)                     the simulated HDMI service, hot-plug driver
//   journal()                               every platform call the library made
//                                           (the newest Journal::kDefaultLimit)
//   setGlyphCacheBudget(bytes)              the bytes of rasterised glyphs kept
//
// Every control may be called from any thread, also while an operation runs on
// another, except resetHost.

#include "host/Compositor.h"
#include "host/Faults.h"
#include "host/Hdmi.h"
#include "host/Image.h"
#include "host/Journal.h"
#include "host/System.h"
#include "host/Text.h"

namespace tvout {
namespace host {

// Back to the state of a fresh process: empty journal at its default limit, the
// glyph cache's default budget, HDMI defaults, no faults, hot-plug driver absent,
// real clock, the sandbox of $TVOUT_ROOT (the host's own when it is unset; one made
// before is removed, and a new one made and told when next used), log to standard
// error. Live platform objects are left alone.
void resetHost();

}  // namespace host
}  // namespace tvout
