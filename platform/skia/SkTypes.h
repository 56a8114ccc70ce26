#pragma once

#include <cstddef>
#include <cstdint>

typedef float SkScalar;
typedef unsigned U8CPU;
typedef uint32_t SkColor;    // ARGB, alpha in the top byte, not premultiplied
typedef uint32_t SkPMColor;  // one pixel in memory: bytes R, G, B, A, premultiplied

#define SkIntToScalar(n) static_cast<SkScalar>(n)

static inline SkColor SkColorSetARGB(U8CPU a, U8CPU r, U8CPU g, U8CPU b) {
    return (a << 24) | (r << 16) | (g << 8) | b;
}

// A reference-counted object: made with a count of one, destroyed when unref
// lowers the count from one (atomically, through android_atomic_dec).
class SkRefCnt {
public:
    SkRefCnt() : fRefCnt(1) {}
    virtual ~SkRefCnt() {}
    int32_t getRefCnt() const { return fRefCnt; }
    void ref() const;
    void unref() const;

private:
    SkRefCnt(const SkRefCnt&) = delete;
    SkRefCnt& operator=(const SkRefCnt&) = delete;
    mutable int32_t fRefCnt;
};
