#pragma once

// The vector paths of the platform's hot loops, by name: what host/Vector.h lets a
// test or a host choose among.

namespace tvout {
namespace opts {

enum class VectorPath {
    kPortable,     // plain C++, every processor
    kSse2,         // x86-64's baseline vector unit
    kAvx2,         // x86-64 processors that have it
    kAvx512,       // x86-64 processors that have its foundation and byte/word parts
    kStringStore,  // x86-64's fast-string store (rep stos)
    kNeon,         // every 64-bit ARM; 32-bit ARM processors that have it
};

// How many paths there are: a choice can hold every one of them.
constexpr int kVectorPaths = static_cast<int>(VectorPath::kNeon) + 1;

const char* vectorPathName(VectorPath path);

}  // namespace opts
}  // namespace tvout
