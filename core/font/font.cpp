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

Result<std::vector<FontRecord>> load_page_fonts(const pdf::Document& doc, std::uint32_t page_number,
                                                const std::vector<FormWalkEntry>& forms) {
    auto page = page_object(doc, page_number);
    if (!page.ok()) return page.error();
    std::vector<FontRecord> records;
    for (const auto& [name, font] : page_fonts(page.value()))
        records.push_back(read_font_record(sanitize_utf8(name), font));
    for (const FormWalkEntry& form : forms) {
        const pdf::Obj font_dict = form.resources.get("/Font");
        if (!font_dict.is_dict()) continue;
        for (auto& [name, font] : font_dict.entries()) {
            if (!font.is_dict()) continue;
            records.push_back(read_font_record(form.name + "/" + sanitize_utf8(name), font));
        }
    }
    return records;
}

}  // namespace murvo
