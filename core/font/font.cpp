// Gathering the fonts a page can use: its own (with inherited /Resources)
// and those of the form XObjects it draws, keyed by qualified name.
#include "core/font/font.hpp"

#include <map>

#include "core/extract/unicode.hpp"

namespace murvo {

namespace {

// The page's own fonts: the /Font dictionaries of the page's /Resources and
// of every inherited /Resources up the /Parent chain; the first dictionary
// found for a name wins. Keyed (and so ordered) by the name's bytes.
std::map<std::string, pdf::Obj> page_fonts(const pdf::Obj& page) {
    std::map<std::string, pdf::Obj> fonts;
    pdf::Obj node = page;
    for (int level = 0; level < max_parent_levels && node.is_dict(); ++level) {
        const pdf::Obj resources = node.get("/Resources");
        if (resources.is_dict()) {
            const pdf::Obj font_dict = resources.get("/Font");
            if (font_dict.is_dict()) {
                for (auto& [name, font] : font_dict.entries())
                    if (font.is_dict()) fonts.try_emplace(name, font);
            }
        }
        pdf::Obj parent = node.get("/Parent");
        if (!parent.is_reference()) break;
        node = parent;
    }
    return fonts;
}

}  // namespace

Result<std::vector<std::pair<std::string, pdf::Obj>>> page_font_dictionaries(
    const pdf::Document& doc, std::uint32_t page_number, const std::vector<FormWalkEntry>& forms) {
    auto page = page_object(doc, page_number);
    if (!page.ok()) return page.error();
    std::vector<std::pair<std::string, pdf::Obj>> fonts;
    for (const auto& [name, font] : page_fonts(page.value())) fonts.emplace_back(sanitize_utf8(name), font);
    for (const FormWalkEntry& form : forms) {
        const pdf::Obj font_dict = form.resources.get("/Font");
        if (!font_dict.is_dict()) continue;
        for (auto& [name, font] : font_dict.entries()) {
            if (!font.is_dict()) continue;
            fonts.emplace_back(form.name + "/" + sanitize_utf8(name), font);
        }
    }
    return fonts;
}

Result<std::vector<FontRecord>> load_page_fonts(const pdf::Document& doc, std::uint32_t page_number,
                                                const std::vector<FormWalkEntry>& forms) {
    auto fonts = page_font_dictionaries(doc, page_number, forms);
    if (!fonts.ok()) return fonts.error();
    std::vector<FontRecord> records;
    records.reserve(fonts.value().size());
    for (const auto& [key, font] : fonts.value()) records.push_back(read_font_record(key, font));
    return records;
}

FontCache::Entry FontCache::get(const std::string& key, const pdf::Obj& font, std::vector<Unbuilt>* later) {
    const std::optional<pdf::ObjId> id = font.id();
    if (id)
        if (auto it = by_object_.find(*id); it != by_object_.end()) return it->second;
    FontReading reading = read_font_dictionary(key, font);
    // A simple TrueType program is read from its stream only if the decoder
    // asks for it, which takes the reader: read it now when the decoder
    // will (a font with a /ToUnicode map compares it with the program's
    // glyph names), and keep what the built-in encoding read, else build here.
    const pdf::Obj& program = reading.record.simple_font_file2_stream;
    if (later && program.is_stream() && !reading.program_read && reading.to_unicode.bytes) {
        reading.simple_font_file2 = program.decoded_later();
        reading.program_read = true;
    }
    reading.keep_program = reading.program_read;
    if (program.is_stream() && !reading.keep_program) later = nullptr;
    Entry e;
    e.subtype = reading.record.summary.subtype;
    if (later) {
        later->push_back({std::move(reading), {}});
        e.decoder = later->back().done.get_future().share();
    } else {
        std::promise<Decoder> done;
        done.set_value(std::make_shared<const FontDecoder>(build_decoder(finish_font_record(std::move(reading)))));
        e.decoder = done.get_future().share();
    }
    if (id) by_object_.emplace(*id, e);
    return e;
}

Result<PendingFonts> read_page_decoders(const pdf::Document& doc, std::uint32_t page_number,
                                        const std::vector<FormWalkEntry>& forms, FontCache& cache) {
    auto fonts = page_font_dictionaries(doc, page_number, forms);
    if (!fonts.ok()) return fonts.error();
    PendingFonts out;
    out.table.reserve(fonts.value().size());
    out.decoders.reserve(fonts.value().size());
    for (const auto& [key, font] : fonts.value()) {
        FontCache::Entry e = cache.get(key, font, &out.unbuilt);
        out.table.push_back({key, e.subtype});
        out.decoders.emplace_back(key, std::move(e.decoder));
    }
    return out;
}

PageFonts build_page_decoders(PendingFonts pending, const pdf::UnderReader& under_reader) {
    for (FontCache::Unbuilt& u : pending.unbuilt) {
        try {
            const FontRecord record = finish_font_record(std::move(u.reading), under_reader);
            u.done.set_value(std::make_shared<const FontDecoder>(build_decoder(record)));
        } catch (...) {
            u.done.set_exception(std::current_exception());
        }
    }
    PageFonts out;
    out.table = std::move(pending.table);
    for (auto& [key, decoder] : pending.decoders) out.decoders.insert(key, decoder.get());
    return out;
}

Result<PageFonts> load_page_decoders(const pdf::Document& doc, std::uint32_t page_number,
                                     const std::vector<FormWalkEntry>& forms, FontCache& cache) {
    auto pending = read_page_decoders(doc, page_number, forms, cache);
    if (!pending.ok()) return pending.error();
    return build_page_decoders(std::move(pending.value()));
}

}  // namespace murvo
