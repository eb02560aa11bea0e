// Square matrices: Matrix3x3f and Matrix4x4f.
//
// Storage is column-major (element k is row k % N, column k / N; a 4×4
// translation sits in elements 12-14) so a matrix goes to OpenGL without a
// transpose. The element constructor takes its values row by row, as a matrix
// is written on paper. Vectors are columns and a matrix applies from the left
// (M·v). Elements start as NaN. Products are written as column multiply-adds in
// a fixed order, so results are reproducible to the bit.
#pragma once

#include <ostrel/math/vector.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <type_traits>
#include <utility>

namespace ostrel {

template <class T, std::size_t N>
struct Matrix {
    using Element = T;
    static constexpr std::size_t size = N;

    std::array<T, N * N> elements = filled(detail::defaultElement<T>());

    constexpr Matrix() noexcept = default;

    // N² values given ROW BY ROW (the first N are row 0), stored column-major.
    template <class... A>
        requires(sizeof...(A) == N * N && (std::is_arithmetic_v<A> && ...))
    constexpr Matrix(A... rowByRow) noexcept {
        const T rows[] = {static_cast<T>(rowByRow)...};
        for (std::size_t r = 0; r < N; ++r) {
            for (std::size_t c = 0; c < N; ++c) {
                elements[c * N + r] = rows[r * N + c];
            }
        }
    }

    // Column-major storage index.
    constexpr T& operator[](std::size_t k) noexcept { return elements[k]; }
    constexpr const T& operator[](std::size_t k) const noexcept { return elements[k]; }

    T* data() noexcept { return elements.data(); }
    const T* data() const noexcept { return elements.data(); }

    static constexpr Matrix identity() noexcept {
        Matrix m;
        for (std::size_t k = 0; k < N * N; ++k) {
            m.elements[k] = (k % N == k / N) ? T(1) : T(0);
        }
        return m;
    }

    constexpr Matrix transposed() const noexcept {
        Matrix m;
        for (std::size_t r = 0; r < N; ++r) {
            for (std::size_t c = 0; c < N; ++c) {
                m.elements[c * N + r] = elements[r * N + c];
            }
        }
        return m;
    }

    // Upper-left 3×3 part.
    constexpr Matrix<T, 3> toMatrix3x3() const noexcept requires(N == 4) {
        Matrix<T, 3> m;
        for (std::size_t c = 0; c < 3; ++c) {
            for (std::size_t r = 0; r < 3; ++r) {
                m.elements[c * 3 + r] = elements[c * 4 + r];
            }
        }
        return m;
    }

    // This 3×3 in the upper left of a 4×4 whose last row and column are (0, 0, 0, 1).
    constexpr Matrix<T, 4> toMatrix4x4() const noexcept requires(N == 3) {
        Matrix<T, 4> m;
        for (std::size_t c = 0; c < 4; ++c) {
            for (std::size_t r = 0; r < 4; ++r) {
                m.elements[c * 4 + r] =
                    (r < 3 && c < 3) ? elements[c * 3 + r] : (r == c ? T(1) : T(0));
            }
        }
        return m;
    }

    // M·v over all four rows.
    constexpr Vector<T, 4> transform(const Vector<T, 4>& v) const noexcept requires(N == 4) {
        const T* e = elements.data();
        Vector<T, 4> result;
        for (std::size_t r = 0; r < 4; ++r) {
            result[r] = ((e[r] * v.x + e[4 + r] * v.y) + e[8 + r] * v.z) + e[12 + r] * v.w;
        }
        return result;
    }

    // Upper 3×3 times p plus the translation; no division by w.
    constexpr Vector<T, 3> transformPoint(const Vector<T, 3>& p) const noexcept requires(N == 4) {
        return upperTimes<1, 4>(p) + Vector<T, 3>(elements[12], elements[13], elements[14]);
    }

    // Upper 3×3 times d; the translation takes no part.
    constexpr Vector<T, 3> transformDirection(const Vector<T, 3>& d) const noexcept
        requires(N == 4) {
        return upperTimes<1, 4>(d);
    }

    // Transpose of the upper 3×3 times d: the inverse rotation when that part
    // is orthonormal.
    constexpr Vector<T, 3> invTransformDirection(const Vector<T, 3>& d) const noexcept
        requires(N == 4) {
        return upperTimes<4, 1>(d);
    }

    // Exact affine matrices (bottom row (0, 0, 0, 1)) go through the 3×3
    // cofactor inverse; everything else through LU with partial pivoting.
    // Nothing tests for singularity: a singular matrix gives inf or NaN.
    constexpr Matrix inverse() const noexcept requires(N == 4) {
        const T* e = elements.data();
        if (e[3] == T(0) && e[7] == T(0) && e[11] == T(0) && e[15] == T(1)) {
            return affineInverse();
        }
        return generalInverse();
    }

private:
    // The upper 3×3 (RowStep 1, ColumnStep 4) or its transpose (4, 1) times v.
    template <std::size_t RowStep, std::size_t ColumnStep>
    constexpr Vector<T, 3> upperTimes(const Vector<T, 3>& v) const noexcept {
        const T* e = elements.data();
        Vector<T, 3> result;
        for (std::size_t r = 0; r < 3; ++r) {
            const T* row = e + r * RowStep;
            result[r] = (row[0] * v.x + row[ColumnStep] * v.y) + row[2 * ColumnStep] * v.z;
        }
        return result;
    }

