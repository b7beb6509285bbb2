// Finding a page's image XObjects and reading what decoding needs from
// each image dictionary.
#include <limits>
#include <map>
#include <string_view>
#include <unordered_set>

#include "core/extract/unicode.hpp"
#include "core/images/images.hpp"

namespace murvo {

namespace {

// Filters that leave the data in an image file format (or one we do not
// undo): the stream's stored bytes are kept as they are.
bool is_image_codec(const std::string& filter) {
    return filter == "DCTDecode" || filter == "DCT" || filter == "JPXDecode" ||
           filter == "JBIG2Decode" || filter == "CCITTFaxDecode" || filter == "CCF";
}

ImageColour colour_of_name(const std::string& name) {
    if (name == "DeviceGray" || name == "CalGray" || name == "G") return ImageColour::Gray;
    if (name == "DeviceRGB" || name == "CalRGB" || name == "RGB") return ImageColour::Rgb;
    if (name == "DeviceCMYK" || name == "CMYK") return ImageColour::Cmyk;
    if (name == "Indexed" || name == "I") return ImageColour::Indexed;
    return ImageColour::Unresolved;
}

// An ICC profile stream's /N: 1, 3 or 4 components.
ImageColour colour_of_icc(const pdf::Obj& profile) {
    if (!profile.is_stream()) return ImageColour::Unresolved;
    long long n = 0;
    if (!profile.get("/N").try_int(n)) return ImageColour::Unresolved;
    switch (n) {
        case 1: return ImageColour::Gray;
        case 3: return ImageColour::Rgb;
        case 4: return ImageColour::Cmyk;
        default: return ImageColour::Unresolved;
    }
}

std::vector<std::string> filter_names(const pdf::Obj& filter) {
    std::vector<std::string> out;
    std::string name;
    if (filter.try_name(name)) {
        out.push_back(filter.name_text());
    } else if (filter.is_array()) {
        for (const pdf::Obj& item : filter.items())
            if (item.is_name()) out.push_back(item.name_text());
    }
    return out;
}

// The codec's own bytes when the last filter is an image codec (general
// filters in front of it undone, so that a deflated JPEG still comes out as
// a JPEG file); otherwise every filter undone. The stored bytes when that
// fails.
std::string stream_data(const pdf::Obj& stream, const std::vector<std::string>& filters) {
    if (filters.empty() || !is_image_codec(filters.back())) {
        if (auto decoded = stream.decoded(pdf::Decode::all)) return std::move(*decoded);
    } else if (filters.size() > 1) {
        if (auto codec = stream.decoded_before_last_filter()) return std::move(*codec);
    }
    if (auto raw = stream.raw()) return std::move(*raw);
    return {};
}

std::uint8_t bits_of(const pdf::Obj& bpc) {
    long long bits = 0;
    if (!bpc.try_int(bits)) return 8;
    if (bits < 1) return 1;
    if (bits > 16) return 16;
    return std::uint8_t(bits);
}

// /Width or /Height: an integer from 1 to 2^32 - 1.
bool read_dimension(const pdf::Obj& value, std::uint32_t& out) {
    long long v = 0;
    if (!value.try_int(v) || v < 1 || v > std::numeric_limits<std::uint32_t>::max()) return false;
    out = std::uint32_t(v);
    return true;
}

// The lookup table of an [/Indexed base hival lookup] array whose base is
// usable.
void read_palette(const pdf::Obj& space, ImageSource& source) {
    source.palette_colour = judge_colour_space(space.at(1));
    if (source.palette_colour == ImageColour::Unresolved || space.size() < 4) return;
    pdf::Obj lookup = space.at(3);
    if (lookup.is_stream()) {
        if (auto decoded = lookup.decoded(pdf::Decode::all))
            source.palette = std::move(*decoded);
        else
            source.palette = lookup.raw().value_or(std::string());
    } else if (lookup.is_string()) {
        source.palette = lookup.string_bytes();
    }
}

}  // namespace

ImageColour judge_colour_space(const pdf::Obj& space) {
    std::string name;
    if (space.try_name(name)) return colour_of_name(name);
    if (!space.is_array() || space.size() == 0) return ImageColour::Unresolved;
    if (!space.at(0).try_name(name)) return ImageColour::Unresolved;
    if (name == "ICCBased") return colour_of_icc(space.at(1));
    return colour_of_name(name);
}

namespace {

// The image streams of one /XObject dictionary, named prefix + key.
// With `wanted`, only images whose qualified name it holds are read.
void add_images(const pdf::Obj& xobjects, const std::string& prefix, bool in_form,
                std::size_t& data_left, std::vector<ImageSource>& out,
                const std::unordered_set<std::string_view>* wanted = nullptr) {
    if (!xobjects.is_dict()) return;
    std::string qualified;
    for (auto& [key, value] : xobjects.entries()) {
        if (wanted) {
            qualified = prefix + sanitize_utf8(key);
            if (!wanted->contains(qualified)) continue;
        }
        if (!value.is_stream() || !value.get("/Subtype").is_name("Image")) continue;
        ImageSource s;
        if (!read_dimension(value.get("/Width"), s.width) ||
            !read_dimension(value.get("/Height"), s.height))
            continue;
        s.name = prefix + sanitize_utf8(key);
        s.id = value.id();
        s.in_form = in_form;
        s.filters = filter_names(value.get("/Filter"));
        s.bits = bits_of(value.get("/BitsPerComponent"));
        // Raw samples of a depth other than 8 bits are not decoded: their
        // stream (up to the reader's limit for a hostile one) is not read.
        if (s.bits == 8 || (!s.filters.empty() && is_image_codec(s.filters.back()))) {
            s.data = stream_data(value, s.filters);
            if (s.data.size() > data_left) {
                s.data = value.raw().value_or(std::string());
                if (s.data.size() > data_left) s.data.clear();
            }
            data_left -= s.data.size();
        }
        pdf::Obj space = value.get("/ColorSpace");
        s.colour = judge_colour_space(space);
        if (s.colour == ImageColour::Indexed && space.is_array()) read_palette(space, s);
        s.has_mask = value.has_key("/SMask") || value.has_key("/Mask");
        out.push_back(std::move(s));
    }
}

}  // namespace

Result<std::vector<ImageSource>> collect_images(const pdf::Document& doc, std::uint32_t page_number) {
    return collect_images(doc, page_number, {});
}

namespace {

constexpr std::size_t max_glyph_procedure_bytes = std::size_t(64) << 10;

// code -> glyph name of a Type 3 font's /Encoding /Differences.
std::map<std::uint32_t, std::string> differences(const pdf::Obj& font) {
    std::map<std::uint32_t, std::string> names;
    const pdf::Obj diffs = font.get("/Encoding").get("/Differences");
    long long code = 0;
    for (std::size_t i = 0, n = std::min<std::size_t>(diffs.size(), 4096); i < n; ++i) {
        const pdf::Obj item = diffs.at(i);
        long long c;
        std::string name;
        if (item.try_int(c)) {
            code = c;
        } else if (item.try_name(name)) {
            if (code >= 0 && code < 256) names[std::uint32_t(code)] = "/" + name;
            ++code;
        }
    }
    return names;
}

std::array<double, 6> compose(const std::array<double, 6>& m, const std::array<double, 6>& n) {
    return {m[0] * n[0] + m[1] * n[2],        m[0] * n[1] + m[1] * n[3],
            m[2] * n[0] + m[3] * n[2],        m[2] * n[1] + m[3] * n[3],
            m[4] * n[0] + m[5] * n[2] + n[4], m[4] * n[1] + m[5] * n[3] + n[5]};
}

}  // namespace

std::vector<ImagePlacement> collect_glyph_images(
    const PageContent& content, const std::vector<std::pair<std::string, pdf::Obj>>& fonts,
    std::vector<ImageSource>& sources) {
    std::vector<ImagePlacement> placements;
    std::size_t used = 0;
    for (const ImageSource& s : sources) used += s.data.size();
    std::size_t data_left = used < max_page_image_bytes ? max_page_image_bytes - used : 0;
    for (std::uint32_t f = 0; f < content.font_keys.size(); ++f) {
        const std::string& key = content.font_keys[f];
        pdf::Obj font;
        for (const auto& [k, dict] : fonts) {
            if (k == key) {
                font = dict;
                break;
            }
        }
        if (!font.get("/Subtype").is_name("Type3")) continue;
        const pdf::Obj xobjects = font.get("/Resources").get("/XObject");
        const std::size_t before = sources.size();
        add_images(xobjects, key + "/", true, data_left, sources);
        if (sources.size() == before) continue;

        std::array<double, 6> font_matrix{0.001, 0, 0, 0.001, 0, 0};
        const pdf::Obj fm = font.get("/FontMatrix");
        if (fm.size() == 6) {
            for (std::size_t i = 0; i < 6; ++i)
                if (!fm.at(i).try_number(font_matrix[i])) font_matrix = {0.001, 0, 0, 0.001, 0, 0};
        }
        const auto names = differences(font);
        const pdf::Obj procs = font.get("/CharProcs");
        // What each code's procedure draws, in glyph space; run once per code.
        std::map<std::uint32_t, std::vector<ImagePlacement>> drawn;
        const std::vector<FontSummary> no_fonts;
        const std::vector<FormXObject> no_forms;
        const FontDecoders no_decoders;
        for (const Glyph& g : content.glyphs) {
            if (g.font != f || placements.size() >= max_page_items) continue;
            auto it = drawn.find(g.code);
            if (it == drawn.end()) {
                std::vector<ImagePlacement> own;
                auto name = names.find(g.code);
                const pdf::Obj proc = name == names.end() ? pdf::Obj() : procs.get(name->second);
                if (proc.is_stream()) {
                    auto bytes = proc.decoded();
                    if (bytes && bytes->size() <= max_glyph_procedure_bytes)
                        own = interpret_page(*bytes, no_fonts, no_forms, no_decoders).placements;
                }
                it = drawn.emplace(g.code, std::move(own)).first;
            }
            if (it->second.empty()) continue;
            // Glyph space to page space: the font matrix, then the glyph's
            // size turned to its quadrant, at its origin.
            const double s = g.size;
            static constexpr double turn[4][4] = {{1, 0, 0, 1}, {0, 1, -1, 0}, {-1, 0, 0, -1}, {0, -1, 1, 0}};
            const auto& r = turn[g.rotation & 3];
            const std::array<double, 6> glyph{s * r[0], s * r[1], s * r[2], s * r[3], g.x, g.y};
            const std::array<double, 6> to_page = compose(font_matrix, glyph);
            for (const ImagePlacement& p : it->second) {
                if (placements.size() >= max_page_items) break;
                ImagePlacement placed;
                placed.name = key + "/" + p.name;
                placed.ctm = compose(p.ctm, to_page);
                placements.push_back(std::move(placed));
            }
        }
    }
    return placements;
}

Result<std::vector<ImageSource>> collect_images(const pdf::Document& doc, std::uint32_t page_number,
                                                const std::vector<FormWalkEntry>& forms,
                                                const std::vector<ImagePlacement>& drawn) {
    auto page = page_object(doc, page_number);
    if (!page.ok()) return page.error();
    std::vector<ImageSource> out;
    std::size_t data_left = max_page_image_bytes;
    add_images(inherited(page.value(), "/Resources").get("/XObject"), std::string(), false,
               data_left, out);
    if (forms.empty() || drawn.empty()) return out;
    // What forms draw is named by its form: only those images are read.
    std::unordered_set<std::string_view> wanted;
    for (const ImagePlacement& p : drawn)
        if (p.name.find('/') != std::string::npos) wanted.insert(p.name);
    if (wanted.empty()) return out;
    for (const FormWalkEntry& form : forms)
        add_images(form.resources.get("/XObject"), form.name + "/", true, data_left, out, &wanted);
    return out;
}

}  // namespace murvo
