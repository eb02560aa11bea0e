#include <corvale/terrain/opensimplex.h>

#include <cmath>

namespace corvale {

namespace {

// Stretch takes a point onto the lattice (x + stretch·Σx); squish takes a
// lattice vertex back (v + squish·Σv). Both come from the dimension n:
// stretch = (1/√(n+1) − 1)/n, squish = (√(n+1) − 1)/n.
constexpr double stretch2 = -0.211324865405187;
constexpr double squish2 = 0.366025403784439;
constexpr double stretch4 = -0.138196601125011;
constexpr double squish4 = 0.309016994374947;
// Bring the sums to roughly −1..1.
constexpr double norm2 = 47.0;
constexpr double norm4 = 30.0;
// A vertex reaches a point while |d|² < 2. The stretch never lengthens a
// vector, so such a vertex lies within √2 of the stretched point on every axis.
constexpr double reach = 2.0;
// Beyond this the lattice coordinates would not fit the integers used.
constexpr double largestInput = 2147483648.0;

// Eight gradients in 2D.
constexpr std::array<std::int8_t, 16> gradients2D{5, 2, 2, 5, -5, 2, -2, 5, 5, -2, 2, -5, -5, -2, -2, -5};

// 64 gradients in 4D: one component ±3, the others ±1; for each of the 16
// sign patterns (x's sign changing fastest) the 3 in each of the four places.
constexpr std::array<std::int8_t, 256> makeGradients4D() {
    std::array<std::int8_t, 256> g{};
    for (int signs = 0; signs < 16; ++signs) {
        for (int big = 0; big < 4; ++big) {
            for (int axis = 0; axis < 4; ++axis) {
                const int magnitude = axis == big ? 3 : 1;
                g[static_cast<std::size_t>(signs * 16 + big * 4 + axis)] =
                    static_cast<std::int8_t>((signs >> axis) & 1 ? -magnitude : magnitude);
            }
        }
    }
    return g;
}
constexpr std::array<std::int8_t, 256> gradients4D = makeGradients4D();

constexpr std::uint64_t lcg(std::uint64_t s) noexcept {
    return s * 6364136223846793005ULL + 1442695040888963407ULL;
}

bool usable(double v) noexcept {
    return std::fabs(v) < largestInput;  // false for NaN and infinities too
}

double kernel(double attn) noexcept {
    attn *= attn;
    return attn * attn;
}

}  // namespace

OpenSimplexNoise::OpenSimplexNoise(std::int64_t seed) noexcept {
    std::array<std::uint8_t, 256> source{};
    for (int i = 0; i < 256; ++i) source[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
    auto s = static_cast<std::uint64_t>(seed);
    s = lcg(lcg(lcg(s)));
    for (int i = 255; i >= 0; --i) {
        s = lcg(s);
        std::int64_t r = static_cast<std::int64_t>(s + 31) % (i + 1);
        if (r < 0) r += i + 1;
        perm_[static_cast<std::size_t>(i)] = source[static_cast<std::size_t>(r)];
        source[static_cast<std::size_t>(r)] = source[static_cast<std::size_t>(i)];
    }
}

double OpenSimplexNoise::noise2D(double x, double y) const noexcept {
    if (!usable(x) || !usable(y)) return 0.0;
    const double stretchOffset = (x + y) * stretch2;
    const double xs = x + stretchOffset;
    const double ys = y + stretchOffset;
    const auto xb = static_cast<std::int64_t>(std::floor(xs));
    const auto yb = static_cast<std::int64_t>(std::floor(ys));
    double value = 0.0;
    for (std::int64_t a = xb - 1; a <= xb + 2; ++a) {
        const double da = xs - static_cast<double>(a);
        if (da * da >= reach) continue;
        const std::uint8_t ha = perm_[static_cast<std::size_t>(a & 0xFF)];
        for (std::int64_t b = yb - 1; b <= yb + 2; ++b) {
            const double squishOffset = static_cast<double>(a + b) * squish2;
            const double dx = x - (static_cast<double>(a) + squishOffset);
            const double dy = y - (static_cast<double>(b) + squishOffset);
            const double attn = reach - dx * dx - dy * dy;
            if (attn <= 0.0) continue;
            const std::size_t g = perm_[static_cast<std::size_t>((ha + b) & 0xFF)] & 0x0E;
            value += kernel(attn) * (gradients2D[g] * dx + gradients2D[g + 1] * dy);
        }
    }
    return value / norm2;
}

double OpenSimplexNoise::noise4D(double x, double y, double z, double w) const noexcept {
    if (!usable(x) || !usable(y) || !usable(z) || !usable(w)) return 0.0;
    const double stretchOffset = (x + y + z + w) * stretch4;
    const std::array<double, 4> p{x, y, z, w};
    std::array<double, 4> stretched{};
    std::array<std::int64_t, 4> base{};
    for (std::size_t k = 0; k < 4; ++k) {
        stretched[k] = p[k] + stretchOffset;
        base[k] = static_cast<std::int64_t>(std::floor(stretched[k]));
    }
    // The candidate vertices on each axis: within √2 of the stretched point.
    std::array<std::array<std::int64_t, 4>, 4> candidates{};
    std::array<int, 4> counts{};
    for (std::size_t k = 0; k < 4; ++k) {
        for (std::int64_t v = base[k] - 1; v <= base[k] + 2; ++v) {
            const double d = stretched[k] - static_cast<double>(v);
            if (d * d < reach) candidates[k][static_cast<std::size_t>(counts[k]++)] = v;
        }
    }
    double value = 0.0;
    for (int ia = 0; ia < counts[0]; ++ia) {
        const std::int64_t a = candidates[0][static_cast<std::size_t>(ia)];
        const std::uint8_t ha = perm_[static_cast<std::size_t>(a & 0xFF)];
        for (int ib = 0; ib < counts[1]; ++ib) {
            const std::int64_t b = candidates[1][static_cast<std::size_t>(ib)];
            const std::uint8_t hb = perm_[static_cast<std::size_t>((ha + b) & 0xFF)];
            for (int ic = 0; ic < counts[2]; ++ic) {
                const std::int64_t c = candidates[2][static_cast<std::size_t>(ic)];
                const std::uint8_t hc = perm_[static_cast<std::size_t>((hb + c) & 0xFF)];
                for (int id = 0; id < counts[3]; ++id) {
                    const std::int64_t d = candidates[3][static_cast<std::size_t>(id)];
                    const double squishOffset = static_cast<double>(a + b + c + d) * squish4;
                    const double dx = x - (static_cast<double>(a) + squishOffset);
                    const double dy = y - (static_cast<double>(b) + squishOffset);
                    const double dz = z - (static_cast<double>(c) + squishOffset);
                    const double dw = w - (static_cast<double>(d) + squishOffset);
                    const double attn = reach - dx * dx - dy * dy - dz * dz - dw * dw;
                    if (attn <= 0.0) continue;
                    const std::size_t g = perm_[static_cast<std::size_t>((hc + d) & 0xFF)] & 0xFC;
                    value += kernel(attn) * (gradients4D[g] * dx + gradients4D[g + 1] * dy +
                                             gradients4D[g + 2] * dz + gradients4D[g + 3] * dw);
                }
            }
        }
    }
    return value / norm4;
}

}  // namespace corvale
