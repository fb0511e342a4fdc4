/*
 * Builds the Daubechies scaling filters of orders 1 to 10 by spectral factorisation and runs a
 * periodic discrete wavelet transform with them. polynomialRoots and binomial serve daubechies,
 * and filters() computes its results once into a static table that WaveletFilter reads.
 * WaveletDecompose applies dwtStep level by level, feeding each new approximation back in as the
 * next input. WaveletReconstruct walks the levels back from the deepest with inverseDwtStep.
 * WaveletSmooth and WaveletTrend zero the details before reconstructing, so only the approximation
 * shapes the result.
 */
#include "visualizers/cube/wavelet.h"
#include <algorithm>
#include <array>
#include <cmath>
#include <complex>

namespace {

using Real = long double;
using Complex = std::complex<Real>;

constexpr int kMaxOrder = 10;
const Real kSqrt2 = 1.4142135623730950488L;

// Roots of a real polynomial (coefficients lowest power first) by the
// Durand-Kerner iteration, then polished by Newton steps.
std::vector<Complex> polynomialRoots(const std::vector<Real>& coeffs)
{
    // A polynomial of degree below 1 has no roots, so an empty list comes back. The last
    // coefficient is taken as the leading one and must be nonzero, since every coefficient is
    // divided by it.
    const int deg = int(coeffs.size()) - 1;
    std::vector<Complex> roots;
    if (deg < 1)
        return roots;
    std::vector<Complex> monic(coeffs.size());
    for (size_t i = 0; i < coeffs.size(); ++i)
        monic[i] = coeffs[i] / coeffs.back();
    // Horner's rule on the monic polynomial. deriv below does the same for its derivative, whose
    // coefficient i is i times monic[i].
    auto eval = [&](Complex z) {
        Complex v = monic[size_t(deg)];
        for (int i = deg - 1; i >= 0; --i)
            v = v * z + monic[size_t(i)];
        return v;
    };
    auto deriv = [&](Complex z) {
        Complex v = Real(deg) * monic[size_t(deg)];
        for (int i = deg - 1; i >= 1; --i)
            v = v * z + Real(i) * monic[size_t(i)];
        return v;
    };
    // Start on a circle whose radius bounds the roots.
    Real radius = 0;
    for (int i = 0; i < deg; ++i)
        radius = std::max(radius, std::abs(monic[size_t(i)].real()));
    // 1 plus the largest coefficient magnitude bounds every root's modulus. The seeds are powers
    // of 0.4+0.9i scaled by half that bound, so no two start equal.
    radius = 1 + radius;
    const Complex seed(0.4L, 0.9L);
    roots.resize(size_t(deg));
    for (int i = 0; i < deg; ++i)
        roots[size_t(i)] = std::pow(seed, Real(i)) * (radius / 2);
    // Each sweep moves every root by p(r_i) divided by the product of its distances to the other
    // roots, using roots already moved in this sweep. It stops after 2000 sweeps, or once the
    // largest move falls below 1e-30.
    for (int iter = 0; iter < 2000; ++iter) {
        Real change = 0;
        for (int i = 0; i < deg; ++i) {
            Complex denom = 1;
            for (int j = 0; j < deg; ++j)
                if (j != i)
                    denom *= roots[size_t(i)] - roots[size_t(j)];
            const Complex delta = eval(roots[size_t(i)]) / denom;
            roots[size_t(i)] -= delta;
            change = std::max(change, std::abs(delta));
        }
        if (change < 1e-30L)
            break;
    }
    // Five Newton steps per root sharpen it. A zero derivative ends the steps for that root.
    for (Complex& r : roots)
        for (int k = 0; k < 5; ++k) {
            const Complex d = deriv(r);
            if (std::abs(d) == 0)
                break;
            r -= eval(r) / d;
        }
    return roots;
}

// C(n, k) as a running product. For example, C(4, 2) gives 1*3/1 = 3, then 3*4/2 = 6.
Real binomial(int n, int k)
{
    Real r = 1;
    for (int i = 1; i <= k; ++i)
        r = r * Real(n - k + i) / Real(i);
    return r;
}

// The Daubechies extremal-phase scaling filter of an order by spectral
// factorisation, scaled to sum sqrt 2.
TVectorExtended daubechies(int order)
{
    // |Q|^2 = P(y), y = sin^2(w/2), P(y) = sum C(N-1+k, k) y^k.
    std::vector<Real> p(static_cast<size_t>(order));
    // P has order terms and so order - 1 roots. For order 1 the polynomial is the constant 1, and
    // poly stays {1}.
    for (int k = 0; k < order; ++k)
        p[size_t(k)] = binomial(order - 1 + k, k);
    // Each root y of P gives z + 1/z = 2 - 4y; the root inside the unit
    // circle goes to the minimum-phase factor.
    std::vector<Complex> poly{Complex(1)};
    for (const Complex& y : polynomialRoots(p)) {
        // With b = 1 - 2y, the two solutions z = b ± sqrt(b^2 - 1) are reciprocal, and the one of
        // modulus at most 1 is kept. For order 2, P(y) = 1 + 2y gives y = -1/2, b = 2, and z = 2 -
        // sqrt 3.
        const Complex b = Real(1) - Real(2) * y;
        const Complex s = std::sqrt(b * b - Real(1));
        Complex z = b + s;
        if (std::abs(z) > 1)
            z = b - s;
        // Multiplies poly by (x - z), with coefficients lowest power first.
        std::vector<Complex> next(poly.size() + 1, Complex(0));
        for (size_t i = 0; i < poly.size(); ++i) {
            next[i] -= z * poly[i];
            next[i + 1] += poly[i];
        }
        poly.swap(next);
    }
    // Then multiplies by (1 + x) order times, giving the zeros at z = -1 that make the filter
    // lowpass. For order 1 this gives {1, 1}, which the scaling below turns into two taps of
    // 1/sqrt 2 (the Haar filter).
    for (int k = 0; k < order; ++k) {
        std::vector<Complex> next(poly.size() + 1, Complex(0));
        for (size_t i = 0; i < poly.size(); ++i) {
            next[i] += poly[i];
            next[i + 1] += poly[i];
        }
        poly.swap(next);
    }
    TVectorExtended h(poly.size());
    Real sum = 0;
    for (size_t i = 0; i < poly.size(); ++i) {
        // Roots of a real polynomial come in conjugate pairs, so the imaginary parts cancel and
        // are dropped.
        h[i] = poly[i].real();
        sum += h[i];
    }
    for (Real& v : h)
        v = v / sum * kSqrt2;
    // The extremal-phase filter carries its energy at the front.
    if (std::abs(h.front()) < std::abs(h.back()))
        std::reverse(h.begin(), h.end());
    return h;
}

const std::array<TVectorExtended, kMaxOrder + 1>& filters()
{
    // Built once, on first use. Slot 0 stays empty; slots 1 to 10 hold filters of 2 to 20 taps.
    static const std::array<TVectorExtended, kMaxOrder + 1> table = [] {
        std::array<TVectorExtended, kMaxOrder + 1> t;
        for (int k = 1; k <= kMaxOrder; ++k)
            t[size_t(k)] = daubechies(k);
        return t;
    }();
    return table;
}

bool validOrder(int order)
{
    return order >= 1 && order <= kMaxOrder;
}

// Runs one analysis level. An odd input gets one more value, the mean of its last and first, which
// makes c even. The first m - 2 values are then repeated after position c, so every window of m
// taps wraps periodically. For n = 5 and m = 4: c = 6, e holds x0..x4, (x4 + x0)/2, x0, x1, and a
// and d get 3 values each.
int dwtStep(const TVectorExtended& x, const TVectorExtended& h, TVectorExtended& a, TVectorExtended& d)
{
    const int n = int(x.size());
    const int m = int(h.size());
    const int c = n + (n & 1);
    // Compares the padded length, so n = 3 passes for a 4-tap filter.
    if (c < m)
        return wrSignalTooShort;
    TVectorExtended e(size_t(c + m - 2), 0);
    std::copy(x.begin(), x.end(), e.begin());
    if (n & 1)
        e[size_t(n)] = (x[size_t(n - 1)] + x[0]) / 2;
    for (int i = 0; i + 2 < m; ++i)
        e[size_t(c + i)] = e[size_t(i)];
    const int half = c / 2;
    a.assign(size_t(half), 0);
    d.assign(size_t(half), 0);
    for (int i = 0; i < half; ++i)
        for (int k = 0; k < m / 2; ++k) {
            const Real e0 = e[size_t(2 * (i + k))];
            const Real e1 = e[size_t(2 * (i + k) + 1)];
            a[size_t(i)] += e0 * h[size_t(2 * k)] + e1 * h[size_t(2 * k + 1)];
            // The detail filter is the quadrature mirror of h: tap 2k is h[m-1-2k] and tap 2k+1 is
            // -h[m-2-2k]. As a result, a constant input gives zero details.
            d[size_t(i)] += e0 * h[size_t(m - 1 - 2 * k)] - e1 * h[size_t(m - 2 - 2 * k)];
        }
    return wrOk;
}

// Inverts one level. a and d are prefixed with their last p = m/2 - 1 values, so the synthesis
// windows wrap the same way the analysis did. Each pair (a[i], d[i]) contributes to outputs 2i and
// 2i + 1. drop removes the value dwtStep appended to an odd input.
TVectorExtended inverseDwtStep(const TVectorExtended& a, const TVectorExtended& d,
                               const TVectorExtended& h, bool drop)
{
    const int m = int(h.size());
    const int p = m / 2 - 1;
    // The longer of the two sets the length, and a shorter one reads zeros past its end.
    const int c = int(std::max(a.size(), d.size()));
    TVectorExtended ea(size_t(c + p), 0), ed(size_t(c + p), 0);
    std::copy(a.begin(), a.end(), ea.begin() + p);
    std::copy(d.begin(), d.end(), ed.begin() + p);
    for (int j = 0; j < p; ++j) {
        ea[size_t(j)] = ea[size_t(c + j)];
        ed[size_t(j)] = ed[size_t(c + j)];
    }
    TVectorExtended x(size_t(2 * c), 0);
    for (int i = 0; i < c; ++i)
        for (int j = 0; j <= p; ++j) {
            const Real av = ea[size_t(i + j)];
            const Real dv = ed[size_t(i + j)];
            x[size_t(2 * i)] += av * h[size_t(m - 2 - 2 * j)] + dv * h[size_t(2 * j + 1)];
            x[size_t(2 * i + 1)] += av * h[size_t(m - 1 - 2 * j)] - dv * h[size_t(2 * j)];
        }
    if (drop && !x.empty())
        x.pop_back();
    return x;
}

} // namespace

