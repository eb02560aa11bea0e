// Matrix products, inverses and point transforms against glm, side by side.
// After the run, prints ours / glm per operation (below 1 means we are faster).

#include <ostrel/math/matrix.h>
#include <ostrel/math/quaternion.h>
#include <ostrel/math/transformation.h>

#include <benchmark/benchmark.h>

#include "ratio_report.h"

#include <glm/glm.hpp>
#include <glm/gtc/matrix_inverse.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// 1024 matrices per product or inverse pass, and 100 000 points per transform pass.
constexpr std::size_t matrixCount = 1024;
constexpr std::size_t pointCount = 100000;

using ostrel::Matrix4x4f;
using ostrel::Vector3f;

// Copies the 16 floats as they lie in memory, 64 bytes, without reordering.
glm::mat4 toGlm(const Matrix4x4f& m) {
    // Both are column-major.
    glm::mat4 g;
    std::memcpy(glm::value_ptr(g), m.data(), sizeof(float) * 16);
    return g;
}

// Translation · rotation · scale, the matrices entities carry.
std::vector<Matrix4x4f> affineMatrices() {
    // The fixed seed makes every call return the same 1024 matrices, so the ostrel and glm
    // benchmarks work on identical inputs.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::vector<Matrix4x4f> result;
    for (std::size_t i = 0; i < matrixCount; ++i) {
        // Adding 2 to z keeps it in [1, 3], so the axis is never zero-length before it is
        // normalised.
        const Vector3f axis = Vector3f(u(random), u(random), u(random) + 2.0f).normalized();
        // Each scale component is 1.5 + u, in [0.5, 2.5], never zero, so every matrix has an
        // inverse.
        result.push_back(
            ostrel::transformation::translationMatrix(Vector3f(u(random), u(random), u(random)) * 10.0f) *
            ostrel::quaternion::rotationQuaternion(axis, u(random) * 3.0f).toMatrix4x4() *
            ostrel::transformation::scaleMatrix(
                Vector3f(1.5f + u(random), 1.5f + u(random), 1.5f + u(random))));
    }
    return result;
}

// Projection · view: not affine, so the general inverse runs.
std::vector<Matrix4x4f> generalMatrices() {
    std::vector<Matrix4x4f> affine = affineMatrices();
    std::vector<Matrix4x4f> result;
    for (std::size_t i = 0; i < matrixCount; ++i) {
        // The field of view cycles through 40..89 as i runs, with a fixed aspect ratio and
        // near/far planes.
        const float fov = 40.0f + static_cast<float>(i % 50);
        // affine[i] is the same matrix affineMatrices gives elsewhere, since it reuses seed 7.
        result.push_back(ostrel::transformation::perspectiveMatrix(fov, 1.6f, 0.1f, 500.0f) * affine[i]);
    }
    return result;
}

std::vector<glm::mat4> toGlm(const std::vector<Matrix4x4f>& ms) {
    std::vector<glm::mat4> result;
    for (const Matrix4x4f& m : ms) result.push_back(toGlm(m));
    return result;
}

// Seed 11 gives the same 100 000 points, each coordinate in [-100, 100], to both transform
// benchmarks.
std::vector<Vector3f> points() {
    std::mt19937 random(11);
    std::uniform_real_distribution<float> u(-100.0f, 100.0f);
    std::vector<Vector3f> result;
    for (std::size_t i = 0; i < pointCount; ++i) result.emplace_back(u(random), u(random), u(random));
    return result;
}

void Product_ostrel(benchmark::State& state) {
    // Each product is a general matrix times an affine one. Output storage is allocated before
    // timing and overwritten on every pass.
    const std::vector<Matrix4x4f> a = affineMatrices(), b = generalMatrices();
    std::vector<Matrix4x4f> out(matrixCount);
    for (auto _ : state) {
        for (std::size_t i = 0; i < matrixCount; ++i) out[i] = b[i] * a[i];
        // DoNotOptimize and ClobberMemory make the stored results count as used, so the products
        // are not discarded.
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * matrixCount);
}

