#include <ostrel/image/canvas.h>

#include <ostrel/core/checked.h>
#include <ostrel/core/numeric.h>
#include <ostrel/image/shapes.h>
#include <ostrel/image/image.h>
#include <ostrel/math/bezier.h>
#include <ostrel/math/transformation.h>
#include <ostrel/math/utils.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <new>
#include <utility>

namespace ostrel {

namespace shapes {

void fillColor(SuperImage& img, const Color4f& c) {
    if (img.data().empty()) return;
    for (const int y : image::yRange(img)) {
        for (const int x : image::xRange(img)) img.setPixelColor(c, x, y);
    }
}

}  // namespace shapes

namespace {

// Squared distance from p to the segment a-b: to the nearer end point when p
// projects outside the segment, else to the line through it.
float segmentDistanceSquared(const Vector2f& p, const Vector2f& a, const Vector2f& b) noexcept {
    const Vector2f ab = b - a;
    const Vector2f ap = p - a;
    const float t = vector::dot(ap, ab) / vector::dot(ab, ab);
    if (t < 0.0f) return ap.lengthSquared();
    if (t > 1.0f) return (p - b).lengthSquared();
    return (ap - ab * t).lengthSquared();
}

// Whether the horizontal line through p crosses the edge prev-cur.
bool crossesScanline(const Vector2f& p, const Vector2f& prev, const Vector2f& cur) noexcept {
    return (prev.y > p.y) != (cur.y > p.y);
}

// Whether the crossing of that edge lies to the right of p.
bool crossingRightOf(const Vector2f& p, const Vector2f& prev, const Vector2f& cur) noexcept {
    return cur.x + (prev.x - cur.x) * (p.y - cur.y) / (prev.y - cur.y) > p.x;
}

// The pixels from one before the truncated low value to the truncated high
// value, clipped to [0, size); empty (first > last) when none is left.
std::pair<std::int64_t, std::int64_t> pixelSpan(float low, float high, std::int64_t size) noexcept {
    const std::int64_t first = std::int64_t(saturatingCast<std::int32_t>(low)) - 1;
    const std::int64_t last = saturatingCast<std::int32_t>(high);
    return {std::max<std::int64_t>(first, 0), std::min<std::int64_t>(last, size - 1)};
}

Color4f withAlpha(const Color4f& c, float alpha) noexcept {
    return {c.r, c.g, c.b, alpha};
}

}  // namespace

// The path as closed polygons: polygon k holds the points from starts[k] up to
// the next start (or the end).
struct Canvas::Flattened {
    Array<Vector2f> points;
    Array<std::uint32_t> starts;

