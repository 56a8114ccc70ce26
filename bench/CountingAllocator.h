#pragma once

// Counts every heap allocation of the process: malloc, calloc, realloc and the
// aligned forms, which operator new reaches too. The executable defines them, so
// the shared libraries' calls land here as well.

#include <cstdint>

namespace tvout {
namespace bench {

uint64_t allocationCount();
// True when the count moves for an allocation made in a shared library.
bool allocationCountingWorks();

}  // namespace bench
}  // namespace tvout
