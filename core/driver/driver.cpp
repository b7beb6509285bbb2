// The document driver: every engine stage in its order for each page, pages
// on several threads.
#include "core/driver/driver.hpp"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <optional>

#include "core/blocks/blocks.hpp"
#include "core/content/content.hpp"
#include "core/content/forms.hpp"
#include "core/detect/detect.hpp"
#include "core/driver/pool.hpp"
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

// What a page needs from the reader, read in one go: everything after it
// runs on plain records and may run on any thread, but for the images,
// read once the content has said where they are drawn (read_page_images).
struct PageInputs {
    PendingFonts pending_fonts;  // read under the reader, built away from it into `fonts`
    PageFonts fonts;
    PageContentParts content_parts;
    std::string content;      // joined from content_parts
    std::string annotations;  // appearance streams drawn after the content
    std::vector<FormXObject> forms;
    std::vector<FormWalkEntry> walk;  // reader objects: used and dropped under the reader
    std::vector<ImageSource> images;
    std::vector<ImagePlacement> glyph_placements;  // images drawn by Type 3 glyphs
};

Result<PageInputs> read_page_inputs(const pdf::Document& doc, std::uint32_t n,
                                    FontCache& font_cache, const ExtractOptions& options) {
    PageInputs in;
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
    auto fonts = read_page_decoders(doc, n, walk.value(), font_cache);
    if (!fonts.ok()) return fonts.error();
    in.pending_fonts = std::move(fonts.value());

    // Decoded later, away from the reader (join_page_content()).
    auto parts = read_page_content(doc, n);
    if (!parts.ok()) return parts.error();
    in.content_parts = std::move(parts.value());
    in.forms = form_table(walk.value());
    in.annotations = std::move(annotations);
    in.walk = std::move(walk.value());
    return in;
}

// A page between interpretation and the rest, which may need the
// structure tree.
struct Interpreted {
    PageInputs inputs;
    PageContent content;
};

Interpreted interpret(PageInputs in) {
    PageContent content = interpret_page(in.content, in.fonts.table, in.forms, in.fonts.decoders,
                                         in.annotations);
    return {std::move(in), std::move(content)};
}

// The images the page draws, directly, through forms or by Type 3 glyphs,
// read from the reader (the caller holds it) once the content says where
// they are drawn; the walk's reader objects go with it.
void read_page_images(const pdf::Document& doc, std::uint32_t n, Interpreted& page) {
    PageInputs& in = page.inputs;
    auto sources = collect_images(doc, n, in.walk, page.content.placements);
    if (sources.ok()) {
        in.images = std::move(sources.value());
        if (auto font_dicts = page_font_dictionaries(doc, n, in.walk); font_dicts.ok())
            in.glyph_placements = collect_glyph_images(page.content, font_dicts.value(), in.images);
    }
    in.walk.clear();
}

