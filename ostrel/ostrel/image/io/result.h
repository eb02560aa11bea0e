#pragma once
// What the image readers return: the image, or null and an error text that begins
// with the reader's name and " error: ". The caller owns the image.

#include <ostrel/container/compound.h>
#include <ostrel/image/hdri.h>
#include <ostrel/image/image.h>

#include <string>
#include <utility>

namespace ostrel {

using ImageResult = Compound<ImagePtr<>, std::string>;
using HDRImageResult = Compound<ImagePtr<SuperHDRImage>, std::string>;

template <class Result = ImageResult>
Result imageError(std::string text) {
    return Result(nullptr, std::move(text));
}

template <class I>
Compound<ImagePtr<I>, std::string> imageSuccess(ImagePtr<I> image) {
    return {std::move(image), std::string()};
}

}  // namespace ostrel
