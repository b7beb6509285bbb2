// The tolerant /ToUnicode scanner and code lookup.
//
// Tokens are produced on the fly with a lookahead of three, as views into
// the stream bytes; nothing is allocated per token. After the scan the
// ranges are flattened (first_cover.hpp) so a lookup is a binary search.
#include "core/font/cmap.hpp"

#include <algorithm>

#include "core/extract/unicode.hpp"
#include "core/font/first_cover.hpp"

namespace murvo {

namespace {

// Anything that is neither white space nor one of the delimiters in is_delim becomes a Word, so
// numbers, names with their leading slash and operators all arrive as the same kind.
enum class Tok : std::uint8_t { End, Word, Hex, ArrayOpen, ArrayClose };

struct Token {
    Tok kind = Tok::End;
    std::string_view bytes;  // Word: the word; Hex: the bytes between the brackets (views the stream)
};

bool is_white(unsigned char c) { return c == 0 || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }
bool is_delim(unsigned char c) {
    return c == '%' || c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']';
}

// The -1 means "not a digit", and the readers of hex strings below skip such bytes, so line breaks
// or stray characters inside the brackets do no harm.
int hex_digit(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Splits the stream into tokens on demand and keeps up to three of them in a ring. A reference
// from peek stays good while tokens further ahead are peeked, since those fill other slots, but
// once its token is consumed a later scan may overwrite the slot. The bytes inside a token view
// the stream and do not depend on the ring.
class Scanner {
  public:
    explicit Scanner(std::string_view s) : s_(s) {}

    // The k-th token ahead (k < 3); End once the bytes are exhausted.
    const Token& peek(std::size_t k) {
        // Fills only the missing slots. With k = 3 the scan would land on the slot at head_, which
        // is still in use, hence the limit on k.
        while (count_ <= k) {
            ring_[(head_ + count_) % 3] = scan();
            ++count_;
        }
        return ring_[(head_ + k) % 3];
    }
    void consume(std::size_t n = 1) {
        for (std::size_t i = 0; i < n; ++i) {
            // Makes sure a token is there to drop, so count_ cannot go below zero. Past the end,
            // scan() just gives End again.
            peek(0);
            head_ = (head_ + 1) % 3;
            --count_;
        }
    }

  private:
    Token scan() {
        const std::size_t n = s_.size();
        while (pos_ < n) {
            const unsigned char c = static_cast<unsigned char>(s_[pos_]);
            if (is_white(c)) {
                ++pos_;
            } else if (c == '%') {
                std::size_t lf = s_.find('\n', pos_);
                pos_ = lf == std::string_view::npos ? n : lf + 1;
            } else if (c == '(') {
                skip_literal();
            } else if (c == '<') {
                // Tested before the hex string, otherwise the opening of a dictionary would be
                // read as a string running to the next ">".
                if (pos_ + 1 < n && s_[pos_ + 1] == '<') {
                    Token t{Tok::Word, s_.substr(pos_, 2)};
                    pos_ += 2;
                    return t;
                }
                std::size_t close = s_.find('>', pos_ + 1);
                // An unterminated string runs to the end of the stream and still gives its digits.
                std::size_t end = close == std::string_view::npos ? n : close;
                Token t{Tok::Hex, s_.substr(pos_ + 1, end - pos_ - 1)};
                pos_ = close == std::string_view::npos ? n : close + 1;
                return t;
            } else if (c == '>' || c == ')') {
                ++pos_;  // ">" and ">>" (and a stray ")") give no token
            } else if (c == '[') {
                ++pos_;
                return {Tok::ArrayOpen, {}};
            } else if (c == ']') {
                ++pos_;
                return {Tok::ArrayClose, {}};
            } else {
                std::size_t start = pos_;
                while (pos_ < n) {
                    unsigned char d = static_cast<unsigned char>(s_[pos_]);
                    if (is_white(d) || is_delim(d)) break;
                    ++pos_;
                }
                return {Tok::Word, s_.substr(start, pos_ - start)};
            }
        }
        return {};
    }

    // Entered with pos_ on the opening parenthesis, which takes depth to 1. Nested pairs are
    // counted and a byte after a backslash is stepped over, so "(a\)b(c))" ends at its last
    // character. An unclosed literal swallows the rest of the stream.
    void skip_literal() {
        int depth = 0;
        const std::size_t n = s_.size();
        while (pos_ < n) {
            char c = s_[pos_++];
            if (c == '\\') {
                if (pos_ < n) ++pos_;
            } else if (c == '(') {
                ++depth;
            } else if (c == ')') {
                if (--depth == 0) return;
            }
        }
    }

    std::string_view s_;
    std::size_t pos_ = 0;
    Token ring_[3];
    std::size_t head_ = 0, count_ = 0;
};

// The bytes of a hex string token into `out` (odd digit count: a final 0).
void hex_bytes(std::string_view raw, std::string& out) {
    out.clear();
    // The pending first digit of a pair, or -1 when none is waiting. It carries over skipped
    // bytes, so "00 4 1" still gives the two bytes 00 41.
    int high = -1;
    for (char ch : raw) {
        int d = hex_digit(static_cast<unsigned char>(ch));
        if (d < 0) continue;
        if (high < 0) {
            high = d;
        } else {
            out.push_back(char(high * 16 + d));
            high = -1;
        }
    }
    if (high >= 0) out.push_back(char(high * 16));
}

// A code: the first one to four bytes of the hex string, big-endian.
std::uint32_t hex_code(std::string_view raw) {
    std::uint32_t code = 0;
    int digits = 0;
    for (char ch : raw) {
        int d = hex_digit(static_cast<unsigned char>(ch));
        if (d < 0) continue;
        code = (code << 4) | std::uint32_t(d);
        // Eight digits fill the 32 bits, and one more shift would push the first digit out. An odd
        // count is therefore at most seven, which leaves room for the final shift: "4" gives 0x40.
        // The length is not kept, so "41" and "0041" are the same code.
        if (++digits == 8) break;
    }
    if (digits % 2 == 1) code <<= 4;  // the final 0 of an odd count
    return code;
}

// The scratch buffer is lent by the caller so that its capacity is reused from one string to the
// next.
std::u32string hex_text(std::string_view raw, std::string& scratch) {
    hex_bytes(raw, scratch);
    return from_utf16be(scratch);
}

bool is_word(const Token& t, std::string_view w) { return t.kind == Tok::Word && t.bytes == w; }

}  // namespace

CMap parse_cmap(std::string_view bytes) {
    CMap cmap;
    Scanner sc(bytes);
    std::string scratch;
    std::vector<std::pair<std::uint32_t, std::u32string>> singles;

    for (;;) {
        const Token& t = sc.peek(0);
        if (t.kind == Tok::End) break;
        if (is_word(t, "beginbfchar")) {
            sc.consume();
            for (;;) {
                const Token& a = sc.peek(0);
                // End is left in place here and in the other inner loops, so a block without its
                // closing word also ends the outer loop.
                if (a.kind == Tok::End) break;
                if (is_word(a, "endbfchar")) {
                    sc.consume();
                    break;
                }
                const Token& b = sc.peek(1);
                if (a.kind == Tok::Hex && b.kind == Tok::Hex) {
                    singles.emplace_back(hex_code(a.bytes), hex_text(b.bytes, scratch));
                    sc.consume(2);
                } else {
                    // Dropping a single token lets the pairing recover: in "<01> endbfchar" the
                    // lone code goes and the closing word is seen next.
                    sc.consume();
                }
            }
        } else if (is_word(t, "beginbfrange")) {
            sc.consume();
            for (;;) {
                const Token& a = sc.peek(0);
                if (a.kind == Tok::End) break;
                if (is_word(a, "endbfrange")) {
                    sc.consume();
                    break;
                }
                const Token& b = sc.peek(1);
                const Token& c = sc.peek(2);
                // Also drops a range cut off before its third token, one token at a time until End
                // is reached.
                if (a.kind != Tok::Hex || b.kind != Tok::Hex || c.kind == Tok::End) {
                    sc.consume();
                    continue;
                }
                CMapRange r;
                r.low = hex_code(a.bytes);
                r.high = hex_code(b.bytes);
                if (c.kind == Tok::Hex) {
                    r.base = hex_text(c.bytes, scratch);
                    sc.consume(3);
                } else if (c.kind == Tok::ArrayOpen) {
                    sc.consume(3);
                    r.listed = true;
                    for (;;) {
                        const Token& e = sc.peek(0);
                        // An array cut off by the end of the stream still yields a range with the
                        // texts read so far.
                        if (e.kind == Tok::End) break;
                        if (e.kind == Tok::ArrayClose) {
                            sc.consume();
                            break;
                        }
                        // A text's position in the list fixes its code. An empty "<>" is a hex
                        // token and takes a place, while other tokens take none.
                        if (e.kind == Tok::Hex) r.texts.push_back(hex_text(e.bytes, scratch));
                        sc.consume();
                    }
                } else {
                    // That token may be "endbfrange" itself, and swallowing it would carry the
                    // scan past the end of the block.
                    sc.consume(2);  // the third token is examined next
                    continue;
                }
                cmap.ranges.push_back(std::move(r));
            }
        } else if (is_word(t, "begincodespacerange")) {
            // The bounds are stepped over and not stored, as codes are compared as plain numbers
            // without their byte length.
            sc.consume();
            for (;;) {
                const Token& a = sc.peek(0);
                if (a.kind == Tok::End) break;
                const bool last = is_word(a, "endcodespacerange");
                sc.consume();
                if (last) break;
            }
        } else {
            sc.consume();
        }
    }

    // single: sorted by code, the last entry for a code kept.
    std::stable_sort(singles.begin(), singles.end(),
                     [](const auto& x, const auto& y) { return x.first < y.first; });
    cmap.single.reserve(singles.size());
    for (std::size_t i = 0; i < singles.size(); ++i) {
        if (i + 1 < singles.size() && singles[i + 1].first == singles[i].first) continue;
        cmap.single.push_back(std::move(singles[i]));
    }

    // Each range's reach: a Listed range is passed over for codes its list
    // does not reach, so it only holds low .. low + len - 1.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> reach;
    reach.reserve(cmap.ranges.size());
    for (const CMapRange& r : cmap.ranges) {
        std::uint32_t high = r.high;
        if (r.listed) {
            if (r.texts.empty()) {
                // The placeholder keeps reach in step with cmap.ranges, because the owners in the
                // index are used as positions in that vector.
                reach.emplace_back(1, 0);  // holds nothing
                continue;
            }
            // Summed in 64 bits because low plus the list length can pass 32. With low 0x10, high
            // 0x1F and three texts the reach is 0x10 to 0x12, which leaves 0x13 to a later range.
            std::uint64_t last = std::uint64_t(r.low) + r.texts.size() - 1;
            if (last < high) high = std::uint32_t(last);
        }
        reach.emplace_back(r.low, high);
    }
    FirstCoverIndex index = build_first_cover(reach);
    cmap.index_starts = std::move(index.starts);
    cmap.index_range = std::move(index.owner);
    return cmap;
}

namespace {

// Call only after holds() has accepted the code: neither the subtraction nor the list access is
// checked here.
std::u32string range_text(const CMapRange& r, std::uint32_t code) {
    const std::uint32_t offset = code - r.low;
    if (r.listed) return r.texts[offset];
    std::u32string t = r.base;
    if (offset == 0 || t.empty()) return t;
    // Only the last character moves: base "ab" at offset 2 gives "ad". When the sum is not a valid
    // scalar value the base text is returned unstepped.
    std::uint64_t stepped = std::uint64_t(t.back()) + offset;
    if (stepped <= 0x10FFFF && is_scalar(char32_t(stepped))) t.back() = char32_t(stepped);
    return t;
}

bool holds(const CMapRange& r, std::uint32_t code) {
    // The bounds come first so that code - r.low below cannot wrap around.
    if (code < r.low || code > r.high) return false;
    return !r.listed || std::uint64_t(code - r.low) < r.texts.size();
}

}  // namespace

// An empty text and an absent one are different answers: the first means the map lists the code
// with no text, and the decoder treats the two differently.
std::optional<std::u32string> lookup(const CMap& cmap, std::uint32_t code) {
    auto it = std::lower_bound(cmap.single.begin(), cmap.single.end(), code,
                               [](const auto& e, std::uint32_t c) { return e.first < c; });
    if (it != cmap.single.end() && it->first == code) return it->second;
    if (cmap.ranges.empty()) return std::nullopt;
    // The index is used only when its two vectors are parallel; otherwise the linear search at the
    // end answers.
    if (!cmap.index_starts.empty() && cmap.index_starts.size() == cmap.index_range.size()) {
        // Finds the first start above the code, so the segment before it is the one that applies.
        // With starts 10, 20, 30 and code 25 it stops at 30 and segment 1 is taken; code 5 lies
        // before every segment.
        auto s = std::upper_bound(cmap.index_starts.begin(), cmap.index_starts.end(), code);
        if (s == cmap.index_starts.begin()) return std::nullopt;
        std::int32_t who = cmap.index_range[std::size_t(s - cmap.index_starts.begin()) - 1];
        if (who < 0 || std::size_t(who) >= cmap.ranges.size()) return std::nullopt;
        const CMapRange& r = cmap.ranges[std::size_t(who)];
        // Checked again although the index chose the range, since range_text() relies on it and
        // the index fields are open to callers.
        if (!holds(r, code)) return std::nullopt;
        return range_text(r, code);
    }
    // A CMap assembled by hand, without the index: the ranges in order.
    for (const CMapRange& r : cmap.ranges)
        if (holds(r, code)) return range_text(r, code);
    return std::nullopt;
}

// A range counts once however many codes it spans, even if it holds none. The decoder takes zero
// to mean that there is no map to consult.
std::size_t entry_count(const CMap& cmap) { return cmap.single.size() + cmap.ranges.size(); }

}  // namespace murvo
