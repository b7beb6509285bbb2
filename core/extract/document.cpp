#include "core/extract/document.hpp"

#include <cerrno>
#include <cstdio>

#include "core/extract/unicode.hpp"

namespace murvo {

Result<pdf::Document> open_document(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return ExtractError::unreadable(sanitize_utf8(path), errno);
    std::fclose(f);
    return pdf::Document::load_file(path);
}

namespace {

// A media box: an array of exactly four numbers (references followed),
// each passed through single precision; anything else gives nothing.
bool read_media_box(const pdf::Obj& box, BBox& out) {
    if (!box.is_array() || box.size() != 4) return false;
    double v[4];
    for (std::size_t i = 0; i < 4; ++i) {
        double d;
        if (!box.at(i).try_number(d)) return false;
        v[i] = double(float(d));
    }
    out = {std::min(v[0], v[2]), std::min(v[1], v[3]), std::max(v[0], v[2]), std::max(v[1], v[3])};
    return true;
}

std::uint8_t read_rotation(const pdf::Obj& rotate) {
    long long r;
    if (!rotate.try_int(r)) return 0;
    long long m = r % 360;
    if (m < 0) m += 360;
    switch (m) {
        case 90: return 1;
        case 180: return 2;
        case 270: return 3;
        default: return 0;
    }
}

PageEntry page_entry(const pdf::Document& doc, std::size_t i) {
    PageEntry e;
    e.number = std::uint32_t(i + 1);
    e.object = doc.pages()[i];
    if (!read_media_box(inherited(e.object, "/MediaBox"), e.media_box)) e.media_box = default_media_box;
    e.rotation = read_rotation(inherited(e.object, "/Rotate"));
    return e;
}

}  // namespace

std::vector<PageEntry> page_list(const pdf::Document& doc) {
    std::vector<PageEntry> out;
    out.reserve(doc.pages().size());
    for (std::size_t i = 0; i < doc.pages().size(); ++i) out.push_back(page_entry(doc, i));
    return out;
}

std::vector<PageEntry> page_list(const pdf::Document& doc, const std::vector<std::uint32_t>& numbers) {
    std::vector<PageEntry> out;
    out.reserve(numbers.size());
    for (std::uint32_t n : numbers)
        if (n >= 1 && n <= doc.pages().size()) out.push_back(page_entry(doc, n - 1));
    return out;
}

pdf::Obj inherited(const pdf::Obj& page, std::string_view key) {
    pdf::Obj node = page;
    for (int level = 0; level < max_parent_levels; ++level) {
        if (!node.is_dict()) return {};
        if (node.has_key(key)) return node.get(key);
        pdf::Obj parent = node.get("/Parent");
        if (!parent.is_reference()) return {};
        node = parent;
    }
    return {};
}

Result<pdf::Obj> page_object(const pdf::Document& doc, std::uint32_t number) {
    const auto& pages = doc.pages();
    if (number == 0 || number > pages.size()) return ExtractError::missing(number);
    return pages[number - 1];
}

}  // namespace murvo
