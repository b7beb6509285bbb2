// The font decoder: building it from a record, and code -> text / width.
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <atomic>

#include "core/font/digits.hpp"
#include "core/font/equivalence.hpp"
#include "core/font/font.hpp"

namespace murvo {

namespace {

constexpr char32_t tatweel = 0x0640;

// Codes of a "Type0" font are at most two bytes, so a /CIDToGIDMap entry
// beyond code 65535 can never be consulted.
constexpr std::size_t max_cid_to_gid = 65536;

BuiltinNames type1_names(std::string_view program) {
    bool standard = false;
    return type1_builtin_names(program, standard);
}

bool single_separator(const std::optional<std::u32string>& t) {
    return t && t->size() == 1 && is_separator((*t)[0]);
}

// The /ToUnicode character c and the program's u disagree in earnest.
bool disagree(char32_t c, char32_t u) {
    if (equivalent(c, u)) return false;
    const LetterClass lc = letter_class(c);
    if (lc != LetterClass::None && lc == letter_class(u)) return false;
    const int dc = digit_value(c);
    if (dc >= 0 && dc == digit_value(u)) return false;
    auto pair = [&](char32_t a, char32_t b) { return (c == a && u == b) || (c == b && u == a); };
    return !pair(0x066B, 0x002E) && !pair(0x066C, 0x002C);
}

// A disagreeing pair where the program's u is a letter or a digit and the
// map gives white space, another letter or a digit of another value: digits
// are compared as letters are.
bool serious_disagreement(char32_t c, char32_t u) {
    const char32_t bu = base_letter(u);
    const int du = digit_value(u);
    if (bu == 0 && du < 0) return false;
    if (is_white_space(c)) return true;
    const char32_t bc = base_letter(c);
    const int dc = digit_value(c);
    if (bu != 0) return (bc != 0 && bc != bu) || dc >= 0;
    return (dc >= 0 && dc != du) || bc != 0;
}

// A glyph name that converts to exactly one character.
bool name_char(std::string_view name, char32_t& out) {
    if (name.empty()) return false;
    const auto t = glyph_text(name);
    if (!t || t->size() != 1) return false;
    out = (*t)[0];
    return true;
}

// The Arabic presentation form of `letter` in the joining form a glyph
// name's suffix gives (".isol", ".init", ".medi", ".fina", the first
// suffix of the name); 0 when the name has none of them or Unicode has no
// such form. The table of forms is made once from the forms' compatibility
// decompositions.
char32_t presentation_form_of(char32_t letter, std::string_view name) {
    const std::size_t dot = name.find('.');
    if (dot == std::string_view::npos) return 0;
    std::string_view suffix = name.substr(dot + 1);
    suffix = suffix.substr(0, suffix.find('.'));
    int form = -1;
    if (suffix == "isol") form = U_DT_ISOLATED;
    else if (suffix == "init") form = U_DT_INITIAL;
    else if (suffix == "medi") form = U_DT_MEDIAL;
    else if (suffix == "fina") form = U_DT_FINAL;
    if (form < 0) return 0;
    static const std::unordered_map<std::uint64_t, char32_t> forms = [] {
        std::unordered_map<std::uint64_t, char32_t> out;
        UErrorCode err = U_ZERO_ERROR;
        const icu::Normalizer2* nfkd = icu::Normalizer2::getNFKDInstance(err);
        if (U_FAILURE(err) || !nfkd) return out;
        const auto scan = [&](char32_t lo, char32_t hi) {
            for (char32_t c = lo; c <= hi; ++c) {
                const int dt = u_getIntPropertyValue(UChar32(c), UCHAR_DECOMPOSITION_TYPE);
                if (dt != U_DT_ISOLATED && dt != U_DT_INITIAL && dt != U_DT_MEDIAL && dt != U_DT_FINAL)
                    continue;
                icu::UnicodeString d;
                if (!nfkd->getDecomposition(UChar32(c), d) || d.countChar32() != 1) continue;
                out.emplace(std::uint64_t(d.char32At(0)) << 8 | std::uint64_t(dt), c);
            }
        };
        scan(0xFB50, 0xFDFF);
        scan(0xFE70, 0xFEFF);
        return out;
    }();
    auto it = forms.find(std::uint64_t(letter) << 8 | std::uint64_t(form));
    return it == forms.end() ? 0 : it->second;
}

// Glyph names as a second opinion on /ToUnicode, entered where the
// program's cmap has nothing so that they serve exactly as it does: a
// composite font's TrueType "post" names by glyph id; a simple font's name
// for each code (the /Differences name when the program holds a glyph of
// that name, else the program's own encoding: CFF or Type 1 built-in names,
// a TrueType program's code-keyed cmap and "post" names), keyed by code,
// which is a simple font's glyph id here.
void add_glyph_name_opinion(FontDecoder& d, const FontRecord& r) {
    char32_t u = 0;
    if (r.is_type0) {
        if (!r.font_file2) return;
        const std::vector<std::string> names = truetype_post_names(*r.font_file2);
        for (std::size_t g = 1; g < names.size() && g <= 0xFFFF; ++g) {
            if (!name_char(names[g], u)) continue;
            d.gid_to_unicode.emplace(std::uint16_t(g), u);
            if (const char32_t f = presentation_form_of(u, names[g])) d.named_forms.emplace(std::uint16_t(g), f);
        }
        return;
    }
    if (entry_count(d.to_unicode) == 0) return;
    std::array<std::string, 256> code_name;
    std::vector<std::string> held;  // every glyph name the program holds
    if (r.font_file3 || r.font_file) {
        held = r.font_file3 ? cff_glyph_names(*r.font_file3) : type1_charstring_names(*r.font_file);
        for (const auto& [code, name] : d.builtin_names) code_name[code] = name;
    } else if (r.simple_font_file2_stream.is_stream() || r.simple_font_file2) {
        std::optional<std::string> decoded;
        const std::string* program = r.simple_font_file2 ? &*r.simple_font_file2 : nullptr;
        if (!program && (decoded = r.simple_font_file2_stream.decoded())) program = &*decoded;
        if (!program) return;
        held = truetype_post_names(*program);
        if (held.empty()) return;
        const std::array<std::uint16_t, 256> gids = truetype_code_glyphs(*program);
        for (std::size_t c = 0; c < 256; ++c)
            if (gids[c] != 0 && gids[c] < held.size()) code_name[c] = held[gids[c]];
    }
    if (held.empty()) return;
    if (!d.simple_encoding.differences.empty()) {
        std::vector<std::string_view> sorted(held.begin(), held.end());
        std::sort(sorted.begin(), sorted.end());
        for (const auto& [code, name] : d.simple_encoding.differences)
            if (std::binary_search(sorted.begin(), sorted.end(), std::string_view(name))) code_name[code] = name;
    }
    for (std::size_t c = 0; c < 256; ++c) {
        if (!name_char(code_name[c], u)) continue;
        d.gid_to_unicode.emplace(std::uint16_t(c), u);
        if (const char32_t f = presentation_form_of(u, code_name[c])) d.named_forms.emplace(std::uint16_t(c), f);
    }
}

struct Tally {
    std::size_t compared = 0, disagreeing = 0, serious = 0;

