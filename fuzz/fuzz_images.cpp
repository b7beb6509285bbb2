// Image decoding: sample unpacking, CMYK and palette conversion, and PNG
// encoding of whatever the header below declares.
//
// Input: width (4 bytes, big-endian), height (4), colour (1), bits (1),
// palette colour (1), flags (1: bit 0 mask, bits 1-2 last filter), palette
// length (2), the palette, then the sample data.
#include <string>

#include "core/images/images.hpp"
#include "fuzz/fuzz.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace murvo;
    if (size < 14) return 0;
    auto u32 = [&](std::size_t at) {
        return std::uint32_t(data[at]) << 24 | std::uint32_t(data[at + 1]) << 16 |
               std::uint32_t(data[at + 2]) << 8 | data[at + 3];
    };
    ImageSource s;
    s.name = "Im0";
    s.width = u32(0);
    s.height = u32(4);
    if (s.width == 0 || s.height == 0) return 0;
    s.colour = ImageColour(data[8] % 5);
    s.bits = std::uint8_t(data[9] % 17);
    if (s.bits == 0) s.bits = 8;
    s.palette_colour = ImageColour(data[10] % 5);
    s.has_mask = data[11] & 1;
    static const char* const filters[] = {"", "FlateDecode", "DCTDecode", "CCITTFaxDecode"};
    if (unsigned f = (data[11] >> 1) & 3) s.filters = {filters[f]};
    std::size_t palette = std::size_t(data[12]) << 8 | data[13];
    std::size_t at = 14;
    if (palette > 0) {
        palette = std::min(palette - 1, size - at);
        s.palette = std::string(reinterpret_cast<const char*>(data + at), palette);
        at += palette;
    }
    s.data.assign(reinterpret_cast<const char*>(data + at), size - at);

    const ImageOutcome outcome = decode_image(s);
    if (outcome.decoded) {
        fuzz::check(outcome.width == s.width && outcome.height == s.height);
        if (outcome.format == ImageFormat::png) fuzz::check(!outcome.data.empty());
    } else {
        fuzz::check(!outcome.reason.empty());
    }
    return 0;
}
