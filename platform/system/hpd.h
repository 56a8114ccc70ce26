#pragma once

// The hot-plug-detect driver's interface.

#include <sys/ioctl.h>

#define HPD_DEVICE_PATH "/dev/HPD"
// Reads the hot-plug state into a 32-bit int: 0x80044865.
#define HPD_GET_STATE _IOR('H', 0x65, int)
