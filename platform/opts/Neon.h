#pragma once

// NEON's intrinsics wherever the build may run on NEON. 64-bit ARM always has it;
// the 32-bit hard-float baseline does not promise it, so there the functions that
// use it are built for NEON alone (TVOUT_NEON_TARGET) and run only where
// processorHas(VectorPath::kNeon) (opts/PathChoice.h).

#if defined(__aarch64__)
#define TVOUT_NEON 1
#define TVOUT_NEON_TARGET
#include <arm_neon.h>
#elif defined(__arm__) && defined(__GNUC__) && !defined(__clang__)
#define TVOUT_NEON 1
#if defined(__ARM_NEON)
#define TVOUT_NEON_TARGET
#include <arm_neon.h>
#else
#define TVOUT_NEON_TARGET __attribute__((target("fpu=neon")))
#pragma GCC push_options
#pragma GCC target("fpu=neon")
#include <arm_neon.h>
#pragma GCC pop_options
#endif
#endif
