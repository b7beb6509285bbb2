// The structure tree walk and the per-page groups.
//
// Input: the bodies of objects 10, 11, 12, ... separated by "endobj"; the
// harness wraps them in a two-page document whose catalog names object 10
// as its /StructTreeRoot (objects 3 and 5 are the pages, with /StructParents
// 0 and 1 for a /ParentTree to name) and whose pages show glyphs inside marked content with MCIDs 0 to 5.
#include <cstdio>
#include <string>
#include <vector>

#include "core/content/content.hpp"
#include "core/content/forms.hpp"
#include "core/extract/document.hpp"
#include "core/structure/structure.hpp"
#include "fuzz/fuzz.hpp"

namespace {

std::string wrap(std::string_view in) {
    std::vector<std::string> bodies = {
        "<< /Type /Catalog /Pages 2 0 R /StructTreeRoot 10 0 R /MarkInfo << /Marked true >> >>",
        "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /StructParents 0 >>",
        "",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 6 0 R /StructParents 1 >>",
        "",
        "null", "null", "null"};
    const std::string content =
        "BT /F1 12 Tf 72 700 Td /P << /MCID 0 >> BDC (ab) Tj EMC /Span << /MCID 1 >> BDC (cd) Tj "
        "EMC /P << /MCID 2 >> BDC (e) Tj /Span << /MCID 3 >> BDC (fg) Tj EMC EMC (h) Tj ET";
    const std::string content2 = "BT /F1 12 Tf 72 700 Td /P << /MCID 4 >> BDC (ab) Tj EMC "
                                 "/P << /MCID 5 >> BDC (cd) Tj EMC /P << /MCID 0 >> BDC (x) Tj EMC ET";
    bodies[3] = "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream";
    bodies[5] = "<< /Length " + std::to_string(content2.size()) + " >>\nstream\n" + content2 + "\nendstream";
    while (!in.empty() && bodies.size() < 4096) {
        std::size_t end = in.find("endobj");
        bodies.emplace_back(in.substr(0, end));
        in.remove_prefix(end == std::string_view::npos ? in.size() : end + 6);
    }
    return murvo::fuzz::pdf_file(bodies);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace murvo;
    auto doc = pdf::Document::load_bytes(wrap(fuzz::as_view(data, size)));
    if (!doc.ok()) return 0;
    const std::vector<PageEntry> pages = page_list(doc.value());
    const std::vector<StructElement> elements = read_structure_tree(doc.value(), pages);
    static const std::vector<FontSummary> fonts;
    static const std::vector<FormXObject> forms;
    static const FontDecoders decoders;
    for (const PageEntry& page : pages) {
        auto bytes = page_content(doc.value(), page.number);
        if (!bytes.ok()) continue;
        const PageContent content = interpret_page(bytes.value(), fonts, forms, decoders);
        for (const StructureTable& t : structure_tables_for_page(elements, page.number, content.mcid_spans,
                                                                 content.glyphs.size())) {
            fuzz::check(t.rows.size() >= 2);
            for (const auto& row : t.rows)
                for (const StructureCell& cell : row)
                    for (const auto& [start, end] : cell.ranges)
                        fuzz::check(start < end && end <= content.glyphs.size());
        }
        // The page's part of the tree, read through the parent tree, is
        // bounded the same way.
        const std::uint32_t wanted[] = {page.number};
        const auto part = read_structure_for_pages(doc.value(), pages, wanted);
        for (const auto* tree : {&elements, part ? &*part : nullptr}) {
            if (!tree) continue;
            const auto groups =
                structure_groups_for_page(*tree, page.number, content.mcid_spans, content.glyphs.size());
            if (!groups) continue;
            for (const StructureGroup& g : *groups) {
                fuzz::check(!g.ranges.empty());
                for (const auto& [start, end] : g.ranges) fuzz::check(start < end && end <= content.glyphs.size());
            }
        }
    }
    return 0;
}
