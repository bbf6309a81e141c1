// Which code path the hot loops of the encoder take: the baseline one, plain
// C++ for any processor, or the wide one with 256-bit vectors and fused
// multiply-add, where the build has it and the processor can run it. An encoder
// takes the chosen path's table of stage functions (stage_table.h). Both give
// the same frames: the wide loops keep the order of every sum, and they fuse
// only products of two floats, which are exact in double. (The lag search's
// response is rounded to float once from the exact value of each step rather
// than from its double sum; the two differ only when that sum lies exactly
// halfway between two floats.)
#pragma once

namespace qv::codec {

// True when the wide path runs. Chosen once from the processor's features.
bool WideVectorsInUse();

// True when the build has the wide path and the processor can run it.
bool WideVectorsAvailable();

// Selects the wide path (when available) or the baseline one, for every encoder
// of the process. For tests and measurements; returns whether the wide path now runs.
bool UseWideVectors(bool wide);

}  // namespace qv::codec
