// Fixed-size vectors: Vector2f, Vector3f, Vector4f and the integer pixel Color4.
//
// Plain value records with the elements x, y, z, w stored contiguously and no
// header, so arrays of them go to OpenGL as they are. Float elements start as
// NaN, integer ones as 0. Equality compares bit patterns (+0 and -0 differ, a
// NaN equals an identical NaN). Arithmetic is written element by element in a
// fixed order: results are reproducible to the bit.
#pragma once

#include <ostrel/core/numeric.h>

#include <cmath>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iosfwd>
#include <limits>
#include <type_traits>
#include <utility>

namespace ostrel {

namespace detail {

template <class T>
constexpr T defaultElement() noexcept {
    if constexpr (std::is_floating_point_v<T>) {
        return std::numeric_limits<T>::quiet_NaN();
    } else {
        return T(0);
    }
}

// Named fields per size. Indexing goes through a table of member pointers,
// which is well defined (no union punning, no arithmetic across members).
template <class T, std::size_t N>
struct VectorFields;

template <class T>
struct VectorFields<T, 2> {
    T x = defaultElement<T>();
    T y = defaultElement<T>();
    static constexpr T VectorFields::*members[2] = {&VectorFields::x, &VectorFields::y};
};

template <class T>
struct VectorFields<T, 3> {
    T x = defaultElement<T>();
    T y = defaultElement<T>();
    T z = defaultElement<T>();
    static constexpr T VectorFields::*members[3] = {&VectorFields::x, &VectorFields::y, &VectorFields::z};
};

template <class T>
struct VectorFields<T, 4> {
    T x = defaultElement<T>();
    T y = defaultElement<T>();
    T z = defaultElement<T>();
    T w = defaultElement<T>();
    static constexpr T VectorFields::*members[4] = {&VectorFields::x, &VectorFields::y, &VectorFields::z,
                                                    &VectorFields::w};
};

// One constructor argument converted to the element type: signed integers as
// signed, unsigned exactly, doubles rounded to float; a float given to an
// integer vector saturates instead of invoking undefined behaviour.
template <class T, class A>
constexpr T convertElement(A value) noexcept {
    if constexpr (std::is_integral_v<T> && std::is_floating_point_v<A>) {
        return saturatingCast<T>(value);
    } else {
        return static_cast<T>(value);
    }
}

}  // namespace detail

template <class T, std::size_t N>
struct Vector : detail::VectorFields<T, N> {
    using Element = T;
    static constexpr std::size_t size = N;

    constexpr Vector() noexcept = default;

    // One value per element; when fewer than N are given, the remaining
    // elements repeat the last one (Color4(10, 20, 30) is (10, 20, 30, 30)).
    template <class... A>
    requires(sizeof...(A) >= 1 && sizeof...(A) <= N &&
             (std::is_arithmetic_v<A> && ...)) constexpr explicit(sizeof...(A) == 1)
        Vector(A... values) noexcept {
        const T converted[] = {detail::convertElement<T>(values)...};
        for (std::size_t i = 0; i < N; ++i) {
            (*this)[i] = converted[i < sizeof...(A) ? i : sizeof...(A) - 1];
        }
    }

    constexpr T& operator[](std::size_t i) noexcept { return this->*(Fields::members[i]); }
    constexpr const T& operator[](std::size_t i) const noexcept { return this->*(Fields::members[i]); }

    // Contiguous elements for uploads (the record is exactly N elements wide).
    T* data() noexcept { return &this->x; }
    const T* data() const noexcept { return &this->x; }

    // Colour-like reading of a four-element vector.
    constexpr T& r() noexcept requires(N == 4) { return this->x; }
    constexpr T& g() noexcept requires(N == 4) { return this->y; }
    constexpr T& b() noexcept requires(N == 4) { return this->z; }
    constexpr T& a() noexcept requires(N == 4) { return this->w; }
    constexpr const T& r() const noexcept requires(N == 4) { return this->x; }
    constexpr const T& g() const noexcept requires(N == 4) { return this->y; }
    constexpr const T& b() const noexcept requires(N == 4) { return this->z; }
    constexpr const T& a() const noexcept requires(N == 4) { return this->w; }

    // The elements in the order z, y, x, w (blue/red exchange).
    constexpr Vector zyxw() const noexcept requires(N == 4) {
        return Vector(this->z, this->y, this->x, this->w);
    }

    constexpr T lengthSquared() const noexcept requires std::floating_point<T> {
        T sum = this->x * this->x;
        for (std::size_t i = 1; i < N; ++i) {
            sum = sum + (*this)[i] * (*this)[i];
        }
        return sum;
    }

    T length() const noexcept requires std::floating_point<T> { return std::sqrt(lengthSquared()); }

    // Multiplied by 1/length when length² > 0; a zero vector or one with a NaN
    // length comes back unchanged, never divided.
    Vector normalized() const noexcept requires std::floating_point<T> {
        const T lengthSq = lengthSquared();
        if (!(lengthSq > T(0))) {
            return *this;
        }
        return *this * (T(1) / std::sqrt(lengthSq));
    }

    void normalize() noexcept requires std::floating_point<T> { *this = normalized(); }

