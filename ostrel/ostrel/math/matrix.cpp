#include <ostrel/math/matrix.h>

#include <cmath>
#include <utility>

namespace ostrel::detail {

// P·A = L·U by columns: the pivot of column i is the row among i … 3 with
// the largest magnitude there (ties keep the upper row); each row below
// takes its multiplier (element / pivot) and subtracts that multiple of
// the pivot row. Then forward substitution through L and back
// substitution through U solve A·X = P for all four columns of P at once,
// one column per SIMD lane.
Matrix4x4f generalInverse(const Matrix4x4f& m) noexcept {
    // u[r] is row r. Only the lanes right of the diagonal are ever read
    // back; the others hold leftovers of the elimination. l[r] holds the
    // multipliers of row r (lane k for column k < r).
    Float4 u[4] = {loadFloat4(m.data()), loadFloat4(m.data() + 4), loadFloat4(m.data() + 8),
                   loadFloat4(m.data() + 12)};
    transpose(u[0], u[1], u[2], u[3]);
    Float4 l[4] = {};
    // Row i of P·A is row perm[i] of A.
    int perm[4] = {0, 1, 2, 3};
#pragma GCC unroll 4
    for (int i = 0; i < 4; ++i) {
        int pivot = i;
        float largest = std::fabs(u[i][i]);
#pragma GCC unroll 4
        for (int r = i + 1; r < 4; ++r) {
            // Strictly larger: on a tie the upper row stays the pivot.
            if (std::fabs(u[r][i]) > largest) {
                largest = std::fabs(u[r][i]);
                pivot = r;
            }
        }
        // The exchange as selects keeps the rows in registers.
        const Float4 rowI = u[i], multipliersI = l[i];
        const int permI = perm[i];
#pragma GCC unroll 4
        for (int r = i + 1; r < 4; ++r) {
            const Int4 mask = Int4{} - static_cast<int>(pivot == r);
            u[i] = select(mask, u[r], u[i]);
            u[r] = select(mask, rowI, u[r]);
            l[i] = select(mask, l[r], l[i]);
            l[r] = select(mask, multipliersI, l[r]);
            perm[i] = pivot == r ? perm[r] : perm[i];
            perm[r] = pivot == r ? permI : perm[r];
        }
#pragma GCC unroll 4
        for (int r = i + 1; r < 4; ++r) {
            const float factor = u[r][i] / u[i][i];
            l[r][i] = factor;
            u[r] = u[r] - factor * u[i];
        }
    }
    // Row i of P has its 1 in column perm[i]; one column of P per lane.
    const Int4 lane = {0, 1, 2, 3};
    const Float4 ones = {1.0f, 1.0f, 1.0f, 1.0f};
    Float4 x[4];
#pragma GCC unroll 4
    for (int i = 0; i < 4; ++i) {
        Float4 y = select(lane == perm[i], ones, Float4{});
#pragma GCC unroll 4
        for (int k = 0; k < i; ++k) {
            y = y - l[i][k] * x[k];
        }
        x[i] = y;
    }
#pragma GCC unroll 4
    for (int i = 3; i >= 0; --i) {
        Float4 sum = x[i];
#pragma GCC unroll 4
        for (int k = i + 1; k < 4; ++k) {
            sum = sum - u[i][k] * x[k];
        }
        x[i] = sum / u[i][i];
    }
    // x[r] is row r of the inverse.
    transpose(x[0], x[1], x[2], x[3]);
    Matrix4x4f result;
    for (int c = 0; c < 4; ++c) {
        storeFloat4(result.data() + 4 * c, x[c]);
    }
    return result;
}

}  // namespace ostrel::detail
