#pragma once
// Each finder's entry points, as its own file compiles the kernel: with the probe that counts
// nothing for the program, with the tests' probe for them. A finder this build leaves out has
// none; one the processor cannot run must not be called.

#include "copy/kernel_points.hpp"
#include "copy/verbatim_run.hpp"

namespace folimar::run_finders {

// The wide finders are built where the compiler can target their instructions function by
// function, unless the build asked for the stepwise finder alone.
#if (defined(__x86_64__) || defined(_M_X64)) && (defined(__GNUC__) || defined(__clang__)) &&       \
    !defined(FOLIMAR_STEPWISE_ONLY) && !defined(FOLIMAR_WITHOUT_AVX_FINDERS)
#define FOLIMAR_WIDE_FINDERS 1
#endif
// Every 64-bit ARM processor has NEON.
#if defined(__aarch64__) && !defined(FOLIMAR_STEPWISE_ONLY)
#define FOLIMAR_NEON_FINDER 1
#endif

VerbatimRun stepwise(const RunQuery& query);
VerbatimRun stepwise(const RunQuery& query, KernelPoints& points);

#if defined(FOLIMAR_WIDE_FINDERS)
bool avx2Available();
VerbatimRun avx2(const RunQuery& query);
VerbatimRun avx2(const RunQuery& query, KernelPoints& points);

bool avx512Available();
VerbatimRun avx512(const RunQuery& query);
VerbatimRun avx512(const RunQuery& query, KernelPoints& points);
#endif

#if defined(FOLIMAR_NEON_FINDER)
VerbatimRun neon(const RunQuery& query);
VerbatimRun neon(const RunQuery& query, KernelPoints& points);
#endif

// The finder's run, each of its kernel's points counted.
VerbatimRun findRunCounting(Finder finder, const RunQuery& query, KernelPoints& points);

} // namespace folimar::run_finders