Page finish_page(const PageEntry& entry, Interpreted page_state,
                 const std::vector<StructElement>& structure, ReadingOrder order) {
    const std::uint32_t n = entry.number;
    PageInputs& in = page_state.inputs;
    const PageContent& content = page_state.content;
    const FontDecoders& decoders = in.fonts.decoders;

    auto groups = page_groups(structure, n, content, order);

    std::vector<PlacedImage> images;
    if (in.glyph_placements.empty()) {
        images = place_images(in.images, content.placements);
    } else {
        in.glyph_placements.insert(in.glyph_placements.begin(), content.placements.begin(),
                                   content.placements.end());
        images = place_images(in.images, in.glyph_placements);
    }
    in.images.clear();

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

// The structure tree of a tagged document, read on a reader of its own so
// that the pages need not wait for it (a long document's tree takes as long
// as several pages). A page interpreted before the tree is there is parked,
// and finished by whichever thread is free once it is.
class StructureTree {
  public:
    explicit StructureTree(bool pending) : ready_(!pending) {}

    // Called once, when the tree has been read.
    void publish(std::vector<StructElement> elements) {
        std::lock_guard lock(mutex_);
        elements_ = std::move(elements);
        ready_ = true;
    }
    // Finishes the page now if the tree is there; parks it otherwise.
    template <class Finish>
    void finish_or_park(std::size_t i, Interpreted page, Finish&& finish) {
        {
            std::lock_guard lock(mutex_);
            if (!ready_) {
                parked_.emplace_back(i, std::move(page));
                return;
            }
        }
        finish(i, std::move(page), elements_);
    }
    // Finishes parked pages until none is left (nothing while the tree is
    // still being read).
    template <class Finish>
    void drain(Finish&& finish) {
        for (;;) {
            std::unique_lock lock(mutex_);
            if (!ready_ || parked_.empty()) return;
            auto [i, page] = std::move(parked_.back());
            parked_.pop_back();
            lock.unlock();
            finish(i, std::move(page), elements_);
        }
    }

  private:
    std::mutex mutex_;
    bool ready_;
    std::vector<StructElement> elements_;
    std::vector<std::pair<std::size_t, Interpreted>> parked_;
};

// Asking for at most one page in this many reads only those pages' part of
// the structure tree.
constexpr std::size_t few_pages_share = 4;

// The reader is one object model that must not be entered from two threads,
// and lookups can change what it holds (a damaged file is repaired as it is
// read): pages read their inputs one at a time, in page order, exactly as a
// sequential run does, and the rest of each page runs in parallel. Whoever
// holds the reader reads the next page, so no thread waits for another to
// be scheduled.
class Reading {
  public:
    // Runs `f` holding the reader.
    template <class F>
    auto with_reader(F&& f) {
        std::lock_guard lock(mutex_);
        return f();
    }
    // Reads the next page with `read(i)` and returns its position i.
    template <class F>
    std::size_t next(F&& read) {
        std::lock_guard lock(mutex_);
        const std::size_t i = next_++;
        read(i);
        return i;
    }

  private:
    std::mutex mutex_;
    std::size_t next_ = 0;
};

Result<std::vector<Page>> extract_pages(const pdf::Document& doc, const ExtractOptions& options) {
    // Only the pages asked for are looked at; asking for a page past the
    // end is the missing-page error, naming the page count.
    // A page past the page tree's own count is looked for in the whole map.
    bool past = false;
    for (std::uint32_t n : options.pages) past = past || n > doc.page_count();
    for (const auto& span : options.page_spans) past = past || span.second > doc.page_count();
    if (past) doc.pages();
    const std::size_t page_count = doc.page_count();
    for (std::uint32_t n : options.pages)
        if (n == 0 || n > page_count) return ExtractError::missing(n, std::uint32_t(page_count));
    std::vector<std::uint32_t> chosen = options.pages;
    if (!options.page_spans.empty()) {
        for (const auto& [first, last] : options.page_spans)
            for (std::uint64_t n = first; n <= std::min<std::uint64_t>(last, page_count); ++n)
                chosen.push_back(std::uint32_t(n));
        if (chosen.empty())
            return ExtractError::missing(options.page_spans.front().first, std::uint32_t(page_count));
        std::sort(chosen.begin(), chosen.end());
        chosen.erase(std::unique(chosen.begin(), chosen.end()), chosen.end());
    }
    const std::vector<PageEntry> entries =
        chosen.empty() ? page_list(doc) : page_list(doc, chosen);
    const bool tagged = options.order != ReadingOrder::layout &&
                        doc.catalog().get("/StructTreeRoot").is_dict();
    StructureTree structure(tagged);
    // Fonts are read once per document, however many pages use them.
    FontCache font_cache;
    const std::size_t count = entries.size();
    std::vector<std::optional<Page>> done(count);
    // The first page (in order) that failed ends the extraction, with its
    // reading error or its exception; no page after a failed reading is read.
    std::optional<std::pair<std::size_t, ExtractError>> error;
    std::vector<std::exception_ptr> thrown(count);
    std::atomic<bool> stop{false};
    Reading reading;
    // Data that only the reader's own filters decode is read through it.
    const pdf::UnderReader under_reader = [&](const std::function<void()>& f) { reading.with_reader(f); };
    auto finish = [&](std::size_t i, Interpreted page, const std::vector<StructElement>& tree) {
        try {
            done[i].emplace(finish_page(entries[i], std::move(page), tree, options.order));
        } catch (...) {
            thrown[i] = std::current_exception();
            stop.store(true, std::memory_order_relaxed);
        }
    };
    // Task 0 of a tagged document reads the tree; the pages follow.
    const std::size_t first_page = tagged ? 1 : 0;
    std::exception_ptr tree_thrown;
    run_parallel(first_page + count, options.threads, [&](std::size_t task) {
        if (task < first_page) {
            std::vector<StructElement> tree;
            try {
                // A few pages of a long document: only their part of the
                // tree, read through the parent tree on the page reader.
                std::optional<std::vector<StructElement>> part;
                if (!chosen.empty() && chosen.size() * few_pages_share <= page_count) {
                    part = reading.with_reader([&] {
                        // Elements name their pages by object: the whole page map.
                        const std::vector<pdf::Obj>& all = doc.pages();
                        std::vector<PageEntry> pages;
                        pages.reserve(all.size());
                        for (std::size_t k = 0; k < all.size(); ++k)
                            pages.push_back({std::uint32_t(k + 1), all[k], {}, 0});
                        return read_structure_for_pages(doc, pages, chosen);
                    });
                }
                if (part) {
                    tree = std::move(*part);
                } else {
                    // The whole tree names pages by object: the page map's
                    // objects, by number.
                    std::vector<std::optional<pdf::ObjId>> page_ids;
                    reading.with_reader([&] {
                        for (const pdf::Obj& page : doc.pages()) page_ids.push_back(page.id());
                    });
                    if (auto reader = doc.reopen(); reader.ok()) {
                        const pdf::Document& own = reader.value();
                        std::vector<PageEntry> pages;
                        pages.reserve(page_ids.size());
                        for (std::size_t k = 0; k < page_ids.size(); ++k)
                            pages.push_back({std::uint32_t(k + 1),
                                             page_ids[k] ? own.object(*page_ids[k]) : pdf::Obj(), {}, 0});
                        tree = read_structure_tree(own, pages);
                    }
                }
            } catch (...) {
                tree_thrown = std::current_exception();
            }
            structure.publish(std::move(tree));
            structure.drain(finish);
            return;
        }
        std::optional<PageInputs> inputs;
        const std::size_t i = reading.next([&](std::size_t i) {
            if (stop.load(std::memory_order_relaxed)) return;
            try {
                auto read = read_page_inputs(doc, entries[i].number, font_cache, options);
                if (read.ok()) {
                    inputs.emplace(std::move(read.value()));
                    return;
                }
                error.emplace(i, read.error());
            } catch (...) {
                thrown[i] = std::current_exception();
            }
            stop.store(true, std::memory_order_relaxed);
        });
        if (inputs) {
            std::optional<Interpreted> page;
            try {
                inputs->fonts = build_page_decoders(std::move(inputs->pending_fonts), under_reader);
                inputs->content = join_page_content(std::move(inputs->content_parts), under_reader);
                inputs->content_parts = {};
                page.emplace(interpret(std::move(*inputs)));
                reading.with_reader([&] { read_page_images(doc, entries[i].number, *page); });
            } catch (...) {
                thrown[i] = std::current_exception();
                stop.store(true, std::memory_order_relaxed);
            }
            if (page) structure.finish_or_park(i, std::move(*page), finish);
        }
        structure.drain(finish);
    });
    if (tree_thrown) std::rethrow_exception(tree_thrown);
    const std::size_t error_at = error ? error->first : count;
    for (std::size_t i = 0; i < error_at; ++i)
        if (thrown[i]) std::rethrow_exception(thrown[i]);
    if (error) return error->second;
    std::vector<Page> pages;
    pages.reserve(count);
    for (auto& p : done) pages.push_back(std::move(*p));
    mark_continued_tables(pages);
    return pages;
}

// Some pages asked for: only those are looked up in the page tree.
pdf::PageMap page_map_for(const ExtractOptions& options) {
    return options.pages.empty() && options.page_spans.empty() ? pdf::PageMap::whole : pdf::PageMap::on_demand;
}

}  // namespace

Result<std::vector<Page>> extract_document(const std::string& path,
                                           const ExtractOptions& options) {
    auto doc = open_document(path, options.password, page_map_for(options));
    if (!doc.ok()) return doc.error();
    return extract_pages(doc.value(), options);
}

Result<std::vector<Page>> extract_document_bytes(std::string bytes, const ExtractOptions& options) {
    auto doc = pdf::Document::load_bytes(std::move(bytes), options.password, page_map_for(options));
    if (!doc.ok()) return doc.error();
    return extract_pages(doc.value(), options);
}

Result<std::vector<Page>> extract_document(const std::string& path, const ExtractOptions& options,
                                           DocumentInfo& info) {
    auto doc = open_document(path, options.password, page_map_for(options));
    if (!doc.ok()) return doc.error();
    info = read_document_info(doc.value());
    return extract_pages(doc.value(), options);
}

Result<std::vector<Page>> extract_document_bytes(std::string bytes, const ExtractOptions& options,
                                                 DocumentInfo& info) {
    auto doc = pdf::Document::load_bytes(std::move(bytes), options.password, page_map_for(options));
    if (!doc.ok()) return doc.error();
    info = read_document_info(doc.value());
    return extract_pages(doc.value(), options);
}

}  // namespace murvo
