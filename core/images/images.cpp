// Placeholder until image extraction lands: no images.
#include "core/images/images.hpp"

namespace murvo {

// The page is looked up only so that a bad page number still returns its error; an existing page
// gives an empty list.
Result<std::vector<ImageSource>> collect_images(const pdf::Document& doc, std::uint32_t page_number) {
    auto page = page_object(doc, page_number);
    if (!page.ok()) return page.error();
    return std::vector<ImageSource>();
}

std::vector<PlacedImage> place_images(const std::vector<ImageSource>&,
                                      const std::vector<ImagePlacement>&) {
    return {};
}

// Ignores the source, so even JPEG data comes back undecoded.
ImageOutcome decode_image(const ImageSource&) { return ImageOutcome::undecoded("not decoded"); }

bool is_background(const std::optional<BBox>&, const BBox&) { return false; }

// Never reads the samples; failure is an empty optional with the reason in `error`.
std::optional<std::string> encode_png(const unsigned char*, std::uint32_t, std::uint32_t, int,
                                      std::string& error) {
    error = "not implemented";
    return std::nullopt;
}

}  // namespace murvo
