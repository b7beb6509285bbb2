// core/images/images.hpp: a page's images, where they were drawn, and
// their bytes as image files.
//
// collect_images() reads the image XObjects named by the page's (inherited)
// /Resources. place_images() decodes each source once and gives one record
// per time it was drawn (with the box its unit square was drawn into), or
// one record without a box when the page never drew it. decode_image()
// passes JPEG and JPEG 2000 through byte for byte, encodes raw 8-bit gray,
// RGB, CMYK and indexed samples as PNG, and otherwise gives the reason it
// cannot: an image is never dropped. Nothing here fails except a missing
// page.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/content/content.hpp"
#include "core/extract/document.hpp"
#include "core/extract/records.hpp"

namespace murvo {

enum class ImageColour : std::uint8_t { Gray = 0, Rgb = 1, Cmyk = 2, Indexed = 3, Unresolved = 4 };

struct ImageSource {
    std::string name;                  // key in the page's /XObject dictionary, UTF-8
    std::vector<std::string> filters;  // filter names in order
    std::string data;                  // stored bytes when the last filter is an image codec, else decoded
    std::optional<std::string> palette;  // lookup table of an Indexed colour space
    ImageColour palette_colour = ImageColour::Unresolved;
    std::uint32_t width = 1, height = 1;
    bool has_mask = false;
    ImageColour colour = ImageColour::Unresolved;
    std::uint8_t bits = 8;
};

// One drawn (or never drawn) image.
struct PlacedImage {
    std::optional<BBox> bbox;
    ImageOutcome outcome;
};

Result<std::vector<ImageSource>> collect_images(const pdf::Document& doc, std::uint32_t page_number);
std::vector<PlacedImage> place_images(const std::vector<ImageSource>& sources,
                                      const std::vector<ImagePlacement>& placements);
ImageOutcome decode_image(const ImageSource& source);

// True when the image box covers at least 70% of the media box.
bool is_background(const std::optional<BBox>& image_box, const BBox& media_box);

// 8-bit gray (channels 1) or RGB (channels 3) rows to a PNG file. On an
// encoder error returns nothing and sets `error` to the encoder's text.
std::optional<std::string> encode_png(const unsigned char* samples, std::uint32_t width,
                                      std::uint32_t height, int channels, std::string& error);

}  // namespace murvo
