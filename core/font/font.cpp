// Placeholder until font loading lands: a page has no fonts.
#include "core/font/font.hpp"

namespace murvo {

void FontDecoders::insert(FontDecoder decoder) {
    auto it = index_.find(decoder.key);
    if (it != index_.end()) {
        list_[it->second] = std::move(decoder);
        return;
    }
    index_.emplace(decoder.key, list_.size());
    list_.push_back(std::move(decoder));
}

const FontDecoder* FontDecoders::find(std::string_view key) const {
    auto it = index_.find(std::string(key));
    return it == index_.end() ? nullptr : &list_[it->second];
}

Result<std::vector<FontRecord>> load_page_fonts(const pdf::Document& doc, std::uint32_t page_number,
                                                const std::vector<FormWalkEntry>&) {
    auto page = page_object(doc, page_number);
    if (!page.ok()) return page.error();
    return std::vector<FontRecord>();
}

FontRecord read_font_record(const std::string& key, const pdf::Obj&) {
    FontRecord r;
    r.summary.key = key;
    return r;
}

std::vector<FontSummary> summaries(const std::vector<FontRecord>& records) {
    std::vector<FontSummary> out;
    for (const auto& r : records) out.push_back(r.summary);
    return out;
}

FontDecoder build_decoder(const FontRecord& record) {
    FontDecoder d;
    d.key = record.summary.key;
    d.is_type0 = record.is_type0;
    return d;
}

FontDecoders build_decoders(const std::vector<FontRecord>& records) {
    FontDecoders out;
    for (const auto& r : records) out.insert(build_decoder(r));
    return out;
}

std::optional<std::u32string> decode(const FontDecoder&, std::uint32_t) { return std::nullopt; }

std::optional<std::u32string> decode(const FontDecoders& decoders, std::string_view key,
                                     std::uint32_t code) {
    const FontDecoder* d = decoders.find(key);
    return d ? decode(*d, code) : std::nullopt;
}

double width_of(const FontDecoder* decoder, std::uint32_t code) {
    if (!decoder) return 0.5;
    if (decoder->is_type0) {
        for (const WidthRange& r : decoder->width_ranges)
            if (r.first <= code && code <= r.last) return r.width / 1000.0;
        return decoder->default_width / 1000.0;
    }
    if (code >= decoder->first_char && code - decoder->first_char < decoder->widths.size())
        return decoder->widths[code - decoder->first_char] / 1000.0;
    return decoder->missing_width / 1000.0;
}

double width_of(const FontDecoders& decoders, std::string_view key, std::uint32_t code) {
    return width_of(decoders.find(key), code);
}

bool has_unicode_source(const FontDecoder&) { return false; }

}  // namespace murvo
