// Debug tool: the line path on one page of a real PDF. Runs the page's
// fonts, content and forms through the interpreter, prepares and attaches
// the glyphs, groups all of them by baseline and prints each built line,
// top first. With --glyphs it also prints every glyph of the page (painting
// order: index, font, code, text, position, advance, size, rotation, the
// reading-frame position after attachment, and the horizontal extent of the
// glyph's ink relative to its origin when the font program gives it).
//
//   bench_dump_lines FILE.pdf [PAGE|all] [--glyphs]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/arabic/lines.hpp"
#include "core/content/content.hpp"
#include "core/content/forms.hpp"
#include "core/extract/document.hpp"
#include "core/extract/format.hpp"
#include "core/extract/unicode.hpp"
#include "core/font/font.hpp"

using namespace murvo;

namespace {

bool dump_page(const pdf::Document& doc, std::uint32_t page_number, bool glyphs) {
    auto walk = walk_forms(doc, page_number);
    if (!walk.ok()) return false;
    auto records = load_page_fonts(doc, page_number, walk.value());
    auto content_bytes = page_content(doc, page_number);
    if (!records.ok() || !content_bytes.ok()) return false;
    const FontDecoders decoders = build_decoders(records.value());
    const std::vector<FormXObject> forms = form_table(walk.value());
    const PageContent content =
        interpret_page(content_bytes.value(), summaries(records.value()), forms, decoders);

    LayoutPage page = prepare_glyphs(content, decoders);
    attach_zero_width_glyphs(page);

    if (glyphs) {
        for (const LayoutGlyph& g : page.glyphs) {
            const Glyph& raw = content.glyphs[g.index];
            std::string text;
            for (char32_t c : page.texts[g.index]) {
                char buf[16];
                std::snprintf(buf, sizeof buf, "%sU+%04X", text.empty() ? "" : " ", unsigned(c));
                text += buf;
            }
            std::string ink;
            const FontDecoder* d = decoders.find(content.font_key(raw));
            if (auto e = d ? ink_extent(*d, raw.code) : std::nullopt)
                ink = " ink=" + format_fixed(e->first * raw.size, 2) + ".." + format_fixed(e->second * raw.size, 2);
            std::printf("%5u %-8s %5u [%s] %s x=%s y=%s adv=%s size=%s rot=%u u=%s v=%s%s%s\n", g.index,
                        content.font_key(raw).c_str(), raw.code, text.c_str(),
                        to_utf8(page.texts[g.index]).c_str(), format_fixed(raw.x, 2).c_str(),
                        format_fixed(raw.y, 2).c_str(), format_fixed(raw.advance, 2).c_str(),
                        format_fixed(raw.size, 2).c_str(), unsigned(raw.rotation),
                        format_fixed(g.u, 2).c_str(), format_fixed(g.v, 2).c_str(), ink.c_str(),
                        g.attached ? " attached" : "");
        }
        std::printf("\n");
    }
    for (const Line& line : build_lines(page, group_into_lines(page.glyphs)))
        std::printf("%s\n", line.text.c_str());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE.pdf [PAGE|all] [--glyphs]\n", argv[0]);
        return 2;
    }
    std::uint32_t page_number = 1;
    bool glyphs = false, all = false;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--glyphs") == 0)
            glyphs = true;
        else if (std::strcmp(argv[i], "all") == 0)
            all = true;
        else
            page_number = std::uint32_t(std::strtoul(argv[i], nullptr, 10));
    }
    auto doc = open_document(argv[1]);
    if (!doc.ok()) {
        std::fprintf(stderr, "%s\n", doc.error().message().c_str());
        return 1;
    }
    if (all) {
        for (const PageEntry& entry : page_list(doc.value())) dump_page(doc.value(), entry.number, glyphs);
        return 0;
    }
    if (!dump_page(doc.value(), page_number, glyphs)) {
        std::fprintf(stderr, "page %u does not exist\n", page_number);
        return 1;
    }
    return 0;
}