// An invalid order returns a reference to a static empty vector, which lives for the whole
// program.
const TVectorExtended& WaveletFilter(int order)
{
    static const TVectorExtended none;
    return validOrder(order) ? filters()[size_t(order)] : none;
}

int WaveletDecompose(const TVectorExtended& signal, int order, int levels, TDecomposition& out)
{
    if (!validOrder(order))
        return wrBadOrder;
    if (levels <= 0)
        return wrBadLevels;
    // If a level fails, out keeps the levels done so far: Approx is the failing level's input, and
    // the later Details stay empty.
    const TVectorExtended& h = WaveletFilter(order);
    out.Order = order;
    out.Length = int(signal.size());
    out.Approx = signal;
    out.Details.assign(size_t(levels), TVectorExtended());
    for (int level = 0; level < levels; ++level) {
        TVectorExtended a, d;
        const int code = dwtStep(out.Approx, h, a, d);
        if (code != wrOk)
            return code;
        out.Approx.swap(a);
        out.Details[size_t(level)].swap(d);
    }
    return wrOk;
}

int WaveletReconstruct(const TDecomposition& dec, TVectorExtended& signal)
{
    if (!validOrder(dec.Order))
        return wrBadOrder;
    const TVectorExtended& h = WaveletFilter(dec.Order);
    TVectorExtended x = dec.Approx;
    // Walks from the deepest level up. Each step doubles the length, less any dropped value, until
    // it should equal Length.
    for (int level = int(dec.Details.size()) - 1; level >= 0; --level) {
        // A level whose input was odd drops the value its extension added.
        const bool drop = level > 0 ? (dec.Details[size_t(level - 1)].size() & 1) != 0
                                    : (dec.Length & 1) != 0;
        x = inverseDwtStep(x, dec.Details[size_t(level)], h, drop);
    }
    // On a mismatch, signal is left untouched.
    if (int(x.size()) != dec.Length)
        return wrLengthMismatch;
    signal.swap(x);
    return wrOk;
}

int WaveletSmooth(TDecomposition& dec, TVectorExtended& signal)
{
    // Zeroes the caller's details in place, so dec afterwards no longer reconstructs the original
    // signal.
    for (TVectorExtended& d : dec.Details)
        std::fill(d.begin(), d.end(), Real(0));
    return WaveletReconstruct(dec, signal);
}

int WaveletTrend(const TVectorExtended& signal, int order, int levels, TVectorExtended& trend)
{
    // The decomposition is local, so the caller gets only the trend.
    TDecomposition dec;
    const int code = WaveletDecompose(signal, order, levels, dec);
    if (code != wrOk)
        return code;
    return WaveletSmooth(dec, trend);
}
