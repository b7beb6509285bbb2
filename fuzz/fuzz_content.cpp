// The content tokeniser and interpreter with a fixed set of fonts and
// forms, and the layout that the page pipeline runs on what they paint
// (lines, regions, tables, blocks, the assessment).
//
// Input: page content, then optionally "%FORM" and the content of form
// Fm0, then "%FORM" and the content of Fm0/Fm1. The page's resources also
// know F1 (WinAnsi), F2 (Type0 with a ToUnicode map) and Fm0/F1, and Fm0/Fm1
// draws Fm0/Fm1/Fm0 (the same bytes as Fm0 again, one level deeper).
#include <string>
#include <vector>

#include "core/blocks/blocks.hpp"
#include "core/content/content.hpp"
#include "core/detect/detect.hpp"
#include "fuzz/fuzz.hpp"

namespace {

using namespace murvo;

struct Fixture {
    std::vector<FontSummary> fonts;
    FontDecoders decoders;

    Fixture() {
        std::vector<FontRecord> records;
        for (const char* key : {"F1", "Fm0/F1"}) {
            FontRecord r;
            r.summary = {key, "TrueType"};
            r.base_encoding = "WinAnsiEncoding";
            r.differences = {{0xC7, "afii57415"}, {0xE1, "uni0644"}, {0xE3, "meemisolated"}};
            r.first_char = 32;
            r.widths.assign(224, 500);
            records.push_back(std::move(r));
        }
        FontRecord t;
        t.summary = {"F2", "Type0"};
        t.is_type0 = true;
        t.to_unicode = "begincmap 1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
                       "3 beginbfchar <0001> <0627> <0002> <0644> <0003> <FEDF> endbfchar\n"
                       "1 beginbfrange <0010> <0050> <0041> endbfrange endcmap\n";
        t.width_ranges = {{0, 0xFF, 600}, {0x100, 0x1FF, 0}};
        records.push_back(std::move(t));
        fonts = summaries(records);
        decoders = build_decoders(records);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const Fixture fixture;
    std::string_view parts[3];
    const std::size_t n = fuzz::split(fuzz::as_view(data, size), "%FORM", parts);
    std::vector<FormXObject> forms;
    if (n > 1) forms.push_back({"Fm0", std::string(parts[1]), {1, 0, 0, 1, 10, 10}});
    if (n > 2) {
        forms.push_back({"Fm0/Fm1", std::string(parts[2]), {0.5, 0, 0, 0.5, 0, 0}});
        forms.push_back({"Fm0/Fm1/Fm0", std::string(parts[1]), {1, 0, 0, 1, 0, 0}});
    }
    const PageContent content = interpret_page(parts[0], fixture.fonts, forms, fixture.decoders);

    const std::size_t glyphs = content.glyphs.size();
    for (const Glyph& g : content.glyphs) {
        fuzz::check(g.font < content.font_keys.size());
        fuzz::check(g.render_mode <= 7 && g.rotation <= 3);
        fuzz::check(!(g.size < 0) && !(g.advance < 0));
    }
    for (const ImagePlacement& p : content.placements) fuzz::check(p.glyphs_before <= glyphs);
    for (const ActualTextSpan& s : content.actual_text_spans) fuzz::check(s.start < s.end && s.end <= glyphs);
    for (const McidSpan& s : content.mcid_spans) fuzz::check(s.start < s.end && s.end <= glyphs);

    const BBox media{0, 0, 612, 792};
    AssembledPage page = assemble_page(content, fixture.decoders, media, {}, std::nullopt);
    const PageAssessment assessment = assess_page(1, content, fixture.decoders, page.lines);
    fuzz::check(!(assessment.confidence < 0) && !(assessment.confidence > 1));
    for (std::size_t i = 0; i < page.blocks.size(); ++i) {
        (void)block_text(page.blocks[i]);
    }
    return 0;
}
