// Simple whole-image drawing.
#pragma once

#include <ostrel/image/color.h>

namespace ostrel {

class SuperImage;

namespace shapes {

// Every pixel set to c through SuperImage::setPixelColor, row by row.
void fillColor(SuperImage& img, const Color4f& c);

}  // namespace shapes

}  // namespace ostrel