    friend bool operator==(const Vector& a, const Vector& b) noexcept {
        return std::memcmp(a.data(), b.data(), sizeof(T) * N) == 0;
    }

private:
    using Fields = detail::VectorFields<T, N>;
};

using Vector2f = Vector<float, 2>;
using Vector3f = Vector<float, 3>;
using Vector4f = Vector<float, 4>;
using Color4 = Vector<std::uint16_t, 4>;

static_assert(sizeof(Vector2f) == 8 && sizeof(Vector3f) == 12 && sizeof(Vector4f) == 16);
static_assert(sizeof(Color4) == 8);
static_assert(std::is_standard_layout_v<Vector4f> && std::is_trivially_copyable_v<Vector4f>);

namespace detail {

// Vector(f(0), f(1), …, f(N - 1)) with compile-time indices, so every element
// access resolves to a fixed field and the compiler can vectorise loops over
// arrays of vectors.
template <class T, std::size_t N, class F, std::size_t... I>
constexpr Vector<T, N> generate(F f, std::index_sequence<I...>) noexcept {
    return Vector<T, N>(f(std::integral_constant<std::size_t, I>{})...);
}

template <class T, std::size_t N, class F>
constexpr Vector<T, N> generate(F f) noexcept {
    return generate<T, N>(f, std::make_index_sequence<N>{});
}

}  // namespace detail

// Element-wise arithmetic of float vectors.

template <std::floating_point T, std::size_t N>
constexpr Vector<T, N> operator+(const Vector<T, N>& a, const Vector<T, N>& b) noexcept {
    return detail::generate<T, N>([&](auto i) { return a[i] + b[i]; });
}

template <std::floating_point T, std::size_t N>
constexpr Vector<T, N> operator-(const Vector<T, N>& a, const Vector<T, N>& b) noexcept {
    return detail::generate<T, N>([&](auto i) { return a[i] - b[i]; });
}

// Flips the sign bit of every element: -(0) is -0.
template <std::floating_point T, std::size_t N>
constexpr Vector<T, N> operator-(const Vector<T, N>& a) noexcept {
    return detail::generate<T, N>([&](auto i) { return -a[i]; });
}

template <std::floating_point T, std::size_t N>
constexpr Vector<T, N> operator*(const Vector<T, N>& a, std::type_identity_t<T> s) noexcept {
    return detail::generate<T, N>([&](auto i) { return a[i] * s; });
}

template <std::floating_point T, std::size_t N>
constexpr Vector<T, N> operator/(const Vector<T, N>& a, std::type_identity_t<T> s) noexcept {
    return detail::generate<T, N>([&](auto i) { return a[i] / s; });
}

template <std::floating_point T>
constexpr Vector<T, 3> operator*(const Vector<T, 3>& a, const Vector<T, 3>& b) noexcept {
    return Vector<T, 3>(a.x * b.x, a.y * b.y, a.z * b.z);
}

template <std::floating_point T>
constexpr Vector<T, 3> operator/(const Vector<T, 3>& a, const Vector<T, 3>& b) noexcept {
    return Vector<T, 3>(a.x / b.x, a.y / b.y, a.z / b.z);
}

template <std::floating_point T>
constexpr Vector<T, 3> operator-(const Vector<T, 3>& a, std::type_identity_t<T> s) noexcept {
    return Vector<T, 3>(a.x - s, a.y - s, a.z - s);
}

template <std::floating_point T, std::size_t N>
constexpr Vector<T, N>& operator+=(Vector<T, N>& a, const Vector<T, N>& b) noexcept {
    a = a + b;
    return a;
}

template <std::floating_point T, std::size_t N>
constexpr Vector<T, N>& operator-=(Vector<T, N>& a, const Vector<T, N>& b) noexcept {
    a = a - b;
    return a;
}

// Text form: the elements as a bracketed, comma-separated list, "[1, 2.5, nan, -0]".
template <class T, std::size_t N>
std::ostream& operator<<(std::ostream& out, const Vector<T, N>& v);

extern template std::ostream& operator<<(std::ostream&, const Vector2f&);
extern template std::ostream& operator<<(std::ostream&, const Vector3f&);
extern template std::ostream& operator<<(std::ostream&, const Vector4f&);
extern template std::ostream& operator<<(std::ostream&, const Color4&);

namespace vector {

template <std::floating_point T, std::size_t N>
constexpr T dot(const Vector<T, N>& a, const Vector<T, N>& b) noexcept {
    T sum = a[0] * b[0];
    for (std::size_t i = 1; i < N; ++i) {
        sum = sum + a[i] * b[i];
    }
    return sum;
}

template <std::floating_point T>
constexpr Vector<T, 3> cross(const Vector<T, 3>& a, const Vector<T, 3>& b) noexcept {
    return Vector<T, 3>(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

template <std::floating_point T, std::size_t N>
T distance(const Vector<T, N>& a, const Vector<T, N>& b) noexcept {
    return (a - b).length();
}

// Unit normal of the triangle (a, b, c), counter-clockwise front; a degenerate
// triangle gives the zero vector.
template <std::floating_point T>
Vector<T, 3> triangleNormal(const Vector<T, 3>& a, const Vector<T, 3>& b, const Vector<T, 3>& c) noexcept {
    return cross(b - a, c - a).normalized();
}

}  // namespace vector

}  // namespace ostrel

// Combines the elements' hashes; consistent with the bitwise equality.
template <class T, std::size_t N>
struct std::hash<ostrel::Vector<T, N>> {
    std::size_t operator()(const ostrel::Vector<T, N>& v) const noexcept {
        std::size_t seed = 0;
        for (std::size_t i = 0; i < N; ++i) {
            seed ^= std::hash<T>{}(v[i]) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
        }
        return seed;
    }
};
