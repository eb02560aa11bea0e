// Canvas: draws 2-D vector paths (straight lines and cubic Bezier curves) onto
// an image. Closed paths are filled with anti-aliased edges (even-odd rule
// between contours); paths are stroked with a line width, sampled on a grid of
// subsamples per pixel. Points go through an affine 2-D transformation and
// colours are composited over the image with non-premultiplied alpha.
//
// Pixel (x, y) is sampled at its corner (x, y), not at its centre. Filling and
// stroking visit every pixel of the image, so their cost grows with the image
// size times the path length. An image without pixel data is left alone.
#pragma once

#include <ostrel/container/array.h>
#include <ostrel/image/color.h>
#include <ostrel/math/matrix.h>
#include <ostrel/math/vector.h>

#include <cstdint>
#include <limits>
#include <span>

namespace ostrel {

class SuperImage;

struct ContourSegment {
    enum Kind : std::int32_t { line = 0, bezier = 1 };

    // A line runs from p1 to p2; a Bezier curve from p1 to p4 with the control
    // points p2 and p3.
    Vector2f p1, p2, p3, p4;
    float unused = std::numeric_limits<float>::quiet_NaN();
    std::int32_t kind = line;
};

class Canvas {
public:
    // Draws onto `target`, which must outlive the canvas. Starts with the
    // identity transformation, the pen at (0, 0), line width 1, a black
    // opaque line colour and a white opaque fill colour.
    explicit Canvas(SuperImage& target);
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;
    virtual ~Canvas();

    virtual SuperImage& image() const noexcept { return *image_; }
    virtual Color4f setFillColor(const Color4f& c) noexcept { return fillColor_ = c; }
    virtual Color4f fillColor() const noexcept { return fillColor_; }
    virtual Color4f setLineColor(const Color4f& c) noexcept { return lineColor_ = c; }
    virtual Color4f lineColor() const noexcept { return lineColor_; }
    virtual void setLineWidth(float w) noexcept { lineWidth_ = w; }
    virtual float lineWidth() const noexcept { return lineWidth_; }

    virtual void resetTransform() noexcept;
    // transformation = transformation · m: the matrix applied last acts first
    // on a point.
    virtual void applyTransform(const Matrix3x3f& m) noexcept;
    virtual void translate(float x, float y) noexcept;
    // Radians; like transformation::rotationMatrix2D, turns by -angle.
    virtual void rotate(float angle) noexcept;
    virtual void scale(float x, float y) noexcept;

    // Every pixel of the image set to c.
    virtual void clear(const Color4f& c);

    virtual void resetPen() noexcept;
    virtual void clearPath() noexcept;
    virtual void moveTo(float x, float y) noexcept;
    virtual void lineTo(float x, float y);
    virtual void bezierCurveTo(const Vector2f& control1, const Vector2f& control2, const Vector2f& p);

    // Draws the path's outline in the line colour.
    virtual void stroke();
    // Fills the path, closing every contour, in the fill colour.
    virtual void fill();

    // Points are stored untransformed; the transformation at drawing time applies.
    virtual void addLineSegment(const Vector2f& a, const Vector2f& b);
    virtual void addBezierSegment(const Vector2f& a, const Vector2f& b, const Vector2f& c, const Vector2f& d);

    virtual void fillPath(const Color4f& color);
    // Adds the path's outline, transformed, to the coverage buffer.
    virtual void drawPathCoverage();
    // The quad of half the line width on each side of a → b, whose sides at a
    // and b are normal to the unit tangents ta and tb.
    virtual void drawThickSegment(const Vector2f& a, const Vector2f& b, const Vector2f& ta,
                                  const Vector2f& tb);
    virtual void drawLineSegment(const Vector2f& a, const Vector2f& b);
    virtual void drawBezierSegment(const Vector2f& a, const Vector2f& b, const Vector2f& c,
                                   const Vector2f& d);
    // Composites `color`, its alpha scaled by the coverage, over the image.
    virtual void compositeCoverage(const Color4f& color);

    const Matrix3x3f& transformation() const noexcept { return transformation_; }
    const Vector2f& pen() const noexcept { return pen_; }
    std::uint32_t pathLength() const noexcept { return path_.length(); }
    const ContourSegment& segment(std::uint32_t i) const noexcept { return path_[i]; }

private:
    struct Flattened;
    void flatten(Flattened& out) const;

    // The source composited over pixel (x, y) of the image.
    void blend(std::uint32_t x, std::uint32_t y, const Color4f& source);
    float& coverageAt(std::int64_t x, std::int64_t y) noexcept {
        return coverage_[std::size_t(y) * coverageWidth_ + std::size_t(x)];
    }

    SuperImage* image_;
    // Stroke coverage per pixel of the image, 0 … 1, kept in float so that the
    // sixteenths of the subsample grid add up exactly.
    std::span<float> coverage_;
    std::uint32_t coverageWidth_ = 0;
    std::uint32_t coverageHeight_ = 0;
    Matrix3x3f transformation_ = Matrix3x3f::identity();
    Color4f lineColor_{0.0f, 0.0f, 0.0f, 1.0f};
    Color4f fillColor_{1.0f, 1.0f, 1.0f, 1.0f};
    float lineWidth_ = 1.0f;
    Array<ContourSegment> path_;
    Vector2f pen_{0.0f, 0.0f};
    float bezierStep_ = 0.025f;
    std::uint32_t subsamples_ = 4;
};

}  // namespace ostrel
