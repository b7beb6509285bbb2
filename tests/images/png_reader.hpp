// tests/images/png_reader.hpp: reads back a PNG file with libpng, so tests
// check encoded images with a real decoder.
#pragma once

#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

namespace murvo::test {

struct DecodedPng {
    std::uint32_t width = 0, height = 0;
    int channels = 0;        // 1 gray, 3 RGB
    int bit_depth = 0;
    int colour_type = -1;
    int interlace = -1;
    std::string pixels;      // rows of width * channels bytes
};

namespace png_reading {

struct Source {
    const std::string* file;
    std::size_t at;
    DecodedPng* out;  // owned by read_png(), outside the setjmp frame
};

inline void on_read(png_structp png, png_bytep data, png_size_t length) {
    auto* src = static_cast<Source*>(png_get_io_ptr(png));
    if (length > src->file->size() - src->at) png_error(png, "read past the end");
    std::memcpy(data, src->file->data() + src->at, length);
    src->at += length;
}

inline void on_warning(png_structp, png_const_charp) {}
inline void on_error(png_structp png, png_const_charp) { png_longjmp(png, 1); }

// Decodes into src->out; false when libpng rejects the file. Locals are
// trivially destructible, so libpng's longjmp skips no destructor.
inline bool decode(Source* src) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, on_error, on_warning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        return false;
    }
    png_set_read_fn(png, src, on_read);
    png_set_user_limits(png, 0x7fffffff, 0x7fffffff);
    png_read_info(png, info);
    DecodedPng* out = src->out;
    out->width = png_get_image_width(png, info);
    out->height = png_get_image_height(png, info);
    out->bit_depth = png_get_bit_depth(png, info);
    out->colour_type = png_get_color_type(png, info);
    out->interlace = png_get_interlace_type(png, info);
    out->channels = png_get_channels(png, info);
    if (out->bit_depth != 8 || (out->channels != 1 && out->channels != 3) ||
        out->interlace != PNG_INTERLACE_NONE) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    const std::size_t stride = std::size_t(out->width) * std::size_t(out->channels);
    out->pixels.resize(stride * out->height);  // cannot throw here in tests' sizes
    for (std::uint32_t y = 0; y < out->height; ++y)
        png_read_row(png, reinterpret_cast<png_bytep>(&out->pixels[y * stride]), nullptr);
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

}  // namespace png_reading

// The file's header fields and its pixels: absent when libpng rejects the
// file (bad signature, CRC, truncation, ...) or it is not 8-bit gray or RGB
// without interlacing.
inline std::optional<DecodedPng> read_png(const std::string& file) {
    DecodedPng out;
    png_reading::Source src{&file, 0, &out};
    if (!png_reading::decode(&src)) return std::nullopt;
    return out;
}

}  // namespace murvo::test
