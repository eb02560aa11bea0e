#include <ostrel/image/canvas.h>
#include <ostrel/image/image.h>
#include <ostrel/image/shapes.h>
#include <ostrel/math/bezier.h>
#include <ostrel/math/transformation.h>
#include <ostrel/math/utils.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

using namespace ostrel;
using Rgba8 = Image<IntegerPixelFormat::RGBA8>;

const Color4f black(0, 0, 0, 1), white(1, 1, 1, 1);

// Expects every pixel's red channel to be expected(x, y), the other colour
// channels alike and alpha 255 (the images here start opaque).
void expectGrey(Rgba8& img, const std::function<int(int, int)>& expected) {
    for (const int y : image::yRange(img)) {
        for (const int x : image::xRange(img)) {
            const int v = expected(x, y);
            EXPECT_EQ(img.getPixel(x, y), Color4(v, v, v, 255)) << "pixel " << x << ", " << y;
        }
    }
}

void rectangle(Canvas& canvas, float x0, float y0, float x1, float y1) {
    canvas.moveTo(x0, y0);
    canvas.lineTo(x1, y0);
    canvas.lineTo(x1, y1);
    canvas.lineTo(x0, y1);
}

std::vector<std::uint8_t> bytes(Rgba8& img) {
    return {img.data().begin(), img.data().end()};
}

