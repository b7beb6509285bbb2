/*
 * Turns a path into a loaded document, then answers questions about it: page geometry, attributes
 * found on ancestors, descriptive strings and the outline. A load error or a page number out of
 * range comes back as an error result, while bad values inside the document turn into defaults or
 * empty optionals. Page listing goes through one helper that climbs the parent chain for the box
 * and the rotation. The outline walk appends to one flat list and resolves each entry's target as
 * it goes.
 */
#include "core/extract/document.hpp"

#include <cerrno>
#include <cstdio>
#include <map>
#include <set>

#include <sys/stat.h>

#include "core/extract/unicode.hpp"

namespace murvo {

Result<pdf::Document> open_document(const std::string& path,
                                    const std::optional<std::string>& password, pdf::PageMap map) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return ExtractError::unreadable(sanitize_utf8(path), errno);
    // A directory opens for reading here; only reading it would fail.
    struct stat st;
    // Asks the open handle rather than the path, so this must run before the fclose below.
    const bool directory = ::fstat(::fileno(f), &st) == 0 && S_ISDIR(st.st_mode);
    std::fclose(f);
    if (directory) return ExtractError::unreadable(sanitize_utf8(path), EISDIR);
    return pdf::Document::load_file(path, password, map);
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
        // The round trip through float drops digits: 0.1 comes out as about 0.10000000149.
        v[i] = double(float(d));
    }
    // The corners may come in any order: [612 792 0 0] gives 0, 0, 612, 792. `out` is written only
    // here, so a rejected box leaves it untouched.
    out = {std::min(v[0], v[2]), std::min(v[1], v[3]), std::max(v[0], v[2]), std::max(v[1], v[3])};
    return true;
}

// Reduces any whole number of degrees to quarter turns: -90 leaves remainder -90, becomes 270 and
// gives 3; 450 gives 1. Angles that are no multiple of 90, such as 45, and values that are no
// integer give 0.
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

// `i` counts from zero and must be below the page count; the number stored is one higher.
PageEntry page_entry(const pdf::Document& doc, std::size_t i) {
    PageEntry e;
    e.number = std::uint32_t(i + 1);
    e.object = doc.page(i);
    if (!read_media_box(inherited(e.object, "/MediaBox"), e.media_box)) e.media_box = default_media_box;
    e.rotation = read_rotation(inherited(e.object, "/Rotate"));
    return e;
}

}  // namespace

std::vector<PageEntry> page_list(const pdf::Document& doc) {
    std::vector<PageEntry> out;
    const std::size_t count = doc.pages().size();
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) out.push_back(page_entry(doc, i));
    return out;
}

std::vector<PageEntry> page_list(const pdf::Document& doc, const std::vector<std::uint32_t>& numbers) {
    std::vector<PageEntry> out;
    out.reserve(numbers.size());
    for (std::uint32_t n : numbers)
        if (n >= 1 && n <= doc.page_count()) out.push_back(page_entry(doc, n - 1));
    return out;
}

pdf::Obj inherited(const pdf::Obj& page, std::string_view key) {
    pdf::Obj node = page;
    for (int level = 0; level < max_parent_levels; ++level) {
        if (!node.is_dict()) return {};
        // The nearest dictionary holding the key wins, even when its value turns out unusable: a
        // page with a malformed /MediaBox gets the default box, not its ancestor's.
        if (node.has_key(key)) return node.get(key);
        pdf::Obj parent = node.get("/Parent");
        if (!parent.is_reference()) return {};
        node = parent;
    }
    return {};
}

Result<pdf::Obj> page_object(const pdf::Document& doc, std::uint32_t number) {
    if (number == 0 || number > doc.page_count()) return ExtractError::missing(number);
    return doc.page(number - 1);
}

}  // namespace murvo

namespace murvo {

namespace {

// An entry that is missing or no string stays distinct from an empty string: the first gives
// nullopt, the second a value.
std::optional<std::string> info_string(const pdf::Obj& info, std::string_view key) {
    const pdf::Obj value = info.get(key);
    if (!value.is_string()) return std::nullopt;
    return pdf_document_text(value.string_bytes());
}

// A name tree lookup (/Names arrays of key, value pairs; /Kids below),
// bounded in depth and in nodes visited.
pdf::Obj name_tree_find(const pdf::Obj& node, const std::string& key, int depth, int& budget) {
    // `budget` is one counter for the whole search, passed by reference through the recursion, so
    // wide trees end too; `depth` limits the stack.
    if (depth > 32 || --budget < 0 || !node.is_dict()) return {};
    const pdf::Obj names = node.get("/Names");
    if (names.is_array()) {
        // A last key without a value is ignored: with five elements only the pairs at 0 and 2 are
        // tried.
        for (std::size_t i = 0, n = names.size(); i + 1 < n; i += 2)
            if (names.at(i).string_bytes() == key) return names.at(i + 1);
    }
    const pdf::Obj kids = node.get("/Kids");
    for (std::size_t i = 0, n = kids.size(); i < n; ++i) {
        const pdf::Obj kid = kids.at(i);
        const pdf::Obj limits = kid.get("/Limits");
        // Skips a subtree whose key range excludes the key; a kid without such a range is searched
        // in full.
        if (limits.size() == 2 && limits.at(0).is_string() &&
            (key < limits.at(0).string_bytes() || key > limits.at(1).string_bytes()))
            continue;
        pdf::Obj found = name_tree_find(kid, key, depth + 1, budget);
        if (!found.is_null()) return found;
    }
    return {};
}

// Walks the outline in reading order, looping over siblings and recursing into children, so a long
// sibling chain uses no stack. The item list and the visited set are shared by all levels.
class OutlineReader {
  public:
    OutlineReader(const pdf::Document& doc, std::vector<OutlineItem>& out) : doc_(doc), out_(out) {}

