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
//
// Memory: stream data is bounded by the reader (pdf::max_stream_bytes).
// Gray and RGB samples are encoded straight from the source's data; a CMYK
// or palette image is converted into one RGB or gray buffer, which is
// refused with a reason when it would pass max_converted_bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/content/content.hpp"
#include "core/extract/document.hpp"
#include "core/extract/records.hpp"

namespace murvo {

// Largest sample buffer a CMYK or palette conversion may allocate; larger
// images are undecoded with the reason "image too large to convert: ...".
inline constexpr std::size_t max_converted_bytes = pdf::max_stream_bytes;
// One page's image sources hold at most this much decoded data together:
// a source that would pass it keeps its stored bytes instead, as when the
// reader cannot decode it (so ten image bombs are not ten times the limit).
inline constexpr std::size_t max_page_image_bytes = pdf::max_stream_bytes;
// An image drawn many times gives one record per drawing, each with its own
// copy of the file; copies after an image's first record stop once the
// page's copies pass this many bytes (a large picture drawn ten thousand
// times would otherwise need gigabytes). The first record is always made.
inline constexpr std::size_t max_page_image_copy_bytes = std::size_t(64) << 20;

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
    // The image object, when reached through a reference.
    std::optional<pdf::ObjId> id;
    // Named by a form's resources (name qualified by the form's): kept only
    // where the form drew it.
    bool in_form = false;
};

// One drawn (or never drawn) image.
struct PlacedImage {
    std::optional<BBox> bbox;
    ImageOutcome outcome;
};

// The image XObjects named by the page's inherited /Resources /XObject
// dictionary, in the reader's key order (sorted). Entries that are not
// image streams, or whose /Width or /Height is not an integer in 1..2^32-1,
// are skipped. Fails only with the missing-page error.
Result<std::vector<ImageSource>> collect_images(const pdf::Document& doc, std::uint32_t page_number);

// The same, followed by the image XObjects named by the resources of each
// form of `forms` (walk order), named "form name/key" as the interpreter
// qualifies what a form draws, and marked in_form; only those some
// placement of `drawn` names are read. One data budget covers them all.
Result<std::vector<ImageSource>> collect_images(const pdf::Document& doc, std::uint32_t page_number,
                                                const std::vector<FormWalkEntry>& forms,
                                                const std::vector<ImagePlacement>& drawn = {});

// Images painted by Type 3 glyphs. For each font of `fonts` (the page's font
// dictionaries by key, as the font stage reads them) whose /Subtype is
// Type3 and whose /Resources name image XObjects, the glyph procedure of
// every glyph of `content` shown in that font is run; each image it draws
// gives a placement named "font key/image key" (the glyph procedure's CTM,
// then the /FontMatrix, then the glyph's size, quadrant and origin), and
// those images are appended to `sources` as in_form sources (within what
// is left of max_page_image_bytes). Glyph procedures of more than 64 KiB
// are not run.
std::vector<ImagePlacement> collect_glyph_images(
    const PageContent& content, const std::vector<std::pair<std::string, pdf::Obj>>& fonts,
    std::vector<ImageSource>& sources);

// How a /ColorSpace value (or an Indexed base) reads as an ImageColour:
// device, Cal and abbreviated names, ICCBased by its /N, Indexed, an array
// by its first name; Unresolved for anything else (including names of
// colour space resources).
ImageColour judge_colour_space(const pdf::Obj& space);

// Decodes each source once and gives, source by source, one record per
// placement whose name equals the source's name (bbox: the axis-aligned
// box around the placement's CTM applied to the unit square), or one record
// without a bbox when none does; copies beyond max_page_image_copy_bytes
// are left out. A source that no placement names gets no record when it is
// in_form, or when the same object was placed under another name (drawn
// through a form).
std::vector<PlacedImage> place_images(const std::vector<ImageSource>& sources,
                                      const std::vector<ImagePlacement>& placements);

// The axis-aligned box around the unit square carried through `ctm`.
BBox placement_box(const std::array<double, 6>& ctm);

// JPEG and JPEG 2000 pass through; 8-bit Gray, RGB, CMYK and Indexed
// samples become PNG; anything else is undecoded with its reason. Never
// throws.
ImageOutcome decode_image(const ImageSource& source);

// True when the image box covers at least 70% of the media box (by the area
// of their intersection); never for an absent box or an empty media box.
bool is_background(const std::optional<BBox>& image_box, const BBox& media_box);

// `pixels` CMYK pixels (4 bytes each) to RGB (3 bytes each): R = (255 - C)
// * (255 - K) / 255, likewise G from M and B from Y, truncating.
void cmyk_to_rgb(const unsigned char* cmyk, std::size_t pixels, unsigned char* rgb);

// 8-bit gray (channels 1) or RGB (channels 3) rows to a PNG file: no alpha,
// no interlacing. `samples` holds height rows of width * channels bytes.
// On an encoder error (zero or oversized dimensions, out of memory, a
// channel count other than 1 or 3) returns nothing and sets `error` to the
// encoder's text.
std::optional<std::string> encode_png(const unsigned char* samples, std::uint32_t width,
                                      std::uint32_t height, int channels, std::string& error);

}  // namespace murvo
