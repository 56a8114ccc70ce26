#pragma once

// Everything a test or host uses to steer the host platform.

#include "host/Compositor.h"
#include "host/Faults.h"
#include "host/Hdmi.h"
#include "host/Image.h"
#include "host/Journal.h"
#include "host/System.h"

namespace tvout {
namespace host {

// Back to the state of a fresh process: empty journal, HDMI defaults, no faults,
// hot-plug driver absent, real clock, no sandbox, log to standard error. Live
// platform objects are left alone.
void resetHost();

}  // namespace host
}  // namespace tvout