    void add(const CMap& cmap, std::uint32_t code, char32_t u) {
        if (is_bracket(u)) return;
        const auto t = lookup(cmap, code);
        if (!t || t->size() != 1) return;
        const char32_t c = (*t)[0];
        ++compared;
        if (!disagree(c, u)) return;
        ++disagreeing;
        if (serious_disagreement(c, u)) ++serious;
    }
};

bool decide_distrust(const FontDecoder& d) {
    if (entry_count(d.to_unicode) == 0 || d.gid_to_unicode.empty()) return false;
    Tally tally;
    if (!d.cid_to_gid) {
        for (const auto& [gid, u] : d.gid_to_unicode) tally.add(d.to_unicode, gid, u);
    } else {
        const auto& map = *d.cid_to_gid;
        for (std::size_t code = 0; code < map.size(); ++code) {
            auto it = d.gid_to_unicode.find(map[code]);
            if (it != d.gid_to_unicode.end()) tally.add(d.to_unicode, std::uint32_t(code), it->second);
        }
    }
    return tally.compared >= 8 &&
           (tally.disagreeing * 3 > tally.compared || tally.serious >= 3);
}

// Under a distrusted map: keep a several-character /ToUnicode text only when
// it decomposes like u, position by position, up to kaf/heh/yeh variants.
bool keeps_ligature(const std::u32string& t, char32_t u) {
    const std::u32string a = compat_decomposition(t);
    const std::u32string b = compat_decomposition(std::u32string_view(&u, 1));
    if (a.size() != b.size() || a.size() < 2) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] == b[i]) continue;
        const LetterClass ca = letter_class(a[i]);
        if (ca == LetterClass::None || ca != letter_class(b[i]) || equivalent(a[i], b[i])) return false;
    }
    return true;
}

