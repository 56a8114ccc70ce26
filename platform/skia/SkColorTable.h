#pragma once

#include "SkTypes.h"

// A palette for indexed bitmaps; ARGB_8888 bitmaps take none.
class SkColorTable : public SkRefCnt {};
