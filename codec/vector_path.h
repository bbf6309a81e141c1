// Which code path the hot loops of the codec take: the baseline one, plain
// C++ for any processor, or the wide one with 256-bit vectors and fused
// multiply-add, where the build has it and the processor can run it. An encoder
// and a decoder take the chosen path's table of stage functions when they are
// made (stage_table.h). The two give the same values bit for bit but in one
// place: the wide loops keep the order of every sum and fuse only products of
// two floats, which are exact in double, but the lag search's response is
// rounded to float once from the exact value of each step, where the baseline
// rounds the step's double sum. The two roundings differ when that double sum
// lies exactly halfway between two floats and the exact value does not, and
// the paths can then choose different lags where two lags score all but the
// same. On the speech and the random cases of the tests that compare the
// paths, every lag and every frame is the same on both.
#pragma once

namespace qv::codec {

// True when the wide path runs. Chosen once from the processor's features.
bool WideVectorsInUse();

// True when the build has the wide path and the processor can run it.
bool WideVectorsAvailable();

// Selects the wide path (when available) or the baseline one, for the encoders
// and decoders made from now on and the stage functions called without a
// table. For tests and measurements; returns whether the wide path now runs.
bool UseWideVectors(bool wide);

}  // namespace qv::codec
