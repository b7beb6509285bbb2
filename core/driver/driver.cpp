// The document driver: every engine stage in its order, one page at a time.
#include "core/driver/driver.hpp"

#include <algorithm>

#include "core/blocks/blocks.hpp"
#include "core/content/content.hpp"
#include "core/content/forms.hpp"
#include "core/detect/detect.hpp"
#include "core/extract/document.hpp"
#include "core/font/font.hpp"
#include "core/images/images.hpp"
#include "core/structure/structure.hpp"
#include "core/tables/tables.hpp"

namespace murvo {

namespace {

// The page's structure groups as the reading order option asks: none when
// the page is read by its geometry, any the tree gives when the structure
// is asked for, and those covering most of the page otherwise.
std::optional<std::vector<StructureGroup>> page_groups(const std::vector<StructElement>& structure,
                                                      std::uint32_t n, const PageContent& content,
                                                      ReadingOrder order) {
    if (order == ReadingOrder::layout) return std::nullopt;
    const double coverage = order == ReadingOrder::structure ? 0.0 : structure_coverage;
    return structure_groups_for_page(structure, n, content.mcid_spans, content.glyphs.size(),
                                     coverage);
}

Result<Page> extract_page(const pdf::Document& doc, const PageEntry& entry,
                          const std::vector<StructElement>& structure, FontCache& font_cache,
                          const ExtractOptions& options) {
    const std::uint32_t n = entry.number;

    // The form walk serves both the fonts of forms and the form table;
    // annotation appearances join it as forms drawn after the content.
    auto walk = walk_forms(doc, n);
    if (!walk.ok()) return walk.error();
    std::string annotations;
    if (options.annotations) {
        auto drawn = walk_annotations(doc, n, walk.value());
        if (!drawn.ok()) return drawn.error();
        annotations = std::move(drawn.value());
    }
    auto fonts = load_page_decoders(doc, n, walk.value(), font_cache);
    if (!fonts.ok()) return fonts.error();
    const std::vector<FontSummary>& font_table = fonts.value().table;
    const FontDecoders& decoders = fonts.value().decoders;

    auto bytes = page_content(doc, n);
    if (!bytes.ok()) return bytes.error();
    const std::vector<FormXObject> forms = form_table(walk.value());

    const PageContent content =
        interpret_page(bytes.value(), font_table, forms, decoders, annotations);

    auto groups = page_groups(structure, n, content, options.order);

    auto sources = collect_images(doc, n, walk.value(), content.placements);
    if (!sources.ok()) return sources.error();
    // Images painted by Type 3 glyphs join the placements the content made.
    std::vector<ImagePlacement> glyph_placements;
    if (auto font_dicts = page_font_dictionaries(doc, n, walk.value()); font_dicts.ok())
        glyph_placements = collect_glyph_images(content, font_dicts.value(), sources.value());
    std::vector<PlacedImage> images;
    if (glyph_placements.empty()) {
        images = place_images(sources.value(), content.placements);
    } else {
        glyph_placements.insert(glyph_placements.begin(), content.placements.begin(),
                                content.placements.end());
        images = place_images(sources.value(), glyph_placements);
    }
    sources.value().clear();

    const std::vector<StructureTable> tagged_tables =
        groups ? structure_tables_for_page(structure, n, content.mcid_spans, content.glyphs.size())
               : std::vector<StructureTable>{};
    AssembledPage assembled =
        assemble_page(content, decoders, entry.media_box, std::move(images), groups, tagged_tables);

    Page page;
    page.number = n;
    page.width = entry.media_box.x1 - entry.media_box.x0;
    page.height = entry.media_box.y1 - entry.media_box.y0;
    page.rotation = entry.rotation;
    page.tagged = groups.has_value();
    page.assessment = assess_page(n, content, decoders, assembled.lines);
    page.lines = std::move(assembled.lines);
    page.blocks = std::move(assembled.blocks);
    return page;
}

Result<std::vector<Page>> extract_pages(const pdf::Document& doc, const ExtractOptions& options) {
    const std::vector<PageEntry> all = page_list(doc);
    const std::vector<StructElement> structure = options.order == ReadingOrder::layout
                                                     ? std::vector<StructElement>{}
                                                     : read_structure_tree(doc, all);
    std::vector<PageEntry> entries = all;
    if (!options.pages.empty()) {
        std::erase_if(entries, [&](const PageEntry& e) {
            return !std::binary_search(options.pages.begin(), options.pages.end(), e.number);
        });
    }
    // Fonts are read once per document, however many pages use them.
    FontCache font_cache;
    std::vector<Page> pages;
    pages.reserve(entries.size());
    for (const PageEntry& entry : entries) {
        auto page = extract_page(doc, entry, structure, font_cache, options);
        if (!page.ok()) return page.error();
        pages.push_back(std::move(page.value()));
    }
    mark_continued_tables(pages);
    return pages;
}

}  // namespace

Result<std::vector<Page>> extract_document(const std::string& path,
                                           const ExtractOptions& options) {
    auto doc = open_document(path, options.password);
    if (!doc.ok()) return doc.error();
    return extract_pages(doc.value(), options);
}

Result<std::vector<Page>> extract_document_bytes(std::string bytes, const ExtractOptions& options) {
    auto doc = pdf::Document::load_bytes(std::move(bytes), options.password);
    if (!doc.ok()) return doc.error();
    return extract_pages(doc.value(), options);
}

Result<std::vector<Page>> extract_document(const std::string& path, const ExtractOptions& options,
                                           DocumentInfo& info) {
    auto doc = open_document(path, options.password);
    if (!doc.ok()) return doc.error();
    info = read_document_info(doc.value());
    return extract_pages(doc.value(), options);
}

Result<std::vector<Page>> extract_document_bytes(std::string bytes, const ExtractOptions& options,
                                                 DocumentInfo& info) {
    auto doc = pdf::Document::load_bytes(std::move(bytes), options.password);
    if (!doc.ok()) return doc.error();
    info = read_document_info(doc.value());
    return extract_pages(doc.value(), options);
}

}  // namespace murvo
