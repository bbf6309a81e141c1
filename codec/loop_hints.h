// Hints to the compiler about the codec's loops.
#pragma once

// Asks GCC to unroll the next loop n times. Clang takes the hint as a demand and
// fails the build when it cannot meet it (as under the sanitizers), so there the
// loops are left to its own judgement.
#define QV_PRAGMA(text) _Pragma(#text)
#if defined(__clang__)
#define QV_UNROLL(n)
#else
#define QV_UNROLL(n) QV_PRAGMA(GCC unroll n)
#endif