    std::uint32_t end(std::uint32_t k) const noexcept {
        return k + 1 < starts.length() ? starts[k + 1] : points.length();
    }
};

Canvas::Canvas(SuperImage& target) : image_(&target) {
    if (target.data().empty()) return;
    std::size_t count;
    if (!checkedMul(std::size_t(target.width()), std::size_t(target.height()), count)) throw std::bad_alloc();
    coverage_ = memory::NewArray<float>(count);
    std::fill(coverage_.begin(), coverage_.end(), 0.0f);
    coverageWidth_ = target.width();
    coverageHeight_ = target.height();
}

Canvas::~Canvas() {
    memory::DeleteArray(coverage_);
}

void Canvas::blend(std::uint32_t x, std::uint32_t y, const Color4f& source) {
    // The coverage buffer exists only for images with pixel data, whose sizes fit in int.
    const int ix = int(x), iy = int(y);
    image_->setPixelColor(image_->pixelColor(ix, iy).alphaOver(source), ix, iy);
}

void Canvas::resetTransform() noexcept {
    transformation_ = Matrix3x3f::identity();
}

void Canvas::applyTransform(const Matrix3x3f& m) noexcept {
    transformation_ = transformation_ * m;
}

void Canvas::translate(float x, float y) noexcept {
    applyTransform(transformation::translationMatrix2D(Vector2f(x, y)));
}

void Canvas::rotate(float angle) noexcept {
    applyTransform(transformation::rotationMatrix2D(angle));
}

void Canvas::scale(float x, float y) noexcept {
    applyTransform(transformation::scaleMatrix2D(Vector2f(x, y)));
}

void Canvas::clear(const Color4f& c) {
    shapes::fillColor(*image_, c);
}

void Canvas::resetPen() noexcept {
    pen_ = Vector2f(0.0f, 0.0f);
}

void Canvas::clearPath() noexcept {
    path_.removeBack(path_.length());
}

void Canvas::moveTo(float x, float y) noexcept {
    pen_ = Vector2f(x, y);
}

void Canvas::lineTo(float x, float y) {
    const Vector2f p(x, y);
    addLineSegment(pen_, p);
    pen_ = p;
}

void Canvas::bezierCurveTo(const Vector2f& control1, const Vector2f& control2, const Vector2f& p) {
    addBezierSegment(pen_, control1, control2, p);
    pen_ = p;
}

void Canvas::addLineSegment(const Vector2f& a, const Vector2f& b) {
    ContourSegment s;
    s.p1 = a;
    s.p2 = b;
    s.kind = ContourSegment::line;
    path_.append(s);
}

void Canvas::addBezierSegment(const Vector2f& a, const Vector2f& b, const Vector2f& c, const Vector2f& d) {
    ContourSegment s;
    s.p1 = a;
    s.p2 = b;
    s.p3 = c;
    s.p4 = d;
    s.kind = ContourSegment::bezier;
    path_.append(s);
}

void Canvas::stroke() {
    std::fill(coverage_.begin(), coverage_.end(), 0.0f);
    drawPathCoverage();
    compositeCoverage(lineColor_);
}

void Canvas::fill() {
    fillPath(fillColor_);
}

void Canvas::flatten(Flattened& out) const {
    const Matrix3x3f& m = transformation_;
    bool started = false;
    Vector2f last;
    for (const ContourSegment& s : path_) {
        if (s.kind != ContourSegment::line && s.kind != ContourSegment::bezier) continue;
        const Vector2f first = transformation::transformPoint2D(s.p1, m);
        // A segment that does not start where the previous one ended opens a new contour.
        if (!started || !(first == last)) {
            out.starts.append(out.points.length());
            out.points.append(first);
            started = true;
        }
        if (s.kind == ContourSegment::line) {
            last = transformation::transformPoint2D(s.p2, m);
            out.points.append(last);
            continue;
        }
        const Vector2f b = transformation::transformPoint2D(s.p2, m);
        const Vector2f c = transformation::transformPoint2D(s.p3, m);
        const Vector2f d = transformation::transformPoint2D(s.p4, m);
        // t is summed in float: the last sample is the first t at or beyond 1.
        float t = 0.0f;
        do {
            t += bezierStep_;
            out.points.append(bezier::bezierPoint2D(first, b, c, d, t));
        } while (t < 1.0f);
        last = d;
    }
}

void Canvas::fillPath(const Color4f& color) {
    Flattened poly;
    flatten(poly);
    if (poly.points.length() == 0) return;

    // Pixels more than one unit outside every contour get no coverage from any
    // of them (distance ≥ 1, and an even number of crossings on each side). A NaN
    // coordinate takes no part in the box: it would otherwise replace the bounds
    // found so far (the comparisons fail), and the box must never hide a pixel
    // the per-pixel rule below covers.
    constexpr float infinity = std::numeric_limits<float>::infinity();
    Vector2f low(infinity, infinity), high(-infinity, -infinity);
    for (const Vector2f& p : poly.points) {
        if (p.x < low.x) low.x = p.x;
        if (p.x > high.x) high.x = p.x;
        if (p.y < low.y) low.y = p.y;
        if (p.y > high.y) high.y = p.y;
    }

    for (std::uint32_t y = 0; y < coverageHeight_; ++y) {
        for (std::uint32_t x = 0; x < coverageWidth_; ++x) {
            const Vector2f p{float(x), float(y)};
            if (p.x < low.x - 1.0f || p.x > high.x + 1.0f || p.y < low.y - 1.0f || p.y > high.y + 1.0f) {
                continue;
            }
            // Both combinations at once: which one applies depends on the
            // parity of the fully covered contours, known only at the end.
            std::uint32_t full = 0;
            float productOfRest = 1.0f;
            float accumulated = 0.0f;
            for (std::uint32_t k = 0; k < poly.starts.length(); ++k) {
                const std::uint32_t begin = poly.starts[k], end = poly.end(k);
                bool inside = false;
                float distanceSquared = std::numeric_limits<float>::max();
                Vector2f prev = poly.points[end - 1];
                for (std::uint32_t i = begin; i < end; ++i) {
                    const Vector2f& cur = poly.points[i];
                    if (crossesScanline(p, prev, cur)) {
                        if (crossingRightOf(p, prev, cur)) inside = !inside;
                        distanceSquared = utils::min(distanceSquared, segmentDistanceSquared(p, prev, cur));
                    }
                    prev = cur;
                }
                const float edge = 1.0f - std::clamp(std::sqrt(distanceSquared), 0.0f, 1.0f);
                const float coverage = utils::max(inside ? 1.0f : 0.0f, edge);
                if (coverage == 1.0f) {
                    ++full;
                } else {
                    productOfRest *= 1.0f - coverage;
                    accumulated += coverage * (1.0f - accumulated);
                }
            }
            const float alpha = ((full & 1) ? productOfRest : accumulated) * color.a;
            if (alpha > 0.0f) {
                blend(x, y, withAlpha(color, alpha));
            }
        }
    }
}

void Canvas::drawPathCoverage() {
    const Matrix3x3f& m = transformation_;
    for (const ContourSegment& s : path_) {
        const Vector2f a = transformation::transformPoint2D(s.p1, m);
        const Vector2f b = transformation::transformPoint2D(s.p2, m);
        if (s.kind == ContourSegment::line) {
            drawLineSegment(a, b);
        } else if (s.kind == ContourSegment::bezier) {
            drawBezierSegment(a, b, transformation::transformPoint2D(s.p3, m),
                              transformation::transformPoint2D(s.p4, m));
        }
    }
}

void Canvas::drawLineSegment(const Vector2f& a, const Vector2f& b) {
    const Vector2f d = (b - a).normalized();
    drawThickSegment(a, b, d, d);
}

void Canvas::drawBezierSegment(const Vector2f& a, const Vector2f& b, const Vector2f& c, const Vector2f& d) {
    Vector2f prev = a;
    Vector2f prevTangent = bezier::bezierTangent2D(a, b, c, d, 0.0f).normalized();
    float t = 0.0f;
    do {
        t += bezierStep_;
        const Vector2f point = bezier::bezierPoint2D(a, b, c, d, t);
        const Vector2f tangent = bezier::bezierTangent2D(a, b, c, d, t).normalized();
        drawThickSegment(prev, point, prevTangent, tangent);
        prev = point;
        prevTangent = tangent;
    } while (t < 1.0f);
}

void Canvas::drawThickSegment(const Vector2f& a, const Vector2f& b, const Vector2f& ta, const Vector2f& tb) {
    const float half = lineWidth_ * 0.5f;
    const Vector2f na = Vector2f(-ta.y, ta.x) * half;
    const Vector2f nb = Vector2f(-tb.y, tb.x) * half;
    const Vector2f quad[4] = {a - na, a + na, b + nb, b - nb};

    Vector2f low = quad[0], high = quad[0];
    for (const Vector2f& q : quad) {
        low = Vector2f(utils::min(low.x, q.x), utils::min(low.y, q.y));
        high = Vector2f(utils::max(high.x, q.x), utils::max(high.y, q.y));
    }
    // Only pixels of the buffer: a far-off or NaN quad costs nothing.
    const auto [x0, x1] = pixelSpan(low.x, high.x, coverageWidth_);
    const auto [y0, y1] = pixelSpan(low.y, high.y, coverageHeight_);

    const float n = float(subsamples_);
    const float weight = 1.0f / (n * n);
    for (std::int64_t y = y0; y <= y1; ++y) {
        for (std::int64_t x = x0; x <= x1; ++x) {
            std::uint32_t count = 0;
            for (std::uint32_t j = 0; j < subsamples_; ++j) {
                for (std::uint32_t i = 0; i < subsamples_; ++i) {
                    const Vector2f s{float(x) + float(i) / n, float(y) + float(j) / n};
                    bool inside = false;
                    Vector2f prev = quad[3];
                    for (const Vector2f& cur : quad) {
                        if (crossesScanline(s, prev, cur) && crossingRightOf(s, prev, cur)) inside = !inside;
                        prev = cur;
                    }
                    count += inside ? 1 : 0;
                }
            }
            float& value = coverageAt(x, y);
            value = utils::min(value + float(count) * weight, 1.0f);
        }
    }
}

void Canvas::compositeCoverage(const Color4f& color) {
    for (std::uint32_t y = 0; y < coverageHeight_; ++y) {
        for (std::uint32_t x = 0; x < coverageWidth_; ++x) {
            const float alpha = color.a * coverageAt(x, y);
            // Untouched pixels are left alone: compositing nothing over a
            // translucent 8-bit pixel would still round its value down.
            if (!(alpha > 0.0f)) continue;
            blend(x, y, withAlpha(color, alpha));
        }
    }
}

}  // namespace ostrel
