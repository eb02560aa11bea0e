#pragma once
// Small glTF documents for the tests and the fuzz seeds: binary data gathered
// into one buffer, written as a Base64 data URI or as a .bin file.

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace corvale::testsupport {

inline std::string base64Encode(const std::vector<std::uint8_t>& bytes) {
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        std::uint32_t group = std::uint32_t{bytes[i]} << 16;
        if (i + 1 < bytes.size()) group |= std::uint32_t{bytes[i + 1]} << 8;
        if (i + 2 < bytes.size()) group |= bytes[i + 2];
        out += alphabet[(group >> 18) & 63];
        out += alphabet[(group >> 12) & 63];
        out += i + 1 < bytes.size() ? alphabet[(group >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? alphabet[group & 63] : '=';
    }
    return out;
}

// Bytes appended in order; each append returns its offset.
struct BinaryData {
    std::vector<std::uint8_t> bytes;

    template <class T>
    std::size_t append(const std::vector<T>& values) {
        // Every block starts on 4 bytes, as glTF asks of accessors.
        while (bytes.size() % 4 != 0) bytes.push_back(0);
        const std::size_t offset = bytes.size();
        bytes.resize(offset + values.size() * sizeof(T));
        std::memcpy(bytes.data() + offset, values.data(), values.size() * sizeof(T));
        return offset;
    }
    std::string dataURI() const { return "data:application/octet-stream;base64," + base64Encode(bytes); }
};

// A document's one buffer, its views and its accessors, built in order:
// view() appends values and gives the index of a view over them; accessor()
// gives the index of an accessor of the members written; text() is the
// document, with the top-level members that follow.
struct GLTFBuilder {
    BinaryData data;
    std::vector<std::string> views;
    std::vector<std::string> accessors;

    template <class T>
    std::size_t view(const std::vector<T>& values) {
        const std::size_t offset = data.append(values);
        views.push_back(R"({"buffer": 0, "byteOffset": )" + std::to_string(offset) + R"(, "byteLength": )" +
                        std::to_string(values.size() * sizeof(T)) + "}");
        return views.size() - 1;
    }
    std::size_t accessor(const std::string& members) {
        accessors.push_back("{" + members + "}");
        return accessors.size() - 1;
    }
    std::string text(const std::string& rest = {}) const {
        auto join = [](const std::vector<std::string>& list) {
            std::string out;
            for (const std::string& item : list) out += (out.empty() ? "" : ", ") + item;
            return out;
        };
        return R"({"asset": {"version": "2.0"}, "buffers": [{"uri": ")" + data.dataURI() +
               R"("}], "bufferViews": [)" + join(views) + R"(], "accessors": [)" + join(accessors) + "]" +
               (rest.empty() ? "" : ", " + rest) + "}";
    }
};

}  // namespace corvale::testsupport
