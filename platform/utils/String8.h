/*
 * Copies C text into a std::string and lends it back as a terminated pointer, valid while the
 * object lives unchanged.
 */
#pragma once

#include <cstddef>
#include <string>

namespace android {

// An owned byte string, as the composer takes layer names.
class String8 {
public:
    String8() = default;
    String8(const char* s) : mString(s ? s : "") {}
    // Takes exactly len bytes, embedded zeros included; a null s gives an empty string whatever
    // len says.
    String8(const char* s, size_t len) : mString(s ? std::string(s, len) : std::string()) {}

    const char* string() const { return mString.c_str(); }
    const char* c_str() const { return mString.c_str(); }
    size_t length() const { return mString.size(); }
    size_t size() const { return mString.size(); }
    bool operator==(const String8& o) const { return mString == o.mString; }

private:
    std::string mString;
};

}  // namespace android