// Pixels are sampled at their top-left corner, and only edges that cross a
// pixel's row count, so a square with integer corners covers the columns up to
// and including its right edge (distance 0) but not the row of its bottom
// edge. Half a pixel from a crossing edge gives coverage 0.5.
TEST(Canvas, FillsSquares) {
    struct Case {
        const char* name;
        float x0, y0, x1, y1;
        std::function<int(int, int)> expected;
    };
    const Case cases[] = {
        {"integer corners", 2, 2, 6, 6,
         [](int x, int y) { return x >= 2 && x <= 6 && y >= 2 && y <= 5 ? 255 : 0; }},
        {"half-pixel corners", 2.5f, 2.5f, 6.5f, 6.5f,
         [](int x, int y) {
             if (y < 3 || y > 6 || x < 2 || x > 7) return 0;
             return x == 2 || x == 7 ? 127 : 255;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rgba8 img(10, 10);
        Canvas canvas(img);
        canvas.clear(black);
        rectangle(canvas, c.x0, c.y0, c.x1, c.y1);
        canvas.fill();
        expectGrey(img, c.expected);
    }
}

// Contours drawn the same way round still follow the even-odd rule, with
// anti-aliased edges on the outer and the inner contour.
TEST(Canvas, NestedContoursLeaveAHole) {
    for (bool reversedInner : {false, true}) {
        Rgba8 img(10, 10);
        Canvas canvas(img);
        canvas.clear(black);
        rectangle(canvas, 0.5f, 0.5f, 9.5f, 9.5f);
        if (reversedInner) {
            rectangle(canvas, 6.5f, 6.5f, 3.5f, 3.5f);
        } else {
            rectangle(canvas, 3.5f, 3.5f, 6.5f, 6.5f);
        }
        canvas.fill();
        const int row5[10] = {127, 255, 255, 127, 0, 0, 0, 127, 255, 255};
        for (int x = 0; x < 10; ++x)
            EXPECT_EQ(img.getPixel(x, 5).x, row5[x]) << x << " reversed " << reversedInner;
        // Rows above the inner contour are filled across.
        EXPECT_EQ(img.getPixel(5, 2), Color4(255, 255, 255, 255));
    }
}

TEST(Canvas, TransformationAppliesLastMatrixFirst) {
    Rgba8 img(4, 4);
    Canvas canvas(img);
    canvas.translate(10, 0);
    canvas.rotate(float(utils::pi / 2));
    const Vector2f p = transformation::transformPoint2D(Vector2f(1, 0), canvas.transformation());
    EXPECT_NEAR(p.x, 10.0f, 1e-6f);
    EXPECT_NEAR(p.y, -1.0f, 1e-6f);
    canvas.resetTransform();
    EXPECT_EQ(canvas.transformation()[6], 0.0f);

    // A scaled path fills as the path drawn at the larger size.
    Rgba8 scaled(12, 12), direct(12, 12);
    Canvas a(scaled), b(direct);
    a.clear(black);
    b.clear(black);
    a.scale(2, 2);
    rectangle(a, 1.25f, 1, 3, 4.25f);
    rectangle(b, 2.5f, 2, 6, 8.5f);
    a.fill();
    b.fill();
    EXPECT_EQ(bytes(scaled), bytes(direct));
}

TEST(Canvas, PathRecordsUntransformedPoints) {
    Rgba8 img(4, 4);
    Canvas canvas(img);
    canvas.translate(5, 5);
    canvas.moveTo(1, 2);
    canvas.lineTo(3, 4);
    canvas.bezierCurveTo(Vector2f(5, 6), Vector2f(7, 8), Vector2f(9, 10));
    EXPECT_EQ(canvas.pen(), Vector2f(9, 10));
    ASSERT_EQ(canvas.pathLength(), 2u);
    EXPECT_EQ(canvas.segment(0).kind, ContourSegment::line);
    EXPECT_EQ(canvas.segment(0).p1, Vector2f(1, 2));
    EXPECT_EQ(canvas.segment(0).p2, Vector2f(3, 4));
    EXPECT_EQ(canvas.segment(1).kind, ContourSegment::bezier);
    EXPECT_EQ(canvas.segment(1).p1, Vector2f(3, 4));
    EXPECT_EQ(canvas.segment(1).p4, Vector2f(9, 10));
    canvas.clearPath();
    canvas.resetPen();
    EXPECT_EQ(canvas.pathLength(), 0u);
    EXPECT_EQ(canvas.pen(), Vector2f(0, 0));
}

TEST(Canvas, StrokeCoversTheLineQuad) {
    struct Case {
        float width;
        int value;  // of the rows 4 and 5, columns 1 to 8
    };
    // Width 2 covers both rows fully; width 1 covers half of each.
    for (const Case c : {Case{2, 0}, Case{1, 127}}) {
        Rgba8 img(12, 10);
        Canvas canvas(img);
        canvas.clear(white);
        canvas.setLineWidth(c.width);
        canvas.moveTo(1, 5);
        canvas.lineTo(9, 5);
        canvas.stroke();
        expectGrey(img, [&](int x, int y) { return x >= 1 && x <= 8 && (y == 4 || y == 5) ? c.value : 255; });
    }
}

TEST(Canvas, StrokeCoverageSaturatesAndStartsCleared) {
    Rgba8 img(12, 12);
    Canvas canvas(img);
    canvas.clear(white);
    canvas.setLineWidth(2);
    canvas.setLineColor(Color4f(0, 0, 0, 0.5f));
    // There and back again: the pixels are covered twice but count once.
    canvas.moveTo(1, 5);
    canvas.lineTo(9, 5);
    canvas.lineTo(1, 5);
    canvas.stroke();
    EXPECT_EQ(img.getPixel(4, 4).x, 127);

    // A second stroke of another path leaves the first one's pixels alone.
    canvas.clearPath();
    canvas.moveTo(1, 9);
    canvas.lineTo(9, 9);
    canvas.stroke();
    EXPECT_EQ(img.getPixel(4, 4).x, 127);
    EXPECT_EQ(img.getPixel(4, 8).x, 127);
    EXPECT_EQ(img.getPixel(4, 1).x, 255);
}

// Compositing nothing over a translucent 8-bit pixel would round it down
// (86 at alpha 3 becomes 85), so pixels that get no colour are not rewritten.
TEST(Canvas, InvisibleDrawingChangesNoPixel) {
    Rgba8 img(12, 12);
    Canvas canvas(img);
    canvas.clear(Color4f::fromColor4(Color4(86, 86, 86, 3), 8));
    img.setPixel(Color4(0, 0, 0, 0), 0, 0);
    const std::vector<std::uint8_t> before = bytes(img);

    rectangle(canvas, 1, 1, 8, 8);
    canvas.setFillColor(Color4f(1, 0, 0, 0));
    canvas.fill();
    canvas.setLineColor(Color4f(1, 0, 0, 0));
    canvas.stroke();
    EXPECT_EQ(bytes(img), before);

    // A visible stroke changes its own pixels only.
    canvas.clearPath();
    canvas.setLineColor(black);
    canvas.setLineWidth(2);
    canvas.moveTo(1, 5);
    canvas.lineTo(9, 5);
    canvas.stroke();
    EXPECT_EQ(img.getPixel(4, 4), Color4(0, 0, 0, 255));
    for (const auto& [x, y] : {std::pair{4, 3}, std::pair{10, 5}, std::pair{4, 6}, std::pair{11, 11}}) {
        EXPECT_EQ(img.getPixel(x, y), Color4(86, 86, 86, 3)) << x << ", " << y;
    }
    EXPECT_EQ(img.getPixel(0, 0), Color4(0, 0, 0, 0));
}

// Records the thick segments that stroking asks for.
class RecordingCanvas : public Canvas {
public:
    using Canvas::Canvas;
    struct Call {
        Vector2f a, b, ta, tb;
    };
    void drawThickSegment(const Vector2f& a, const Vector2f& b, const Vector2f& ta,
                          const Vector2f& tb) override {
        calls.push_back({a, b, ta, tb});
        Canvas::drawThickSegment(a, b, ta, tb);
    }
    std::vector<Call> calls;
};

TEST(Canvas, StrokeSegmentsFollowThePath) {
    Rgba8 img(16, 16);
    RecordingCanvas canvas(img);
    canvas.translate(1, 0);
    canvas.moveTo(0, 0);
    canvas.lineTo(0, 4);
    const Vector2f c1(0, 10), c2(10, 10), end(10, 0);
    canvas.bezierCurveTo(c1, c2, end);
    canvas.stroke();

    // The line, transformed, with its direction as both tangents.
    ASSERT_EQ(canvas.calls.size(), 42u);
    EXPECT_EQ(canvas.calls[0].a, Vector2f(1, 0));
    EXPECT_EQ(canvas.calls[0].b, Vector2f(1, 4));
    EXPECT_EQ(canvas.calls[0].ta, Vector2f(0, 1));
    EXPECT_EQ(canvas.calls[0].tb, Vector2f(0, 1));

    // The curve in 41 pieces: t summed in float is still below 1 after 40
    // steps of 0.025, so the last piece ends slightly beyond the end point.
    const Vector2f a(1, 4), b(1, 10), c(11, 10), d(11, 0);
    EXPECT_EQ(canvas.calls[1].a, a);
    EXPECT_EQ(canvas.calls[1].ta, bezier::bezierTangent2D(a, b, c, d, 0).normalized());
    for (std::size_t i = 2; i < canvas.calls.size(); ++i) {
        EXPECT_EQ(canvas.calls[i].a, canvas.calls[i - 1].b);
        EXPECT_EQ(canvas.calls[i].ta, canvas.calls[i - 1].tb);
    }
    const Vector2f last = canvas.calls.back().b;
    EXPECT_LT(last.y, 0.0f);
    EXPECT_NEAR(last.y, bezier::bezierPoint2D(a, b, c, d, 1.025f).y, 1e-3f);
}

// A stroke far outside the image, or through NaN, touches nothing and ends.
TEST(Canvas, FarOffAndNaNPathsAreHarmless) {
    Rgba8 img(8, 8);
    Canvas canvas(img);
    canvas.clear(white);
    const std::vector<std::uint8_t> before = bytes(img);
    canvas.setLineWidth(4);
    canvas.moveTo(-1e30f, 3);
    canvas.lineTo(1e30f, 3e20f);
    canvas.moveTo(std::numeric_limits<float>::quiet_NaN(), 0);
    canvas.lineTo(2, 2);
    canvas.moveTo(1e9f, 1e9f);
    canvas.lineTo(1e9f + 4096, 1e9f);
    canvas.setFillColor(Color4f(1, 0, 0, 1));
    canvas.stroke();
    canvas.fill();
    EXPECT_EQ(bytes(img), before);
}

// A contour with a NaN point covers nothing, and must not hide the others: the
// fill equals that of the valid contours alone, wherever the NaN point sits.
TEST(Canvas, ANaNPointLeavesTheOtherContoursFilled) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    auto fillWith = [](const std::function<void(Canvas&)>& draw) {
        Rgba8 img(10, 10);
        Canvas canvas(img);
        canvas.clear(black);
        draw(canvas);
        canvas.fill();
        return bytes(img);
    };
    const std::vector<std::uint8_t> square =
        fillWith([](Canvas& c) { rectangle(c, 2.5f, 2.5f, 6.5f, 6.5f); });
    // The other contour lies above the image, so no edge of it crosses a row of
    // pixels and it adds no coverage; its NaN point comes after the square's
    // points, or first of all.
    const struct {
        const char* name;
        std::function<void(Canvas&)> draw;
    } cases[] = {
        {"NaN x after the square",
         [&](Canvas& c) {
             rectangle(c, 2.5f, 2.5f, 6.5f, 6.5f);
             c.moveTo(nan, -5);
             c.lineTo(100, -5);
             c.lineTo(101, -6);
         }},
        {"NaN y after the square",
         [&](Canvas& c) {
             rectangle(c, 2.5f, 2.5f, 6.5f, 6.5f);
             c.moveTo(5, nan);
             c.lineTo(5, -5);
             c.lineTo(6, -6);
         }},
        {"NaN point first",
         [&](Canvas& c) {
             c.moveTo(nan, nan);
             c.lineTo(100, -5);
             c.lineTo(101, -6);
             rectangle(c, 2.5f, 2.5f, 6.5f, 6.5f);
         }},
    };
    // The red channel row by row, for a readable difference.
    auto rows = [](const std::vector<std::uint8_t>& rgba) {
        std::string text;
        for (std::size_t i = 0; i < rgba.size(); i += 4)
            text += std::to_string(rgba[i]) + ((i / 4) % 10 == 9 ? "\n" : " ");
        return text;
    };
    for (const auto& c : cases) EXPECT_EQ(rows(fillWith(c.draw)), rows(square)) << c.name;
}

TEST(Canvas, ClearAndImagesWithoutPixels) {
    Rgba8 img(3, 2);
    Canvas canvas(img);
    EXPECT_EQ(&canvas.image(), &img);
    canvas.clear(Color4f(1, 0, 0, 1));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_EQ(img.getPixel(x, y), Color4(255, 0, 0, 255));

    Rgba8 empty(0, 5);
    Canvas nothing(empty);
    rectangle(nothing, 0, 0, 4, 4);
    nothing.clear(white);
    nothing.fill();
    nothing.stroke();
    EXPECT_TRUE(empty.data().empty());
}

}  // namespace
