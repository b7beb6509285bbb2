// Annotation appearances and form-field values: the walk over a page's
// /Annots, the content it draws after the page's own, and the interpreter
// running both.
//
// Input: the bodies of objects 10, 11, 12, ... separated by "endobj"; the
// harness wraps them in a one-page document whose page (object 3) has
// /Annots 10 0 R and a font F1, and whose catalog has /AcroForm 11 0 R (its
// /DR serves appearances without resources of their own).
#include <string>
#include <unordered_set>
#include <vector>

#include "core/content/content.hpp"
#include "core/content/forms.hpp"
#include "core/extract/document.hpp"
#include "fuzz/fuzz.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace murvo;
    const std::string content = "BT /F1 12 Tf 72 700 Td (ab) Tj ET";
    std::vector<std::string> bodies = {
        "<< /Type /Catalog /Pages 2 0 R /AcroForm 11 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Annots 10 0 R "
        "/Resources << /Font << /F1 5 0 R >> >> >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        "null", "null", "null", "null"};
    fuzz::append_bodies(fuzz::as_view(data, size), bodies);
    auto doc = pdf::Document::load_bytes(fuzz::pdf_file(bodies));
    if (!doc.ok()) return 0;
    for (const PageEntry& page : page_list(doc.value())) {
        auto walk = walk_forms(doc.value(), page.number);
        if (!walk.ok()) continue;
        const std::size_t page_forms = walk.value().size();
        auto after = walk_annotations(doc.value(), page.number, walk.value());
        fuzz::check(after.ok());
        fuzz::check(walk.value().size() <= page_forms + max_annotation_forms);
        std::unordered_set<std::string> names;
        for (const FormWalkEntry& e : walk.value()) fuzz::check(names.insert(e.name).second);
        auto bytes = page_content(doc.value(), page.number);
        if (!bytes.ok()) continue;
        static const std::vector<FontSummary> fonts = {{"F1", "Type1"}};
        static const FontDecoders decoders;
        const PageContent drawn = interpret_page(bytes.value(), fonts, form_table(walk.value()), decoders,
                                                 after.value());
        for (const Glyph& g : drawn.glyphs) fuzz::check(g.font < drawn.font_keys.size());
        for (const ActualTextSpan& s : drawn.actual_text_spans)
            fuzz::check(s.start < s.end && s.end <= drawn.glyphs.size());
    }
    return 0;
}
