/*
 * Tests the wavelet filter table for orders 1 to 10, decomposition followed by reconstruction, and
 * the trend helper with its result codes. Round trips run over odd and even lengths and up to
 * three levels, skipping combinations the decomposer reports as too short. Energy is compared only
 * on even lengths at one level.
 */
#include <gtest/gtest.h>
#include <cmath>
#include "visualizers/cube/wavelet.h"

namespace {

// Mixes a sine, a step pattern repeating every 5 samples and a downward drift, so the signal has
// smooth and jagged parts as well as a trend.
TVectorExtended testSignal(int n)
{
    TVectorExtended s(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        s[size_t(i)] = std::sin(0.37L * i) * 10 + (i % 5) - 0.25L * i;
    return s;
}

// The sum of squares, which an orthonormal transform keeps unchanged.
long double energy(const TVectorExtended& v)
{
    long double e = 0;
    for (long double x : v)
        e += x * x;
    return e;
}

} // namespace

TEST(Wavelet, FilterIdentities)
{
    for (int order = 1; order <= 10; ++order) {
        SCOPED_TRACE(order);
        // Order n has 2n taps; their sum must be √2 and their sum of squares 1.
        const TVectorExtended& h = WaveletFilter(order);
        ASSERT_EQ(int(h.size()), 2 * order);
        long double sum = 0;
        for (long double v : h)
            sum += v;
        EXPECT_NEAR(double(sum), std::sqrt(2.0), 1e-13);
        EXPECT_NEAR(double(energy(h)), 1.0, 1e-13);
        // Orthogonal to its even shifts.
        for (int shift = 2; shift < int(h.size()); shift += 2) {
            long double dot = 0;
            // The dot product with the filter shifted by an even number of taps; only overlapping
            // taps contribute.
            for (size_t i = 0; i + size_t(shift) < h.size(); ++i)
                dot += h[i] * h[i + size_t(shift)];
            EXPECT_NEAR(double(dot), 0.0, 1e-13) << "shift " << shift;
        }
    }
    // db2, as published.
    const TVectorExtended& d2 = WaveletFilter(2);
    const double s3 = std::sqrt(3.0), k = 4 * std::sqrt(2.0);
    EXPECT_NEAR(double(d2[0]), (1 + s3) / k, 1e-15);
    EXPECT_NEAR(double(d2[1]), (3 + s3) / k, 1e-15);
    EXPECT_NEAR(double(d2[2]), (3 - s3) / k, 1e-15);
    EXPECT_NEAR(double(d2[3]), (1 - s3) / k, 1e-15);
    // Orders outside 1..10 give an empty filter.
    EXPECT_TRUE(WaveletFilter(0).empty());
    EXPECT_TRUE(WaveletFilter(11).empty());
}

TEST(Wavelet, PerfectReconstructionAndEnergy)
{
    for (int order = 1; order <= 10; ++order)
        for (int n : {2 * order + 1, 2 * order + 2, 47, 64}) {
            for (int levels = 1; levels <= 3; ++levels) {
                SCOPED_TRACE(testing::Message() << "order " << order << " n " << n << " levels " << levels);
                const TVectorExtended s = testSignal(n);
                TDecomposition d;
                const int code = WaveletDecompose(s, order, levels, d);
                if (code == wrSignalTooShort)
                    continue;   // a deeper level would be shorter than the filter
                ASSERT_EQ(code, wrOk);
                TVectorExtended back;
                ASSERT_EQ(WaveletReconstruct(d, back), wrOk);
                ASSERT_EQ(back.size(), s.size());
                for (size_t i = 0; i < s.size(); ++i)
                    EXPECT_NEAR(double(back[i]), double(s[i]), 1e-11) << i;
                // The transform is orthogonal on even lengths: one level keeps the energy.
                if (levels == 1 && n % 2 == 0) {
                    // Approx plus the single detail band must carry the input's energy to within a
                    // relative 1e-12.
                    const long double e = energy(d.Approx) + energy(d.Details[0]);
                    EXPECT_NEAR(double(e / energy(s)), 1.0, 1e-12);
                }
            }
        }
}

TEST(Wavelet, TrendAndCodes)
{
    TVectorExtended trend;
    // Order 1 at one level averages pairs, (1+2)/2 = 1.5 and (3+4)/2 = 3.5, and repeats each mean
    // over its pair.
    ASSERT_EQ(WaveletTrend({1, 2, 3, 4}, 1, 1, trend), wrOk);
    ASSERT_EQ(trend.size(), 4u);
    const double expected[] = {1.5, 1.5, 3.5, 3.5};
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(double(trend[size_t(i)]), expected[i], 1e-15);

    // A constant signal stays constant through two levels, including the odd fifth point.
    ASSERT_EQ(WaveletTrend({7, 7, 7, 7, 7}, 1, 2, trend), wrOk);
    for (long double v : trend)
        EXPECT_NEAR(double(v), 7.0, 1e-15);

    EXPECT_EQ(WaveletTrend({1, 2, 3}, 0, 1, trend), wrBadOrder);
    EXPECT_EQ(WaveletTrend({1, 2, 3}, 11, 1, trend), wrBadOrder);
    EXPECT_EQ(WaveletTrend({1, 2, 3}, 1, 0, trend), wrBadLevels);
    // Order 2 needs 4 taps, and two points are fewer.
    EXPECT_EQ(WaveletTrend({1, 2}, 2, 1, trend), wrSignalTooShort);
    // Five points, two levels: order 2 works (3 points pad to 4 taps), order 3 does not.
    EXPECT_EQ(WaveletTrend({1, 2, 3, 4, 5}, 3, 2, trend), wrSignalTooShort);
    TDecomposition d;
    // The same five points decompose with order 2 and come back exactly.
    ASSERT_EQ(WaveletDecompose({1, 2, 3, 4, 5}, 2, 2, d), wrOk);
    TVectorExtended back;
    ASSERT_EQ(WaveletReconstruct(d, back), wrOk);
    ASSERT_EQ(back.size(), 5u);
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(double(back[size_t(i)]), i + 1.0, 1e-14);
    // A Length of 7 disagrees with the five-point decomposition, so reconstruction reports
    // wrLengthMismatch.
    d.Length = 7;
    EXPECT_EQ(WaveletReconstruct(d, trend), wrLengthMismatch);
    // Length is still 7 here, and the result is wrBadOrder, so the order is checked before the
    // length.
    d.Order = 12;
    EXPECT_EQ(WaveletReconstruct(d, trend), wrBadOrder);
}