    static constexpr std::array<T, N * N> filled(T value) noexcept {
        std::array<T, N * N> a{};
        a.fill(value);
        return a;
    }

    constexpr Matrix affineInverse() const noexcept requires(N == 4) {
        const T* e = elements.data();
        // a<row><column> of the upper 3×3.
        const T a00 = e[0], a01 = e[4], a02 = e[8];
        const T a10 = e[1], a11 = e[5], a12 = e[9];
        const T a20 = e[2], a21 = e[6], a22 = e[10];
        // Cofactors c<row><column>.
        const T c00 = a11 * a22 - a12 * a21;
        const T c01 = a12 * a20 - a10 * a22;
        const T c02 = a10 * a21 - a11 * a20;
        const T c10 = a02 * a21 - a01 * a22;
        const T c11 = a00 * a22 - a02 * a20;
        const T c12 = a01 * a20 - a00 * a21;
        const T c20 = a01 * a12 - a02 * a11;
        const T c21 = a02 * a10 - a00 * a12;
        const T c22 = a00 * a11 - a01 * a10;
        const T det = (a00 * c00 + a01 * c01) + a02 * c02;
        const T invDet = T(1) / det;
        // Inverse = adjugate (transposed cofactors) / det; i<row><column>.
        const T i00 = c00 * invDet, i01 = c10 * invDet, i02 = c20 * invDet;
        const T i10 = c01 * invDet, i11 = c11 * invDet, i12 = c21 * invDet;
        const T i20 = c02 * invDet, i21 = c12 * invDet, i22 = c22 * invDet;
        const T tx = e[12], ty = e[13], tz = e[14];
        return Matrix(i00, i01, i02, -((i00 * tx + i01 * ty) + i02 * tz),
                      i10, i11, i12, -((i10 * tx + i11 * ty) + i12 * tz),
                      i20, i21, i22, -((i20 * tx + i21 * ty) + i22 * tz),
                      T(0), T(0), T(0), T(1));
    }

    constexpr Matrix generalInverse() const noexcept requires(N == 4) {
        // Working copy, row-major: lu[row][column]. After the decomposition the
        // strict lower triangle holds L (unit diagonal implied), the rest U.
        T lu[4][4];
        for (std::size_t r = 0; r < 4; ++r) {
            for (std::size_t c = 0; c < 4; ++c) {
                lu[r][c] = elements[c * 4 + r];
            }
        }
        // Row i of P·A is row perm[i] of A.
        std::size_t perm[4] = {0, 1, 2, 3};
        for (std::size_t i = 0; i < 4; ++i) {
            std::size_t pivot = i;
            T largest = std::fabs(lu[i][i]);
            for (std::size_t r = i + 1; r < 4; ++r) {
                // Strictly larger: on a tie the upper row stays the pivot.
                if (std::fabs(lu[r][i]) > largest) {
                    largest = std::fabs(lu[r][i]);
                    pivot = r;
                }
            }
            if (pivot != i) {
                for (std::size_t c = 0; c < 4; ++c) {
                    std::swap(lu[i][c], lu[pivot][c]);
                }
                std::swap(perm[i], perm[pivot]);
            }
            for (std::size_t r = i + 1; r < 4; ++r) {
                const T factor = lu[r][i] / lu[i][i];
                lu[r][i] = factor;
                for (std::size_t c = i + 1; c < 4; ++c) {
                    lu[r][c] = lu[r][c] - factor * lu[i][c];
                }
            }
        }
        Matrix result;
        for (std::size_t j = 0; j < 4; ++j) {
            // Column j of P, then L·y = P·e_j, then U·x = y.
            T y[4];
            for (std::size_t i = 0; i < 4; ++i) {
                T sum = perm[i] == j ? T(1) : T(0);
                for (std::size_t k = 0; k < i; ++k) {
                    sum = sum - lu[i][k] * y[k];
                }
                y[i] = sum;
            }
            T x[4];
            for (std::size_t ii = 4; ii-- > 0;) {
                T sum = y[ii];
                for (std::size_t k = ii + 1; k < 4; ++k) {
                    sum = sum - lu[ii][k] * x[k];
                }
                x[ii] = sum / lu[ii][ii];
            }
            for (std::size_t r = 0; r < 4; ++r) {
                result.elements[j * 4 + r] = x[r];
            }
        }
        return result;
    }
};

// The matrix product a·b: column j of the result is a times column j of b,
// summed as a's columns scaled by b's elements in column order.
template <class T, std::size_t N>
constexpr Matrix<T, N> operator*(const Matrix<T, N>& a, const Matrix<T, N>& b) noexcept {
    Matrix<T, N> result;
    for (std::size_t j = 0; j < N; ++j) {
        for (std::size_t r = 0; r < N; ++r) {
            T sum = a.elements[r] * b.elements[j * N];
            for (std::size_t k = 1; k < N; ++k) {
                sum = sum + a.elements[k * N + r] * b.elements[j * N + k];
            }
            result.elements[j * N + r] = sum;
        }
    }
    return result;
}

using Matrix3x3f = Matrix<float, 3>;
using Matrix4x4f = Matrix<float, 4>;

static_assert(sizeof(Matrix4x4f) == 64 && sizeof(Matrix3x3f) == 36);
static_assert(std::is_standard_layout_v<Matrix4x4f> && std::is_trivially_copyable_v<Matrix4x4f>);

} // namespace ostrel
