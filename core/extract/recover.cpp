// Reaching the pages of a damaged file: page-tree walks that stop at
// loops, the page tree found among the objects, and a second reading with
// the cross-reference data rebuilt by the reader.
#include "core/extract/recover.hpp"

#include <cctype>
#include <climits>
#include <map>
#include <set>

#include <qpdf/QPDF.hh>

namespace murvo::pdf::recover {

namespace {

bool contains(std::string_view s, std::string_view what) { return s.find(what) != std::string_view::npos; }

bool is_type(QPDFObjectHandle& h, const char* type) {
    return h.isDictionary() && h.getKey("/Type").isNameAndEquals(type);
}

// Appends the pages below the page tree node `top` to `out` in document
// order. Every node is entered at most once (`entered` is shared by the
// walks of one document), so a loop ends and the work is bounded by the
// size of the file. A leaf is a dictionary without /Kids that is not
// itself a /Pages node; a page listed twice is kept twice, as the reader
// does.
void walk(QPDFObjectHandle top, std::set<QPDFObjGen>& entered, std::vector<QPDFObjectHandle>& out) {
    std::vector<QPDFObjectHandle> stack;
    try {
        if (!top.isDictionary() || !top.getKey("/Kids").isArray()) return;  // no page tree node
        stack.push_back(std::move(top));
    } catch (const std::exception&) {
        return;
    }
    while (!stack.empty()) {
        QPDFObjectHandle h = std::move(stack.back());
        stack.pop_back();
        try {
            if (!h.isDictionary()) continue;
            QPDFObjectHandle kids = h.getKey("/Kids");
            if (kids.isArray() && !is_type(h, "/Page")) {
                if (h.isIndirect() && !entered.insert(h.getObjGen()).second) continue;
                for (int i = kids.getArrayNItems(); i-- > 0;) stack.push_back(kids.getArrayItem(i));
            } else if (!is_type(h, "/Pages")) {
                out.push_back(h);
            }
        } catch (const std::exception&) {
            // An object the reader cannot resolve is no page.
        }
    }
}

// The pages that can be reached when the reader's own page list fails.
std::vector<QPDFObjectHandle> reachable_pages(QPDF& qpdf) {
    std::set<QPDFObjGen> entered;
    std::vector<QPDFObjectHandle> best;
    QPDFObjectHandle best_catalog;
    auto consider = [&](QPDFObjectHandle top, const QPDFObjectHandle& catalog) {
        if (top.isIndirect() && entered.count(top.getObjGen())) return;  // inside a tree walked already
        std::vector<QPDFObjectHandle> pages;
        walk(std::move(top), entered, pages);
        if (pages.size() > best.size()) {
            best = std::move(pages);
            best_catalog = catalog;
        }
    };

    // The catalog the trailer names: its page tree, loops cut.
    QPDFObjectHandle trailer;
    try {
        trailer = qpdf.getTrailer();
        QPDFObjectHandle root = trailer.getKey("/Root");
        if (root.isDictionary()) consider(root.getKey("/Pages"), root);
    } catch (const std::exception&) {
    }
    if (!best.empty()) return best;

    // Otherwise the objects themselves, in object-number order: a
    // catalog's page tree, else a top page tree node's, else every page.
    std::vector<QPDFObjectHandle> catalogs, tops, leaves;
    std::map<QPDFObjGen, QPDFXRefEntry> table;
    try {
        table = qpdf.getXRefTable();
    } catch (const std::exception&) {
    }
    for (const auto& [og, entry] : table) {
        try {
            QPDFObjectHandle h = qpdf.getObjectByObjGen(og);
            if (is_type(h, "/Catalog")) {
                catalogs.push_back(h);
            } else if (is_type(h, "/Pages")) {
                if (!h.getKey("/Parent").isDictionary()) tops.push_back(h);
            } else if (is_type(h, "/Page")) {
                leaves.push_back(h);
            }
        } catch (const std::exception&) {
        }
    }
    for (auto& c : catalogs) {
        try {
            consider(c.getKey("/Pages"), c);
        } catch (const std::exception&) {
        }
    }
    for (auto& t : tops) consider(t, QPDFObjectHandle());
    if (best.empty()) return leaves;
    // The catalog whose pages are read stands for the document's own, so
    // that what hangs from it (structure tree, outline) is found too.
    try {
        if (best_catalog.isInitialized() && trailer.isDictionary() &&
            !(trailer.getKey("/Root").isDictionary() &&
              trailer.getKey("/Root").getObjGen() == best_catalog.getObjGen()))
            trailer.replaceKey("/Root", best_catalog);
    } catch (const std::exception&) {
    }
    return best;
}

bool is_space(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// True when the decimal digits [from, to) make a number above INT_MAX.
bool too_large(const std::string& s, std::size_t from, std::size_t to) {
    while (from < to && s[from] == '0') ++from;
    if (to - from > 10) return true;
    if (to - from < 10) return false;
    return std::stoll(s.substr(from, to - from)) > INT_MAX;
}

// Blanks every object header ("N G obj") whose numbers do not fit the
// reader's integers: the reader's rebuild would stop at it.
void blank_huge_object_headers(std::string& s) {
    for (std::size_t at = s.find("obj"); at != std::string::npos; at = s.find("obj", at + 3)) {
        std::size_t i = at;
        if (i == 0 || !is_space(s[i - 1])) continue;
        while (i > 0 && is_space(s[i - 1])) --i;
        const std::size_t gen_end = i;
        while (i > 0 && is_digit(s[i - 1])) --i;
        const std::size_t gen_start = i;
        if (gen_start == gen_end || i == 0 || !is_space(s[i - 1])) continue;
        while (i > 0 && is_space(s[i - 1])) --i;
        const std::size_t num_end = i;
        while (i > 0 && is_digit(s[i - 1])) --i;
        const std::size_t num_start = i;
        if (num_start == num_end) continue;
        if (too_large(s, num_start, num_end) || too_large(s, gen_start, gen_end))
            s.replace(num_start, at + 3 - num_start, at + 3 - num_start, ' ');
    }
}

}  // namespace

std::vector<QPDFObjectHandle> page_map(QPDF& qpdf) {
    try {
        std::vector<QPDFObjectHandle> pages = qpdf.getAllPages();
        if (!pages.empty()) return pages;
        // An empty list: a true empty page tree, or a catalog whose /Pages
        // is not a page tree at all.
        QPDFObjectHandle tree = qpdf.getRoot().getKey("/Pages");
        if (tree.isDictionary() && tree.hasKey("/Kids")) return pages;
        return reachable_pages(qpdf);
    } catch (const std::exception&) {
        std::vector<QPDFObjectHandle> pages = reachable_pages(qpdf);
        if (pages.empty()) throw;
        return pages;
    }
}

std::optional<std::string> rebuilt_bytes(const std::string& bytes, std::string_view failure) {
    const bool no_trailer = contains(failure, "unable to find trailer");
    const bool out_of_range = contains(failure, "out of range") || contains(failure, "overflow");
    if (!no_trailer && !out_of_range) return std::nullopt;
    std::string out = bytes;
    // Without "startxref" the reader cannot find the cross-reference data
    // and rebuilds it by scanning the objects.
    for (std::size_t at = out.find("startxref"); at != std::string::npos; at = out.find("startxref", at + 9))
        out[at] = '%';
    blank_huge_object_headers(out);
    // Taken only when the scan finds no trailer of the file's own; the
    // pages are then found among the objects.
    out += "\ntrailer\n<< >>\n";
    return out;
}

std::string plain_words(const std::string& failure) {
    if (contains(failure, "Loop detected in /Pages"))
        return "the page tree loops back on itself and no page can be reached";
    if (contains(failure, "unable to find /Root"))
        return "no document catalog (/Root) and no page found";
    // "integer out of range converting N from a 8-byte signed type to a
    // 4-byte signed type", "overflow/underflow converting N to 64-bit integer".
    for (const char* lead : {"out of range converting ", "overflow/underflow converting "}) {
        const std::size_t at = failure.find(lead);
        if (at == std::string::npos) continue;
        const std::size_t from = at + std::string_view(lead).size();
        std::size_t to = from;
        while (to < failure.size() && (is_digit(failure[to]) || failure[to] == '-')) ++to;
        return "a number in the file is out of range (" + failure.substr(from, to - from) + ")";
    }
    // A reader function name in parentheses at the end says nothing to a user.
    std::string out = failure;
    if (!out.empty() && out.back() == ')') {
        const std::size_t open = out.rfind(" (");
        if (open != std::string::npos) {
            bool word = open + 2 < out.size() - 1;
            for (std::size_t i = open + 2; i + 1 < out.size(); ++i)
                word = word && (std::isalnum(static_cast<unsigned char>(out[i])) || out[i] == '_' || out[i] == ':');
            if (word) out.erase(open);
        }
    }
    return out;
}

}  // namespace murvo::pdf::recover
