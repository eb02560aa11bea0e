// Square matrices: Matrix3x3f and Matrix4x4f.
//
// Storage is column-major (element k is row k % N, column k / N; a 4×4
// translation sits in elements 12-14) so a matrix goes to OpenGL without a
// transpose. The element constructor takes its values row by row, as a matrix
// is written on paper. Vectors are columns and a matrix applies from the left
// (M·v). Elements start as NaN. Products are written as column multiply-adds in
// a fixed order, so results are reproducible to the bit.
#pragma once

#include <ostrel/math/float4.h>
#include <ostrel/math/vector.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <type_traits>
#include <utility>

namespace ostrel {

template <class T, std::size_t N>
struct Matrix;

namespace detail {
// Out of line: the LU path is long, and inlining it would slow the affine one.
Matrix<float, 4> generalInverse(const Matrix<float, 4>& m) noexcept;
}  // namespace detail

template <class T, std::size_t N>
struct Matrix {
    using Element = T;
    static constexpr std::size_t size = N;

    std::array<T, N* N> elements = filled(detail::defaultElement<T>());

    constexpr Matrix() noexcept = default;

    // N² values given ROW BY ROW (the first N are row 0), stored column-major.
    template <class... A>
    requires(sizeof...(A) == N * N &&
             (std::is_arithmetic_v<A> && ...)) constexpr Matrix(A... rowByRow) noexcept {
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
                m.elements[c * 4 + r] = (r < 3 && c < 3) ? elements[c * 3 + r] : (r == c ? T(1) : T(0));
            }
        }
        return m;
    }

    // M·v over all four rows.
    constexpr Vector<T, 4> transform(const Vector<T, 4>& v) const noexcept requires(N == 4) {
        const T* e = elements.data();
        return Vector<T, 4>(((e[0] * v.x + e[4] * v.y) + e[8] * v.z) + e[12] * v.w,
                            ((e[1] * v.x + e[5] * v.y) + e[9] * v.z) + e[13] * v.w,
                            ((e[2] * v.x + e[6] * v.y) + e[10] * v.z) + e[14] * v.w,
                            ((e[3] * v.x + e[7] * v.y) + e[11] * v.z) + e[15] * v.w);
    }

    // Upper 3×3 times p plus the translation; no division by w.
    constexpr Vector<T, 3> transformPoint(const Vector<T, 3>& p) const noexcept requires(N == 4) {
        return upperTimes<1, 4>(p) + Vector<T, 3>(elements[12], elements[13], elements[14]);
    }

    // Upper 3×3 times d; the translation takes no part.
    constexpr Vector<T, 3> transformDirection(const Vector<T, 3>& d) const noexcept requires(N == 4) {
        return upperTimes<1, 4>(d);
    }

    // Transpose of the upper 3×3 times d: the inverse rotation when that part
    // is orthonormal.
    constexpr Vector<T, 3> invTransformDirection(const Vector<T, 3>& d) const noexcept requires(N == 4) {
        return upperTimes<4, 1>(d);
    }

    // Exact affine matrices (bottom row (0, 0, 0, 1)) go through the 3×3
    // cofactor inverse; everything else through LU with partial pivoting.
    // Nothing tests for singularity: a singular matrix gives inf or NaN.
    Matrix inverse() const noexcept requires(N == 4 && std::is_same_v<T, float>) {
        const T* e = elements.data();
        // One branch for the four exact comparisons (a NaN fails them).
        if ((e[3] == T(0)) & (e[7] == T(0)) & (e[11] == T(0)) & (e[15] == T(1))) {
            return affineInverse();
        }
        return detail::generalInverse(*this);
    }

private:
    // The upper 3×3 (RowStep 1, ColumnStep 4) or its transpose (4, 1) times v.
    template <std::size_t RowStep, std::size_t ColumnStep>
    constexpr Vector<T, 3> upperTimes(const Vector<T, 3>& v) const noexcept {
        const T* e = elements.data();
        constexpr std::size_t r1 = RowStep, r2 = 2 * RowStep;
        constexpr std::size_t c1 = ColumnStep, c2 = 2 * ColumnStep;
        return Vector<T, 3>((e[0] * v.x + e[c1] * v.y) + e[c2] * v.z,
                            (e[r1] * v.x + e[r1 + c1] * v.y) + e[r1 + c2] * v.z,
                            (e[r2] * v.x + e[r2 + c1] * v.y) + e[r2 + c2] * v.z);
    }

    static constexpr std::array<T, N * N> filled(T value) noexcept {
        std::array<T, N * N> a{};
        a.fill(value);
        return a;
    }

    // R⁻¹ = adjugate / det, where the rows of the adjugate of R = (c0 c1 c2)
    // are the cross products c1×c2, c2×c0, c0×c1 (the cofactors); the
    // translation becomes −(R⁻¹·t).
    Matrix affineInverse() const noexcept {
        using detail::Float4;
        const Float4 c0 = detail::loadFloat4(data());
        const Float4 c1 = detail::loadFloat4(data() + 4);
        const Float4 c2 = detail::loadFloat4(data() + 8);
        const Float4 cof0 = detail::cross(c1, c2);
        const Float4 cof1 = detail::cross(c2, c0);
        const Float4 cof2 = detail::cross(c0, c1);
        // Expansion along row 0: a00·C00 + a01·C01 + a02·C02.
        const float det = (c0[0] * cof0[0] + c1[0] * cof1[0]) + c2[0] * cof2[0];
        const float invDet = 1.0f / det;
        // Rows of R⁻¹, turned into its columns; lane 3 becomes the bottom row's 0.
        Float4 i0 = cof0 * invDet, i1 = cof1 * invDet, i2 = cof2 * invDet, zero = {};
        detail::transpose(i0, i1, i2, zero);
        const float* t = data() + 12;
        Float4 translation = -((i0 * t[0] + i1 * t[1]) + i2 * t[2]);
        translation[3] = 1.0f;
        Matrix result;
        detail::storeFloat4(result.data(), i0);
        detail::storeFloat4(result.data() + 4, i1);
        detail::storeFloat4(result.data() + 8, i2);
        detail::storeFloat4(result.data() + 12, translation);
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

}  // namespace ostrel