// A /ToUnicode text made only of noncharacters (U+FFFF is what some
// producers write for "no idea") names no text: the code is not resolved by
// it, and the next source answers.
bool only_noncharacters(const std::u32string& t) {
    if (t.empty()) return false;
    for (char32_t c : t) {
        const bool nonchar = (c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE;
        if (!nonchar) return false;
    }
    return true;
}

// A letter (not a mark, not a ligature of several letters). Some producers
// write an empty /ToUnicode text for the glyph of a letter with hamza or
// madda (the cluster's text is lost with it); the font program's own cmap
// still names the letter, and it is read instead.
bool names_letter(char32_t u) {
    if (u > 0x10FFFF || !u_isUAlphabetic(UChar32(u))) return false;
    const auto type = u_charType(UChar32(u));
    if (type == U_NON_SPACING_MARK || type == U_COMBINING_SPACING_MARK) return false;
    return !(u >= 0xFB00 && u <= 0xFB06) && !(u >= 0xFDF0 && u <= 0xFDFF) && !(u >= 0xFEF5 && u <= 0xFEFC);
}

bool holds_two_letters(const std::u32string& t) {
    std::size_t letters = 0;
    for (char32_t c : t)
        if (names_letter(c) && ++letters == 2) return true;
    return false;
}

// Whether the map has an empty text and no text of two letters or more.
bool empty_texts_are_lost_letters(const CMap& cmap) {
    bool empty = false;
    for (const auto& [code, text] : cmap.single) {
        if (holds_two_letters(text)) return false;
        empty = empty || text.empty();
    }
    for (const CMapRange& r : cmap.ranges) {
        if (holds_two_letters(r.base)) return false;
        for (const auto& text : r.texts) {
            if (holds_two_letters(text)) return false;
            empty = empty || text.empty();
        }
    }
    return empty;
}

// A glyph's single letter as the program's cmap or, failing that, the map
// of the code that draws it gives it; 0 when neither does.
using CodeOf = std::unordered_map<std::uint16_t, std::uint32_t>;  // glyph id -> a code drawing it

// The map's text for the code drawing a glyph (absent without one).
std::optional<std::u32string> glyph_map_text(const FontDecoder& d, std::uint16_t gid, const CodeOf& code_of) {
    if (!d.cid_to_gid) return lookup(d.to_unicode, gid);
    auto it = code_of.find(gid);
    if (it == code_of.end()) return std::nullopt;
    return lookup(d.to_unicode, it->second);
}

char32_t glyph_letter(const FontDecoder& d, std::uint16_t gid, const CodeOf& code_of) {
    if (auto it = d.gid_to_unicode.find(gid); it != d.gid_to_unicode.end()) return it->second;
    const auto t = glyph_map_text(d, gid, code_of);
    return t && t->size() == 1 && names_letter((*t)[0]) ? (*t)[0] : 0;
}

// Fonts build a letter with hamza (or madda) as a composite of the bare
// letter's glyph and a mark glyph. Where the program names such a composite
// and its letter component, the mark component tells which mark it adds
// (alef + M is U+0623: M is hamza above); a composite of two components
// that neither the program nor the map names, made of a named letter and a
// mark component learnt so, is that letter with that mark (the ligature
// form of alef plus M is U+0623 too). The answers join gid_to_unicode, where
// they serve as the program's own characters do. A component that two
// composites teach different marks teaches nothing.
void add_composite_letters(FontDecoder& d, const FontRecord& r) {
    if (!r.is_type0 || !r.font_file2) return;
    const GlyphPairs pairs = truetype_glyph_pairs(*r.font_file2);
    if (pairs.empty()) return;
    CodeOf code_of;  // through /CIDToGIDMap: the lowest code of each glyph concerned
    if (d.cid_to_gid) {
        const auto& map = *d.cid_to_gid;
        std::unordered_map<std::uint16_t, bool> wanted;
        for (const auto& [g, parts] : pairs) {
            wanted.emplace(g, true);
            wanted.emplace(parts[0], true);
            wanted.emplace(parts[1], true);
        }
        for (std::size_t code = map.size(); code-- > 1;)
            if (wanted.count(map[code])) code_of[map[code]] = std::uint32_t(code);
    }
    auto single = [](char32_t c) { return c ? compat_single(c) : char32_t(0); };
    constexpr char32_t conflict = 0xFFFFFFFF;
    std::unordered_map<std::uint16_t, char32_t> mark_of;
    for (const auto& [g, parts] : pairs) {
        const char32_t letter = glyph_letter(d, g, code_of);
        if (!letter) continue;
        const std::u32string whole = compat_decomposition(std::u32string_view(&letter, 1));
        if (whole.size() != 2 || u_charType(UChar32(whole[1])) != U_NON_SPACING_MARK) continue;
        for (int k = 0; k < 2; ++k) {
            if (single(glyph_letter(d, parts[k], code_of)) != whole[0]) continue;
            auto [it, added] = mark_of.emplace(parts[1 - k], whole[1]);
            if (!added && it->second != whole[1]) it->second = conflict;
        }
    }
    if (mark_of.empty()) return;
    UErrorCode err = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(err);
    if (U_FAILURE(err) || !nfc) return;
    for (const auto& [g, parts] : pairs) {
        if (d.gid_to_unicode.count(g)) continue;
        if (const auto t = glyph_map_text(d, g, code_of); t && !t->empty()) continue;
        for (int k = 0; k < 2; ++k) {
            const char32_t base = single(glyph_letter(d, parts[k], code_of));
            auto it = mark_of.find(parts[1 - k]);
            if (!base || it == mark_of.end() || it->second == conflict) continue;
            const UChar32 both = nfc->composePair(UChar32(base), UChar32(it->second));
            if (both > 0 && names_letter(char32_t(both))) d.gid_to_unicode.emplace(g, char32_t(both));
            break;
        }
    }
}

bool in_arabic_block(char32_t c) { return c >= 0x0600 && c <= 0x06FF; }

// Characters no Arabic text holds right after an Arabic character inside
// one glyph's text: technical and APL symbols, box drawing and block
// elements, CJK and Hangul.
bool foreign_after_arabic(char32_t c) {
    return (c >= 0x2300 && c <= 0x23FF) || (c >= 0x2500 && c <= 0x259F) ||
           (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF);
}

// A /ToUnicode text whose second UTF-16 unit lost its high byte to the low
// byte of the one before (U+0623 U+064E written as U+0623 U+234E): the
// character is taken back into the block of the one before when that gives
// an Arabic letter or mark. A foreign character after an Arabic one that
// cannot be taken back becomes U+FFFD, so that the text is counted as
// doubtful rather than passed on as right.
void repair_damaged_followers(std::u32string& t) {
    for (std::size_t i = 1; i < t.size(); ++i) {
        const char32_t prev = t[i - 1], c = t[i];
        if (!in_arabic_block(prev) || in_arabic_block(c) || c < 0x0100 || c > 0xFFFF) continue;
        if ((c >> 8) == (prev & 0xFF)) {
            const char32_t back = (prev & 0xFF00) | (c & 0xFF);
            if (u_isdefined(UChar32(back)) &&
                (u_isUAlphabetic(UChar32(back)) || u_charType(UChar32(back)) == U_NON_SPACING_MARK)) {
                t[i] = back;
                continue;
            }
        }
        if (foreign_after_arabic(c)) t[i] = 0xFFFD;
    }
}

std::optional<std::u32string> decode_chain(const FontDecoder& d, std::uint32_t code) {
    if (!d.separator_fixes.empty()) {
        auto it = d.separator_fixes.find(code);
        if (it != d.separator_fixes.end()) return it->second;
    }
    if (!d.shown_fixes.empty()) {
        auto it = d.shown_fixes.find(code);
        if (it != d.shown_fixes.end()) return std::u32string(1, it->second);
    }
    std::uint16_t gid = 0;
    const char32_t* program = nullptr;  // the font program's character for the code
    if (!d.gid_to_unicode.empty() && glyph_of(d, code, gid)) {
        auto it = d.gid_to_unicode.find(gid);
        if (it != d.gid_to_unicode.end()) {
            program = &it->second;
            if (*program == tatweel) return std::u32string(1, tatweel);
        }
    }
    std::optional<std::u32string> t = lookup(d.to_unicode, code);
    if (t && only_noncharacters(*t)) t.reset();
    if (t && t->size() > 1) repair_damaged_followers(*t);
    if (d.distrust_to_unicode && program && !is_bracket(*program)) {
        const char32_t u = *program;
        if (!t || t->empty()) return std::u32string(1, u);
        if (t->size() == 1) {
            const char32_t c = (*t)[0];
            const LetterClass lc = letter_class(c);
            if (!equivalent(c, u) && lc != LetterClass::None && lc == letter_class(u)) return t;
            return std::u32string(1, u);
        }
        if (keeps_ligature(*t, u)) return t;
        return std::u32string(1, u);
    }
    if (t && t->empty() && d.program_fills_empty_texts) {
        // A lost text: the program's letter, else whatever comes next
        // (nothing at all makes the glyph unresolved, which it is).
        if (program && names_letter(*program)) return std::u32string(1, *program);
        if (!program) t.reset();
    }
    if (t) return t;
    if (code < 256) {
        if (auto e = encoding_text(d.simple_encoding, code)) return e;
        if (!d.builtin_names.empty()) {
            auto it = d.builtin_names.find(std::uint8_t(code));
            if (it != d.builtin_names.end()) {
                if (auto g = glyph_text(it->second)) return g;
            }
        }
        if (const char32_t b = base_encoding_char(d.builtin_base, code)) return std::u32string(1, b);
    }
    if (program) return std::u32string(1, *program);
    return std::nullopt;
}

// A simple font with a code from its first character through its widths
// that nothing resolves.
bool has_unresolved_codes(const FontDecoder& d) {
    for (std::size_t k = 0; k < d.widths.size() && d.first_char + k < d.answers.size(); ++k)
        if (!d.answers[d.first_char + k]) return true;
    return false;
}

// A simple font whose ink matters: some code narrower than 0.05 em decodes
// to text holding a combining mark (a vowel mark drawn over its letter).
// Fonts without one never have their program decoded for ink.
bool has_zero_width_marks(const FontDecoder& d) {
    for (std::uint32_t code = 0; code < d.answers.size(); ++code) {
        const auto& a = d.answers[code];
        if (!a || !(width_of(&d, code) < 0.05)) continue;
        for (char32_t c : *a) {
            const std::int8_t type = c <= 0x10FFFF ? u_charType(UChar32(c)) : std::int8_t(U_UNASSIGNED);
            if (type == U_NON_SPACING_MARK || type == U_ENCLOSING_MARK || (c >= 0xFE70 && c <= 0xFE7F))
                return true;
        }
    }
    return false;
}

// A vowel mark a glyph of its own may draw: the harakat and tanwin, sukun,
// shadda, the superscript alef.
bool is_vowel_mark(char32_t c) { return (c >= 0x064B && c <= 0x0652) || c == 0x0670; }

// How alike (likeness) an unresolved mark glyph must be to the known mark it
// is read as, and by how much more than to any other known mark.
constexpr double mark_likeness = 0.55, mark_margin = 0.12;
// A connecting stroke lies between these heights (in ems) on the baseline.
constexpr double stroke_low_em = -0.05, stroke_high_em = 0.15;

// Codes of a simple TrueType font that nothing resolves, read from the
// shape of the glyph they draw where the program leaves no doubt (some
// producers drop the text of the mark glyphs of a cluster, and rewriting
// the file can drop their map entries altogether):
//  - a zero-width glyph is the vowel mark whose known glyph it looks like
//    (the same shape over its own box, on the same side of the baseline),
//    when it looks clearly more like that one than like any other known
//    mark on that side, of which there must be one at least;
//  - a glyph with width whose ink is a low stroke on the baseline reaching
//    past its advance on both sides joins its neighbours: a tatweel.
// Other unresolved codes stay unresolved.
void read_unresolved_shapes(FontDecoder& d, std::string_view program, const std::array<std::uint16_t, 256>& gids) {
    std::vector<std::uint32_t> unknown, known;
    for (std::uint32_t code = 0; code < 256; ++code) {
        if (gids[code] == 0) continue;
        const auto& a = d.answers[code];
        if (!a) unknown.push_back(code);
        else if (a->size() == 1 && is_vowel_mark((*a)[0])) known.push_back(code);
    }
    if (unknown.empty()) return;
    std::vector<std::uint16_t> wanted;
    for (std::uint32_t code : unknown) wanted.push_back(gids[code]);
    for (std::uint32_t code : known) wanted.push_back(gids[code]);
    const std::vector<GlyphPicture> pictures = truetype_pictures(program, wanted);
    auto above = [](const GlyphPicture& p) { return p.y_min + p.y_max > 0; };
    for (std::size_t i = 0; i < unknown.size(); ++i) {
        const GlyphPicture& p = pictures[i];
        if (!p.ok) continue;
        const double advance = width_of(&d, unknown[i]);  // in ems
        if (!(advance < 0.05)) {
            if (p.x_min < 0 && p.x_max > advance && p.y_min >= stroke_low_em && p.y_max <= stroke_high_em &&
                p.x_max - p.x_min > p.y_max - p.y_min)
                d.answers[unknown[i]] = std::u32string(1, tatweel);
            continue;
        }
        // The best likeness per known mark on the same side of the baseline.
        char32_t best = 0;
        double best_score = 0, runner_up = 0;
        std::vector<std::pair<char32_t, double>> scores;
        for (std::size_t k = 0; k < known.size(); ++k) {
            const GlyphPicture& q = pictures[unknown.size() + k];
            if (!q.ok || above(q) != above(p)) continue;
            const char32_t c = (*d.answers[known[k]])[0];
            const double score = likeness(p, q);
            auto it = std::find_if(scores.begin(), scores.end(), [&](const auto& e) { return e.first == c; });
            if (it == scores.end()) scores.emplace_back(c, score);
            else it->second = std::max(it->second, score);
        }
        for (const auto& [c, score] : scores) {
            if (score > best_score) {
                runner_up = best_score;
                best_score = score;
                best = c;
            } else {
                runner_up = std::max(runner_up, score);
            }
        }
        // With a single known mark on that side nothing shows what the
        // other marks look like: the glyph may be one of them.
        if (scores.size() >= 2 && best_score >= mark_likeness && best_score - runner_up >= mark_margin)
            d.answers[unknown[i]] = std::u32string(1, best);
    }
}

}  // namespace

