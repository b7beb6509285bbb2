// tests/images/png_reader.hpp: reads back a PNG file with libpng, so tests
// check encoded images with a real decoder.
#pragma once

#include <png.h>

#include <cstdint>
#include <optional>
#include <string>

namespace murvo::test {

struct DecodedPng {
    std::uint32_t width = 0, height = 0;
    int channels = 0;            // 1 gray, 3 RGB (the file's own colour type)
    int bit_depth = 0;           // from IHDR
    int colour_type = -1;        // from IHDR
    int interlace = -1;          // from IHDR
    std::string pixels;          // rows of width * channels bytes
};

// The file's header fields and its pixels in the file's own format; absent
// when libpng rejects the file (bad signature, CRC, truncation, ...).
inline std::optional<DecodedPng> read_png(const std::string& file) {
    DecodedPng out;
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(file[i]); };
    if (file.size() < 33 || file.compare(12, 4, "IHDR") != 0) return std::nullopt;
    out.bit_depth = byte(24);
    out.colour_type = byte(25);
    out.interlace = byte(28);

    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) return std::nullopt;
    if (image.format & PNG_FORMAT_FLAG_ALPHA) {
        png_image_free(&image);
        return std::nullopt;
    }
    out.width = image.width;
    out.height = image.height;
    out.channels = (image.format & PNG_FORMAT_FLAG_COLOR) ? 3 : 1;
    image.format = out.channels == 3 ? PNG_FORMAT_RGB : PNG_FORMAT_GRAY;
    out.pixels.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr)) {
        png_image_free(&image);
        return std::nullopt;
    }
    return out;
}

}  // namespace murvo::test
