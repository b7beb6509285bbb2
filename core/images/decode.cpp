// One image source to an image file: JPEG and JPEG 2000 pass through,
// 8-bit raw samples become PNG, anything else keeps the reason it cannot.
#include <memory>
#include <new>
#include <string_view>

#include "core/images/images.hpp"

namespace murvo {

namespace {

std::string dims(const ImageSource& s) {
    return std::to_string(s.width) + "x" + std::to_string(s.height);
}

ImageOutcome decoded(const ImageSource& s, std::string data, ImageFormat format) {
    ImageOutcome o;
    o.decoded = true;
    o.name = s.name;
    o.data = std::move(data);
    o.width = s.width;
    o.height = s.height;
    o.format = format;
    o.dropped_transparency = s.has_mask;
    return o;
}

ImageOutcome too_large(const ImageSource& s, std::uint64_t bytes) {
    return ImageOutcome::undecoded("image too large to convert: " + dims(s) + " needs " +
                                   std::to_string(bytes) + " bytes, more than " +
                                   std::to_string(max_converted_bytes));
}

// 8-bit gray (c = 1) or RGB (c = 3) samples, checked against the declared
// size and encoded as PNG straight from `data`.
ImageOutcome encode_samples(const ImageSource& s, std::string_view data, int c) {
    std::uint64_t needed = 0;
    if (__builtin_mul_overflow(std::uint64_t(s.width), std::uint64_t(s.height), &needed) ||
        __builtin_mul_overflow(needed, std::uint64_t(c), &needed))
        return ImageOutcome::undecoded("image dimensions overflow");
    if (data.size() < needed)
        return ImageOutcome::undecoded("truncated: " + std::to_string(data.size()) +
                                       " sample bytes for a " + dims(s) + " image needing " +
                                       std::to_string(needed));
    std::string error;
    auto png = encode_png(reinterpret_cast<const unsigned char*>(data.data()), s.width, s.height,
                          c, error);
    if (!png) return ImageOutcome::undecoded("PNG encoding failed: " + error);
    return decoded(s, std::move(*png), ImageFormat::png);
}

// x / 255 rounded down, exact for 0 <= x <= 255 * 255, without a division.
inline unsigned div255(unsigned x) { return (x + 1 + (x >> 8)) >> 8; }

// C, M, Y, K to R, G, B: (255 - C) * (255 - K) / 255 and so on, truncating.
inline void cmyk_pixel(const unsigned char* in, unsigned char* out) {
    const unsigned k = 255u - in[3];
    out[0] = static_cast<unsigned char>(div255((255u - in[0]) * k));
    out[1] = static_cast<unsigned char>(div255((255u - in[1]) * k));
    out[2] = static_cast<unsigned char>(div255((255u - in[2]) * k));
}

// A conversion buffer of `bytes` bytes, uninitialised; null when the
// allocation fails.
std::unique_ptr<unsigned char[]> conversion_buffer(std::uint64_t bytes) {
    return std::unique_ptr<unsigned char[]>(new (std::nothrow) unsigned char[bytes ? bytes : 1]);
}

ImageOutcome decode_cmyk(const ImageSource& s, std::string_view data) {
    const std::uint64_t pixels = std::uint64_t(s.width) * s.height;  // fits: both are u32
    if (pixels > (std::uint64_t(1) << 62) - 1) return ImageOutcome::undecoded("image dimensions overflow");
    const std::uint64_t needed = pixels * 4;
    if (data.size() < needed)
        return ImageOutcome::undecoded("truncated: " + std::to_string(data.size()) +
                                       " sample bytes for a " + dims(s) + " CMYK image needing " +
                                       std::to_string(needed));
    const std::uint64_t bytes = pixels * 3;
    if (bytes > max_converted_bytes) return too_large(s, bytes);
    auto rgb = conversion_buffer(bytes);
    if (!rgb) return ImageOutcome::undecoded("out of memory");
    cmyk_to_rgb(reinterpret_cast<const unsigned char*>(data.data()), pixels, rgb.get());
    return encode_samples(s, std::string_view(reinterpret_cast<const char*>(rgb.get()), bytes), 3);
}

ImageOutcome decode_indexed(const ImageSource& s, std::string_view data) {
    if (!s.palette) return ImageOutcome::undecoded("indexed image with no palette");
    std::size_t entry = 0;
    switch (s.palette_colour) {
        case ImageColour::Rgb: entry = 3; break;
        case ImageColour::Cmyk: entry = 4; break;
        case ImageColour::Gray:
        case ImageColour::Indexed: entry = 1; break;
        case ImageColour::Unresolved:
            return ImageOutcome::undecoded("palette in an unresolved colour space");
    }
    const std::uint64_t pixels = std::uint64_t(s.width) * s.height;
    if (data.size() < pixels)
        return ImageOutcome::undecoded("truncated: " + std::to_string(data.size()) +
                                       " index bytes for a " + dims(s) + " image");
    // The expanded samples would again be an indexed image without a palette.
    if (s.palette_colour == ImageColour::Indexed)
        return ImageOutcome::undecoded("indexed image with no palette");

    // Every possible index byte looked up once: the palette entry, or an
    // entry of zero bytes past the palette's end, already in gray or RGB
    // (so a CMYK palette is converted here, entry by entry).
    const int channels = s.palette_colour == ImageColour::Gray ? 1 : 3;
    unsigned char table[256 * 3];
    const std::string& palette = *s.palette;
    for (std::size_t i = 0; i < 256; ++i) {
        unsigned char raw[4] = {0, 0, 0, 0};
        if (palette.size() >= (i + 1) * entry)
            for (std::size_t j = 0; j < entry; ++j) raw[j] = static_cast<unsigned char>(palette[i * entry + j]);
        unsigned char* t = table + i * std::size_t(channels);
        if (s.palette_colour == ImageColour::Cmyk)
            cmyk_pixel(raw, t);
        else
            for (int j = 0; j < channels; ++j) t[j] = raw[j];
    }

    const std::uint64_t bytes = pixels * std::uint64_t(channels);
    if (bytes > max_converted_bytes) return too_large(s, bytes);
    auto samples = conversion_buffer(bytes);
    if (!samples) return ImageOutcome::undecoded("out of memory");
    const auto* in = reinterpret_cast<const unsigned char*>(data.data());
    unsigned char* out = samples.get();
    if (channels == 1) {
        for (std::uint64_t i = 0; i < pixels; ++i) out[i] = table[in[i]];
    } else {
        for (std::uint64_t i = 0; i < pixels; ++i, out += 3) {
            const unsigned char* t = table + std::size_t(in[i]) * 3;
            out[0] = t[0];
            out[1] = t[1];
            out[2] = t[2];
        }
    }
    return encode_samples(s, std::string_view(reinterpret_cast<const char*>(samples.get()), bytes),
                          channels);
}

}  // namespace

void cmyk_to_rgb(const unsigned char* cmyk, std::size_t pixels, unsigned char* rgb) {
    for (std::size_t i = 0; i < pixels; ++i, cmyk += 4, rgb += 3) cmyk_pixel(cmyk, rgb);
}

ImageOutcome decode_image(const ImageSource& s) {
    if (!s.filters.empty()) {
        const std::string& last = s.filters.back();
        if (last == "DCTDecode" || last == "DCT") return decoded(s, s.data, ImageFormat::jpg);
        if (last == "JPXDecode") return decoded(s, s.data, ImageFormat::jp2);
        if (last == "JBIG2Decode" || last == "CCITTFaxDecode" || last == "CCF")
            return ImageOutcome::undecoded(last + " is not decoded");
    }
    // Raw samples: the reader has undone every other filter.
    if (s.bits != 8)
        return ImageOutcome::undecoded(std::to_string(s.bits) + "-bit samples are not yet unpacked");
    switch (s.colour) {
        case ImageColour::Gray: return encode_samples(s, s.data, 1);
        case ImageColour::Rgb: return encode_samples(s, s.data, 3);
        case ImageColour::Cmyk: return decode_cmyk(s, s.data);
        case ImageColour::Indexed: return decode_indexed(s, s.data);
        case ImageColour::Unresolved: break;
    }
    return ImageOutcome::undecoded("unresolved colour space");
}

}  // namespace murvo