bool glyph_of(const FontDecoder& d, std::uint32_t code, std::uint16_t& gid) {
    if (code > 0xFFFF) return false;
    if (!d.cid_to_gid) {
        gid = std::uint16_t(code);
        return true;
    }
    if (code >= d.cid_to_gid->size() || (*d.cid_to_gid)[code] == 0) return false;
    gid = (*d.cid_to_gid)[code];
    return true;
}

namespace {

std::uint64_t new_decoder_serial() {
    static std::atomic<std::uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

void FontDecoders::insert(FontDecoder decoder) {
    decoder.serial = new_decoder_serial();
    std::string key = decoder.key;
    insert(key, std::make_shared<const FontDecoder>(std::move(decoder)));
}

void FontDecoders::insert(const std::string& key, std::shared_ptr<const FontDecoder> decoder) {
    auto it = index_.find(key);
    if (it != index_.end()) {
        list_[it->second] = std::move(decoder);
        return;
    }
    index_.emplace(key, list_.size());
    list_.push_back(std::move(decoder));
}

const FontDecoder* FontDecoders::find(std::string_view key) const {
    auto it = index_.find(key);
    return it == index_.end() ? nullptr : list_[it->second].get();
}

std::vector<const FontDecoder*> FontDecoders::all() const {
    std::vector<const FontDecoder*> out;
    out.reserve(list_.size());
    for (const auto& d : list_) out.push_back(d.get());
    return out;
}

std::vector<FontSummary> summaries(const std::vector<FontRecord>& records) {
    std::vector<FontSummary> out;
    out.reserve(records.size());
    for (const auto& r : records) out.push_back(r.summary);
    return out;
}

FontDecoder build_decoder(const FontRecord& record) {
    FontDecoder d;
    d.serial = new_decoder_serial();
    d.key = record.summary.key;
    d.is_type0 = record.is_type0;
    if (record.to_unicode) d.to_unicode = parse_cmap(*record.to_unicode);
    if (!record.is_type0) {
        d.simple_encoding = simple_encoding(record.base_encoding.value_or(std::string()), record.differences);
        if (record.font_file3) d.builtin_names = cff_builtin_names(*record.font_file3);
        else if (record.font_file) d.builtin_names = type1_names(*record.font_file);
        d.builtin_base = record.builtin_base;
    }

    // Separators that the font's own glyph names contradict.
    if (entry_count(d.to_unicode) > 0) {
        for (std::uint32_t code = 0; code < 256; ++code) {
            const auto t = lookup(d.to_unicode, code);
            if (!single_separator(t)) continue;
            std::optional<std::u32string> g = encoding_text(d.simple_encoding, code);
            if (!g) {
                auto it = d.builtin_names.find(std::uint8_t(code));
                if (it != d.builtin_names.end()) g = glyph_text(it->second);
            }
            if (single_separator(g) && *g != *t) d.separator_fixes.emplace(code, std::move(*g));
        }
    }

    DigitGlyphs digits;
    if (record.font_file2) d.gid_to_unicode = truetype_unicode(*record.font_file2, digits);
    if (record.cid_to_gid) {
        const std::string& b = *record.cid_to_gid;
        std::vector<std::uint16_t> map(std::min(b.size() / 2, max_cid_to_gid));
        for (std::size_t i = 0; i < map.size(); ++i)
            map[i] = std::uint16_t((static_cast<unsigned char>(b[2 * i]) << 8) |
                                   static_cast<unsigned char>(b[2 * i + 1]));
        d.cid_to_gid = std::move(map);
    }
    add_glyph_name_opinion(d, record);
    d.distrust_to_unicode = decide_distrust(d);
    add_composite_letters(d, record);
    if (record.font_file2 && entry_count(d.to_unicode) > 0) {
        d.shown_fixes = shown_digits(d, *record.font_file2, digits);
        for (const auto& [code, c] : persian_yeh(d)) d.shown_fixes.emplace(code, c);
    }
    d.program_fills_empty_texts = !d.gid_to_unicode.empty() && empty_texts_are_lost_letters(d.to_unicode);

    d.first_char = record.first_char;
    d.widths = record.widths;
    d.missing_width = record.missing_width;
    d.default_width = record.default_width;
    d.width_ranges = record.width_ranges;
    if (d.is_type0 && !d.width_ranges.empty()) {
        std::vector<std::pair<std::uint32_t, std::uint32_t>> spans;
        spans.reserve(d.width_ranges.size());
        for (const WidthRange& r : d.width_ranges) spans.emplace_back(r.first, r.last);
        d.width_index = build_first_cover(spans);
    }

    // Simple fonts: every answer precomputed.
    if (!d.is_type0) {
        d.answers.reserve(256);
        for (std::uint32_t code = 0; code < 256; ++code) d.answers.push_back(decode_chain(d, code));
    }
    d.space_width = font_space_width(d);

    if (d.is_type0 && record.font_file2) {
        d.ink = truetype_ink(*record.font_file2);
    } else if (!d.is_type0 && (record.simple_font_file2 || record.simple_font_file2_stream.is_stream())) {
        const bool marks = has_zero_width_marks(d), unknown = has_unresolved_codes(d);
        std::optional<std::string> decoded;
        const std::string* program = record.simple_font_file2 ? &*record.simple_font_file2 : nullptr;
        if ((marks || unknown) && !program && (decoded = record.simple_font_file2_stream.decoded()))
            program = &*decoded;
        if (program) {
            std::array<char32_t, 256> unicode{};
            for (std::uint32_t code = 0; code < 256; ++code) {
                const auto& a = d.answers[code];
                if (a && a->size() == 1) unicode[code] = (*a)[0];
            }
            if (unknown) read_unresolved_shapes(d, *program, truetype_simple_glyphs(*program, record.symbolic, unicode));
            if (marks || (unknown && has_zero_width_marks(d)))
                d.ink = truetype_simple_ink(*program, record.symbolic, unicode);
        }
    }
    return d;
}

FontDecoders build_decoders(const std::vector<FontRecord>& records) {
    FontDecoders out;
    for (const auto& r : records) out.insert(build_decoder(r));
    return out;
}

std::optional<std::u32string> decode(const FontDecoder& decoder, std::uint32_t code) {
    if (code < decoder.answers.size()) return decoder.answers[code];
    return decode_chain(decoder, code);
}

std::optional<std::u32string> decode(const FontDecoders& decoders, std::string_view key,
                                     std::uint32_t code) {
    const FontDecoder* d = decoders.find(key);
    return d ? decode(*d, code) : std::nullopt;
}

double width_of(const FontDecoder* decoder, std::uint32_t code) {
    if (!decoder) return 0.5;
    const FontDecoder& d = *decoder;
    if (d.is_type0) {
        if (!d.width_index.empty()) {
            const std::int32_t who = d.width_index.find(code);
            if (who >= 0 && std::size_t(who) < d.width_ranges.size())
                return d.width_ranges[std::size_t(who)].width / 1000.0;
            if (who < 0) return d.default_width / 1000.0;
        }
        for (const WidthRange& r : d.width_ranges)
            if (r.first <= code && code <= r.last) return r.width / 1000.0;
        return d.default_width / 1000.0;
    }
    if (code >= d.first_char && code - d.first_char < d.widths.size())
        return d.widths[code - d.first_char] / 1000.0;
    return d.missing_width / 1000.0;
}

double width_of(const FontDecoders& decoders, std::string_view key, std::uint32_t code) {
    return width_of(decoders.find(key), code);
}

std::optional<std::pair<double, double>> ink_extent(const FontDecoder& d, std::uint32_t code) {
    if (d.ink.extents.empty() || d.ink.units_per_em == 0) return std::nullopt;
    std::uint32_t at = code;
    if (d.is_type0) {
        std::uint16_t gid = 0;
        if (!glyph_of(d, code, gid)) return std::nullopt;
        at = gid;
    }
    if (at >= d.ink.extents.size()) return std::nullopt;
    const InkExtent e = d.ink.extents[at];
    if (e.empty()) return std::nullopt;
    const double scale = 1.0 / double(d.ink.units_per_em);
    return std::make_pair(e.x_min * scale, e.x_max * scale);
}

char32_t program_character(const FontDecoder& d, std::uint32_t code) {
    std::uint16_t gid = 0;
    if (d.gid_to_unicode.empty() || !glyph_of(d, code, gid)) return 0;
    auto it = d.gid_to_unicode.find(gid);
    return it == d.gid_to_unicode.end() ? 0 : it->second;
}

char32_t named_form(const FontDecoder& d, std::uint32_t code) {
    std::uint16_t gid = 0;
    if (d.named_forms.empty() || !glyph_of(d, code, gid)) return 0;
    auto it = d.named_forms.find(gid);
    return it == d.named_forms.end() ? 0 : it->second;
}

bool has_unicode_source(const FontDecoder& decoder) {
    return entry_count(decoder.to_unicode) > 0 || decoder.simple_encoding.base != BaseEncoding::NoBase ||
           decoder.builtin_base != BaseEncoding::NoBase ||
           !decoder.simple_encoding.differences.empty();
}

}  // namespace murvo
