#include "SkUTF8.h"

#include <cstddef>

namespace {

struct LeadByte {
    int continuations;  // bytes that must follow
    SkUnichar bits;     // the lead byte's share of the code point
    uint8_t low, high;  // range of the first continuation byte
};

// Overlong forms, surrogates and code points past U+10FFFF are excluded by the
// lead bytes allowed and by the range of the first continuation byte.
bool readLead(uint8_t b, LeadByte* lead) {
    if (b >= 0xC2 && b <= 0xDF) {
        *lead = {1, b & 0x1F, 0x80, 0xBF};
    } else if (b >= 0xE0 && b <= 0xEF) {
        *lead = {2, b & 0x0F, static_cast<uint8_t>(b == 0xE0 ? 0xA0 : 0x80),
                 static_cast<uint8_t>(b == 0xED ? 0x9F : 0xBF)};
    } else if (b >= 0xF0 && b <= 0xF4) {
        *lead = {3, b & 0x07, static_cast<uint8_t>(b == 0xF0 ? 0x90 : 0x80),
                 static_cast<uint8_t>(b == 0xF4 ? 0x8F : 0xBF)};
    } else {
        return false;
    }
    return true;
}

}  // namespace

SkUnichar SkUTF8_Next(const char** ptr, const char* end) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(*ptr);
    size_t available = static_cast<size_t>(end - *ptr);
    if (p[0] < 0x80) {
        *ptr += 1;
        return p[0];
    }
    LeadByte lead;
    if (!readLead(p[0], &lead)) {
        *ptr += 1;
        return kSkReplacementChar;
    }
    SkUnichar c = lead.bits;
    uint8_t low = lead.low, high = lead.high;
    for (int i = 1; i <= lead.continuations; ++i) {
        if (static_cast<size_t>(i) >= available || p[i] < low || p[i] > high) {
            *ptr += i;
            return kSkReplacementChar;
        }
        c = (c << 6) | (p[i] & 0x3F);
        low = 0x80;
        high = 0xBF;
    }
    *ptr += lead.continuations + 1;
    return c;
}
