#pragma once
#include <vector>

// Discrete wavelet transform with the Daubechies extremal-phase filters of
// 2 to 20 taps (orders 1 to 10; order 1 is the Haar filter), periodic
// extension, and the trend made of the approximation alone.
//
// Every routine returns a code: 0 success, 1 order outside 1..10, 2 level
// count not above 0, 3 signal shorter than the filter at some level,
// 4 reconstructed length differs from the decomposed signal's length.

using TVectorExtended = std::vector<long double>;

struct TDecomposition
{
    int Order = 0;                        // 1 .. 10
    int Length = 0;                       // length of the decomposed signal
    TVectorExtended Approx;               // approximation of the deepest level
    std::vector<TVectorExtended> Details; // one per level, level 0 first
};

enum TWaveletResult {
    wrOk = 0, wrBadOrder = 1, wrBadLevels = 2, wrSignalTooShort = 3, wrLengthMismatch = 4
};

// The scaling filter of an order (sum sqrt 2, unit energy); empty for a bad order.
const TVectorExtended& WaveletFilter(int order);

int WaveletDecompose(const TVectorExtended& signal, int order, int levels, TDecomposition& out);
int WaveletReconstruct(const TDecomposition& decomposition, TVectorExtended& signal);
// Zeroes every detail coefficient, then reconstructs.
int WaveletSmooth(TDecomposition& decomposition, TVectorExtended& signal);
// Decompose and smooth; the code of the first failing step. On failure
// trend is left as it was.
int WaveletTrend(const TVectorExtended& signal, int order, int levels, TVectorExtended& trend);