void Product_glm(benchmark::State& state) {
    // glm's operands are converted copies of the same two matrix sets, so both libraries compute
    // the same products.
    const std::vector<glm::mat4> a = toGlm(affineMatrices()), b = toGlm(generalMatrices());
    std::vector<glm::mat4> out(matrixCount);
    for (auto _ : state) {
        for (std::size_t i = 0; i < matrixCount; ++i) out[i] = b[i] * a[i];
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * matrixCount);
}

// Shared loop for all four inverse benchmarks. invert is any callable from matrix to matrix, and
// the output vector is allocated once, outside timing.
template <class Matrix, class Invert>
void invertAll(benchmark::State& state, const std::vector<Matrix>& in, Invert invert) {
    std::vector<Matrix> out(in.size());
    for (auto _ : state) {
        for (std::size_t i = 0; i < in.size(); ++i) out[i] = invert(in[i]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * in.size());
}

void AffineInverse_ostrel(benchmark::State& state) {
    // The same inverse member is called for the affine and the general sets. glm gets its
    // affine-only inverse here and its general inverse below.
    invertAll(state, affineMatrices(), [](const Matrix4x4f& m) { return m.inverse(); });
}

void AffineInverse_glm(benchmark::State& state) {
    invertAll(state, toGlm(affineMatrices()), [](const glm::mat4& m) { return glm::affineInverse(m); });
}

void GeneralInverse_ostrel(benchmark::State& state) {
    invertAll(state, generalMatrices(), [](const Matrix4x4f& m) { return m.inverse(); });
}

void GeneralInverse_glm(benchmark::State& state) {
    invertAll(state, toGlm(generalMatrices()), [](const glm::mat4& m) { return glm::inverse(m); });
}

void TransformPoints_ostrel(benchmark::State& state) {
    // The first affine matrix, a translation·rotation·scale product, transforms all 100 000
    // points.
    const Matrix4x4f m = affineMatrices()[0];
    const std::vector<Vector3f> in = points();
    std::vector<Vector3f> out(pointCount);
    for (auto _ : state) {
        for (std::size_t i = 0; i < pointCount; ++i) out[i] = m.transformPoint(in[i]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * pointCount);
}

void TransformPoints_glm(benchmark::State& state) {
    const glm::mat4 m = toGlm(affineMatrices()[0]);
    std::vector<glm::vec3> in;
    // Points are copied into glm vectors before timing, so both sides transform identical
    // coordinates.
    for (const Vector3f& p : points()) in.emplace_back(p.x, p.y, p.z);
    std::vector<glm::vec3> out(pointCount);
    for (auto _ : state) {
        // The point is extended with w = 1, multiplied, and truncated back to three components
        // without dividing by w. This matrix's last row is 0, 0, 0, 1, so w stays 1.
        for (std::size_t i = 0; i < pointCount; ++i) out[i] = glm::vec3(m * glm::vec4(in[i], 1.0f));
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * pointCount);
}

BENCHMARK(Product_ostrel)->Name("Product/ostrel");
BENCHMARK(Product_glm)->Name("Product/glm");
BENCHMARK(AffineInverse_ostrel)->Name("AffineInverse/ostrel");
BENCHMARK(AffineInverse_glm)->Name("AffineInverse/glm");
BENCHMARK(GeneralInverse_ostrel)->Name("GeneralInverse/ostrel");
BENCHMARK(GeneralInverse_glm)->Name("GeneralInverse/glm");
BENCHMARK(TransformPoints_ostrel)->Name("TransformPoints/ostrel");
BENCHMARK(TransformPoints_glm)->Name("TransformPoints/glm");

}  // namespace

// Every benchmark here is registered by the BENCHMARK macros above, so main only starts the run.
int main(int argc, char** argv) {
    return ostrel::bench::runWithRatios(argc, argv);
}
