// Glyph names to text: the glyph list (carried inside the library and built
// once per process) and the uniXXXX / uXXXX[XX] naming conventions.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/extract/unicode.hpp"
#include "core/font/encoding.hpp"

namespace murvo {

extern const char glyphlist_text[];
extern const std::size_t glyphlist_text_size;

namespace {

struct GlyphEntry {
    std::string_view name;  // views the embedded glyph list text (static storage)
    std::u32string text;
};

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

std::string_view trim(std::string_view s) {
    while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
    return s;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// One hexadecimal scalar value of a glyph list line; false when it does not read.
bool read_scalar(std::string_view piece, char32_t& out) {
    // Eight digits fill 32 bits exactly, so the sum below cannot overflow.
    if (piece.empty() || piece.size() > 8) return false;
    std::uint32_t v = 0;
    for (char c : piece) {
        int h = hex_value(c);
        if (h < 0) return false;
        v = v * 16 + std::uint32_t(h);
    }
    if (!is_scalar(v)) return false;
    out = v;
    return true;
}

// Parses lines of the form NAME;HEX HEX into a list sorted by name without repeats, as the binary
// search in glyph_list_entry requires. "x;0041 0301" becomes the name x with the two characters
// U+0041 U+0301.
std::vector<GlyphEntry> build_glyph_list() {
    std::vector<GlyphEntry> list;
    list.reserve(4400);
    std::string_view all(glyphlist_text, glyphlist_text_size);
    std::size_t pos = 0;
    while (pos < all.size()) {
        std::size_t end = all.find('\n', pos);
        if (end == std::string_view::npos) end = all.size();
        // Trimming also removes the carriage return of a CRLF line end, which would otherwise
        // trail the last value.
        std::string_view line = trim(all.substr(pos, end - pos));
        // After a last line without a newline this is one past the size, which ends the loop.
        pos = end + 1;
        if (line.empty() || line.front() == '#') continue;
        std::size_t semi = line.find(';');
        if (semi == std::string_view::npos) continue;
        GlyphEntry e;
        e.name = line.substr(0, semi);
        std::string_view rest = line.substr(semi + 1);
        bool ok = true;
        while (ok) {
            while (!rest.empty() && is_space(rest.front())) rest.remove_prefix(1);
            if (rest.empty()) break;
            std::size_t n = 0;
            while (n < rest.size() && !is_space(rest[n])) ++n;
            char32_t c;
            ok = read_scalar(rest.substr(0, n), c);
            if (ok) e.text.push_back(c);
            rest.remove_prefix(n);
        }
        // One unreadable value discards the whole line, so a name does not get part of its text.
        if (!ok || e.text.empty()) continue;
        list.push_back(std::move(e));
    }
    // Sorted by name; among equal names the later line wins, so keep the last.
    std::stable_sort(list.begin(), list.end(),
                     [](const GlyphEntry& a, const GlyphEntry& b) { return a.name < b.name; });
    std::vector<GlyphEntry> unique;
    unique.reserve(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        // Equal names are adjacent and in file order thanks to the stable sort. Skipping an entry
        // whose successor has the same name leaves the last of the run.
        if (i + 1 < list.size() && list[i + 1].name == list[i].name) continue;
        unique.push_back(std::move(list[i]));
    }
    return unique;
}

// Built on first use; C++ guarantees the initialisation runs exactly once
// even when several threads arrive together.
const std::vector<GlyphEntry>& glyph_list() {
    // The list lives until the process ends and is not changed after it is built, so the pointers
    // glyph_list_entry hands out stay valid.
    static const std::vector<GlyphEntry> list = build_glyph_list();
    return list;
}

const std::u32string* glyph_list_entry(std::string_view name) {
    const auto& list = glyph_list();
    auto it = std::lower_bound(list.begin(), list.end(), name,
                               [](const GlyphEntry& e, std::string_view n) { return e.name < n; });
    if (it == list.end() || it->name != name) return nullptr;
    return &it->text;
}

// "uni" + groups of four hex digits (further "uni" removed): UTF-16 code units.
bool uni_component(std::string_view rest, std::u32string& out) {
    // Up to 64 digits, or 16 code units, are gathered without a heap allocation; the 65th digit
    // moves them all to digits_heap. n counts the digits in either place.
    char digits_buf[64];
    std::string digits_heap;
    std::size_t n = 0;
    bool heap = false;
    for (std::size_t i = 0; i < rest.size();) {
        // The prefix may recur anywhere, and since u is no hex digit it cannot be mistaken for
        // data. For uni0041uni0042 the digits become 00410042, which gives "AB".
        if (rest.substr(i, 3) == "uni") {
            i += 3;
            continue;
        }
        char c = rest[i++];
        if (hex_value(c) < 0) return false;
        if (!heap && n == sizeof digits_buf) {
            digits_heap.assign(digits_buf, n);
            heap = true;
        }
        if (heap) digits_heap.push_back(c);
        else digits_buf[n] = c;
        ++n;
    }
    // Leftover digits refuse the whole component, before anything has been appended to out.
    if (n == 0 || n % 4 != 0) return false;
    const char* d = heap ? digits_heap.data() : digits_buf;
    std::size_t units = n / 4;
    auto unit = [&](std::size_t k) {
        std::uint32_t v = 0;
        for (std::size_t j = 0; j < 4; ++j) v = v * 16 + std::uint32_t(hex_value(d[k * 4 + j]));
        return v;
    };
    for (std::size_t k = 0; k < units; ++k) {
        std::uint32_t u = unit(k);
        if (u >= 0xD800 && u <= 0xDBFF && k + 1 < units) {
            std::uint32_t lo = unit(k + 1);
            if (lo >= 0xDC00 && lo <= 0xDFFF) {
                // Joins a surrogate pair: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600. The
                // extra ++k steps over the low half.
                out.push_back(char32_t(0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00)));
                ++k;
                continue;
            }
        }
        // A surrogate without its partner becomes the replacement character, and the component
        // still counts as read.
        out.push_back(u >= 0xD800 && u <= 0xDFFF ? replacement_char : char32_t(u));
    }
    return true;
}

// Appends the text of one "_" component; false when it has none.
bool component_text(std::string_view comp, std::u32string& out) {
    if (comp.empty()) return false;
    // The list is asked first, so a listed name beginning with "u" or "uni" keeps its listed text
    // and is not parsed as hex.
    if (const std::u32string* t = glyph_list_entry(comp)) {
        out += *t;
        return true;
    }
    if (comp == "hyphenminus") {
        out.push_back(U'-');
        return true;
    }
    if (comp.substr(0, 3) == "uni") {
        std::size_t before = out.size();
        if (uni_component(comp.substr(3), out)) return true;
        // Restores the text of the earlier components before the next form is tried.
        out.resize(before);
    }
    // "u" and four to six digits, so v stays within 24 bits: u1F600 gives U+1F600.
    if (comp.size() >= 5 && comp.size() <= 7 && comp.front() == 'u') {
        std::uint32_t v = 0;
        bool hex = true;
        for (char c : comp.substr(1)) {
            int h = hex_value(c);
            if (h < 0) {
                hex = false;
                break;
            }
            v = v * 16 + std::uint32_t(h);
        }
        if (hex) {
            // A well-formed number that is no scalar value, such as the surrogate in uD800, has no
            // text.
            if (!is_scalar(v)) return false;
            out.push_back(char32_t(v));
            return true;
        }
    }
    return false;
}

}  // namespace

std::optional<std::u32string> glyph_text(std::string_view name) {
    std::size_t dot = name.find('.');
    // Everything from the first dot on is a variant suffix: "a.sc" is looked up as "a". A name
    // starting with a dot, such as ".notdef", becomes empty and gives no text.
    if (dot != std::string_view::npos) name = name.substr(0, dot);
    std::u32string out;
    for (;;) {
        std::size_t us = name.find('_');
        std::string_view comp = name.substr(0, us);
        // A component without text ends the walk: the text before it is kept and what follows is
        // ignored. "uni0041__uni0042" yields just "A", because the component between the two
        // underscores is empty.
        if (!component_text(comp, out)) break;
        if (us == std::string_view::npos) break;
        name.remove_prefix(us + 1);
    }
    if (out.empty()) return std::nullopt;
    return out;
}

}  // namespace murvo