    void read(const pdf::Obj& first, std::uint32_t level) {
        if (level > max_outline_depth) return;
        pdf::Obj item = first;
        while (item.is_dict() && out_.size() < max_outline_items) {
            if (auto id = item.id()) {
                // Meeting an object again ends this sibling chain, which stops cycles through
                // /Next as well as /First.
                if (!visited_.insert(*id).second) return;
            }
            OutlineItem entry;
            entry.level = level;
            entry.title = pdf_document_text(item.get("/Title").string_bytes());
            entry.page = target_page(item);
            // Stored before its children are read, so a parent precedes them and `level` is enough
            // to rebuild the tree: levels 1, 2, 1 mean a child under the first item.
            out_.push_back(std::move(entry));
            read(item.get("/First"), level + 1);
            item = item.get("/Next");
        }
    }

  private:
    // /Dest takes precedence; the action is consulted only when it is null.
    std::optional<std::uint32_t> target_page(const pdf::Obj& item) {
        pdf::Obj dest = item.get("/Dest");
        if (dest.is_null()) {
            const pdf::Obj action = item.get("/A");
            if (action.get("/S").is_name("GoTo")) dest = action.get("/D");
        }
        // A named destination, through the catalog's dictionary or name tree.
        for (int hops = 0; hops < 4 && (dest.is_name() || dest.is_string()); ++hops) {
            if (dest.is_name()) {
                std::string name;
                dest.try_name(name);
                dest = doc_.catalog().get("/Dests").get("/" + name);
            } else {
                int budget = 4096;
                dest = name_tree_find(doc_.catalog().get("/Names").get("/Dests"),
                                      dest.string_bytes(), 0, budget);
            }
            // A lookup may give a dictionary that holds the destination under /D.
            if (dest.is_dict()) dest = dest.get("/D");
        }
        if (!dest.is_array() || dest.size() == 0) return std::nullopt;
        const pdf::Obj page = dest.at(0);
        if (auto id = page.id()) {
            // Pages by object, made when the first destination needs them.
            if (!numbered_) {
                const auto& pages = doc_.pages();
                for (std::size_t i = 0; i < pages.size(); ++i)
                    if (auto page_id = pages[i].id()) page_numbers_.emplace(*page_id, std::uint32_t(i + 1));
                numbered_ = true;
            }
            auto it = page_numbers_.find(*id);
            if (it != page_numbers_.end()) return it->second;
            return std::nullopt;
        }
        // Destinations into other documents give a page index instead.
        long long index = 0;
        // The index counts from zero: in a ten-page document 9 gives page 10, and 10 gives
        // nothing. The sign is tested before the cast, which would make a negative index huge.
        if (page.try_int(index) && index >= 0 && std::size_t(index) < doc_.page_count())
            return std::uint32_t(index + 1);
        return std::nullopt;
    }

    // Both references must outlive the reader.
    const pdf::Document& doc_;
    std::vector<OutlineItem>& out_;
    std::map<pdf::ObjId, std::uint32_t> page_numbers_;
    // A flag of its own, since the map can stay empty after the pages were scanned.
    bool numbered_ = false;
    std::set<pdf::ObjId> visited_;
};

}  // namespace

DocumentInfo read_document_info(const pdf::Document& doc) {
    DocumentInfo info;
    const pdf::Obj dict = doc.trailer().get("/Info");
    if (dict.is_dict()) {
        info.title = info_string(dict, "/Title");
        info.author = info_string(dict, "/Author");
        info.subject = info_string(dict, "/Subject");
        info.keywords = info_string(dict, "/Keywords");
        info.creator = info_string(dict, "/Creator");
        info.producer = info_string(dict, "/Producer");
        info.creation_date = info_string(dict, "/CreationDate");
        info.modification_date = info_string(dict, "/ModDate");
    }
    // The reader appends straight into info.outline; top-level items have level 1.
    OutlineReader(doc, info.outline).read(doc.catalog().get("/Outlines").get("/First"), 1);
    return info;
}

}  // namespace murvo
