#pragma once
// The exceptions of the image codecs. Only the PNG file writer throws one; the
// readers report through their (result, error text) pairs instead.

#include <cstdint>
#include <source_location>
#include <stdexcept>
#include <string>

namespace ostrel {

class ImageLoadException : public std::runtime_error {
public:
    explicit ImageLoadException(const std::string& message,
                                std::source_location where = std::source_location::current())
        : std::runtime_error(message), where_(where) {}

    const char* file() const noexcept { return where_.file_name(); }
    std::uint_least32_t line() const noexcept { return where_.line(); }

private:
    std::source_location where_;
};

class PNGLoadException : public ImageLoadException {
    using ImageLoadException::ImageLoadException;
};

class BMPLoadException : public ImageLoadException {
    using ImageLoadException::ImageLoadException;
};

class TGALoadException : public ImageLoadException {
    using ImageLoadException::ImageLoadException;
};

class HDRLoadException : public ImageLoadException {
    using ImageLoadException::ImageLoadException;
};

}  // namespace ostrel
