// The content stream lexer: one pass, operands into a fixed Operation.
#include "core/content/lexer.hpp"

#include <charconv>
#include <cmath>
#include <algorithm>
#include <cstring>

namespace murvo::content {

namespace {

enum : std::uint8_t { regular = 0, white = 1, delimiter = 2 };

constexpr std::array<std::uint8_t, 256> make_classes() {
    std::array<std::uint8_t, 256> t{};
    for (unsigned char c : {0, 9, 10, 12, 13, 32}) t[c] = white;
    for (unsigned char c : {'(', ')', '<', '>', '[', ']', '{', '}', '/', '%'}) t[c] = delimiter;
    return t;
}
constexpr std::array<std::uint8_t, 256> classes = make_classes();

// Hex digit value, or -1 for whitespace, -2 for anything else.
constexpr std::array<std::int8_t, 256> make_hex() {
    std::array<std::int8_t, 256> t{};
    for (int i = 0; i < 256; ++i) t[i] = -2;
    for (int i = 0; i < 10; ++i) t['0' + i] = std::int8_t(i);
    for (int i = 0; i < 6; ++i) t['a' + i] = t['A' + i] = std::int8_t(10 + i);
    for (unsigned char c : {0, 9, 10, 12, 13, 32}) t[c] = -1;
    return t;
}
constexpr std::array<std::int8_t, 256> hex_values = make_hex();

// Bytes a name's reading stops at: the end of the token, or a "#".
constexpr std::array<bool, 256> make_name_stops() {
    std::array<bool, 256> t{};
    for (int c = 0; c < 256; ++c) t[c] = classes[c] != regular || c == '#';
    return t;
}
constexpr std::array<bool, 256> name_stops = make_name_stops();

// Bytes a literal string's reading stops at.
constexpr std::array<bool, 256> make_string_specials() {
    std::array<bool, 256> t{};
    for (unsigned char c : {'\\', '\r', '(', ')'}) t[c] = true;
    return t;
}
constexpr std::array<bool, 256> string_specials = make_string_specials();

// What a byte starts, for the dispatch in Lexer::next(): one dense switch
// instead of comparisons with each delimiter.
enum : std::uint8_t {
    start_word = 0,  // a regular byte: a keyword or a number written unusually
    start_number,    // a byte a number may start with
    start_string,
    start_angle,
    start_close_angle,
    start_bracket,
    start_close_bracket,
    start_brace,
    start_close_paren,
    start_name,
    start_white,    // not a token: skipped
    start_comment,  // "%": skipped to the end of the line
};
constexpr std::array<std::uint8_t, 256> make_starts() {
    std::array<std::uint8_t, 256> t{};
    for (int c = '0'; c <= '9'; ++c) t[c] = start_number;
    for (unsigned char c : {'+', '-', '.'}) t[c] = start_number;
    t['('] = start_string;
    t['<'] = start_angle;
    t['>'] = start_close_angle;
    t['['] = start_bracket;
    t[']'] = start_close_bracket;
    t['{'] = t['}'] = start_brace;
    t[')'] = start_close_paren;
    t['/'] = start_name;
    for (unsigned char c : {0, 9, 10, 12, 13, 32}) t[c] = start_white;
    t['%'] = start_comment;
    return t;
}
constexpr std::array<std::uint8_t, 256> starts = make_starts();

inline std::uint8_t cls(char c) { return classes[std::uint8_t(c)]; }
inline bool is_white(char c) { return cls(c) == white; }

constexpr double powers_of_ten[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                    1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                    1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Bytes after a candidate EI look like content (text) rather than image data:
// up to 32 of them, or up to the first literal string, are printable ASCII
// or whitespace other than NUL.
bool looks_like_text(std::string_view data, std::size_t from) {
    const std::size_t stop = std::min(data.size(), from + 32);
    for (std::size_t i = from; i < stop; ++i) {
        const auto b = std::uint8_t(data[i]);
        if (b == '(') return true;
        const bool ok = (b >= 0x20 && b <= 0x7E) || b == 9 || b == 10 || b == 12 || b == 13;
        if (!ok) return false;
    }
    return true;
}

}  // namespace

namespace {

struct Number {
    double value = 0;
    bool ok = false, integer = false;
};

inline Number scan_number(std::string_view token) {
    Number r;
    if (token.empty()) return r;
    std::size_t i = 0;
    bool negative = false;
    if (token[0] == '+' || token[0] == '-') {
        negative = token[0] == '-';
        i = 1;
    }
    const std::size_t body_start = i;
    std::uint64_t mantissa = 0;
    int fraction_digits = 0, digits = 0;
    bool dot = false, exact = true;
    for (; i < token.size(); ++i) {
        const char c = token[i];
        if (c == '.') {
            if (dot) return r;
            dot = true;
            continue;
        }
        if (c < '0' || c > '9') return r;
        ++digits;
        if (!exact) continue;
        if (mantissa >= 100000000000000000ULL) {
            exact = false;
            continue;
        }
        mantissa = mantissa * 10 + std::uint64_t(c - '0');
        if (dot) ++fraction_digits;
    }
    if (digits == 0) return r;
    r.ok = true;
    r.integer = !dot;
    double v;
    if (exact && mantissa <= (std::uint64_t(1) << 53) && fraction_digits <= 22) {
        // Both operands are exact doubles, so one division rounds correctly.
        v = double(mantissa);
        if (fraction_digits) v /= powers_of_ten[fraction_digits];
    } else {
        const char* b = token.data() + body_start;
        const char* e = token.data() + token.size();
        auto res = std::from_chars(b, e, v, std::chars_format::fixed);
        if (res.ec == std::errc::result_out_of_range) {
            bool whole = false;  // a non-zero digit before the point: too large, else too small
            for (const char* p = b; p < e && *p != '.'; ++p) whole |= *p != '0';
            v = whole ? HUGE_VAL : 0.0;
        } else if (res.ec != std::errc()) {
            v = 0;
        }
    }
    r.value = negative ? -v : v;
    return r;
}

// The decimal digits from d[i] on, added to `mantissa` (wrapping just as
// one at a time would): the index after them. Two digits a step while
// there are two.
inline std::size_t read_digits(const char* d, std::size_t i, std::size_t n, std::uint64_t& mantissa) {
    while (i + 2 <= n) {
        const unsigned a = unsigned(d[i] - '0'), b = unsigned(d[i + 1] - '0');
        if (a >= 10) return i;
        if (b >= 10) {
            mantissa = mantissa * 10 + a;
            return i + 1;
        }
        mantissa = mantissa * 100 + (a * 10 + b);
        i += 2;
    }
    if (i < n && unsigned(d[i] - '0') < 10) {
        mantissa = mantissa * 10 + unsigned(d[i] - '0');
        ++i;
    }
    return i;
}

// The common number token, read where it stands: [+-] digits [. digits]
// with one to 18 digits in all, a mantissa within 2^53, and a byte that is
// not regular (or the end) after it. Gives what scan_number() gives for
// that token and moves `p` past it; false for anything else (then nothing
// is read and the token goes the general way).
inline bool quick_number(const char* d, std::size_t n, std::size_t& p, Number& r) {
    std::size_t i = p;
    const bool negative = d[i] == '-';
    if (negative || d[i] == '+') ++i;
    std::uint64_t mantissa = 0;
    const std::size_t whole_start = i;
    i = read_digits(d, i, n, mantissa);
    std::size_t digits = i - whole_start, fraction_digits = 0;
    const bool dot = i < n && d[i] == '.';
    if (dot) {
        const std::size_t fraction_start = ++i;
        i = read_digits(d, i, n, mantissa);
        fraction_digits = i - fraction_start;
        digits += fraction_digits;
    }
    if (i < n && cls(d[i]) == regular) return false;
    // Up to 18 digits the mantissa cannot have wrapped.
    if (digits == 0 || digits > 18 || mantissa > (std::uint64_t(1) << 53)) return false;
    double v = double(mantissa);
    if (fraction_digits) v /= powers_of_ten[fraction_digits];
    r.value = negative ? -v : v;
    r.ok = true;
    r.integer = !dot;
    p = i;
    return true;
}

// op_key() of a token known not to be empty.
inline std::uint32_t token_key(std::string_view t) {
    const auto* b = reinterpret_cast<const unsigned char*>(t.data());
    switch (t.size()) {
        case 1: return b[0];
        case 2: return b[0] | std::uint32_t(b[1]) << 8;
        case 3: return b[0] | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16;
        default: return long_operator;
    }
}

}  // namespace

bool parse_number(std::string_view token, double& value, bool& integer) {
    const Number r = scan_number(token);
    if (!r.ok) return false;
    value = r.value;
    integer = r.integer;
    return true;
}

// Room for at least `size` more bytes in the scratch buffer, after its
// first scratch_used bytes (kept): where to write them. The buffer's size
// only grows; the bytes past scratch_used are room, not content.
[[gnu::always_inline]] inline char* Lexer::room(std::size_t size) {
    std::string& s = buf_.scratch;
    if (s.size() - buf_.scratch_used < size) grow(size);
    return s.data() + buf_.scratch_used;
}

void Lexer::grow(std::size_t size) {
    std::string& s = buf_.scratch;
    s.resize(std::max({s.size() * 2, buf_.scratch_used + size, std::size_t(256)}));
}

// The helpers below are declared inline: in a shared library an ordinary
// member function may be interposed at load time, so the compiler would
// call each of them for every token instead of inlining it (and in a
// function as large as next() it still declines unless told to). They are
// used only in this file.

[[gnu::always_inline]] inline void Lexer::add_number(double value, bool integer) {
    Operation& op = *op_;
    if (depth_ == 0) {
        const std::size_t index = op.operand_count++;
        if (index < max_kept_operands) {
            Value& v = op.operands[index];
            v.kind = Kind::number;
            v.number = value;
            v.integer = integer;
        }
        if (op.number_count < max_kept_numbers) op.numbers[op.number_count] = value;
        ++op.number_count;
        op.last_numbers[0] = op.last_numbers[1];
        op.last_numbers[1] = value;
        if (after_length_key_ && integer && value >= 0 && value <= double(data_.size()))
            inline_length_ = static_cast<long long>(value);
        after_length_key_ = false;
    } else if (depth_ == 1 && collecting_ && buf_.elements.size() < max_elements) {
        Value& v = buf_.elements.emplace_back();
        v.kind = Kind::number;
        v.number = value;
        v.integer = integer;
    }
}

[[gnu::always_inline]] inline bool Lexer::keeping() const {
    return (depth_ == 0 && op_->operand_count < max_kept_operands) || (depth_ == 1 && collecting_);
}

// Any value but a number (add_number takes those).
[[gnu::always_inline]] inline void Lexer::add(const Value& v) {
    Operation& op = *op_;
    if (depth_ == 0) {
        const std::size_t index = op.operand_count++;
        if (index < max_kept_operands) op.operands[index] = v;
        after_length_key_ = false;
        // Only /L and /Length matter (an inline image's length follows them).
        if (v.kind == Kind::name && (v.length == 1 || v.length == 6)) {
            const std::string_view n = bytes(v);
            after_length_key_ = n == "L" || n == "Length";
        }
    } else if (depth_ == 1 && collecting_ && buf_.elements.size() < max_elements) {
        buf_.elements.push_back(v);
    }
}

bool Lexer::literal_string(bool keep, Value& v) {
    const char* d = data_.data();
    const std::size_t n = data_.size();
    const std::size_t start = pos_;
    std::size_t depth = 1;  // nesting of balanced parentheses
    if (!keep) {
        while (pos_ < n) {
            const char c = d[pos_++];
            if (c == '\\') {
                if (pos_ < n) ++pos_;
            } else if (c == '(') {
                ++depth;
            } else if (c == ')' && --depth == 0) {
                return true;
            }
        }
        return false;
    }
    // Plain strings stay views into the content.
    std::size_t p = pos_;
    for (;; ++p) {
        while (p < n && !string_specials[std::uint8_t(d[p])]) ++p;
        if (p >= n) return false;
        const char c = d[p];
        if (c == '\\' || c == '\r') break;
        if (c == '(') {
            ++depth;
        } else if (--depth == 0) {  // ')'
            v.offset = start;
            v.length = p - start;
            pos_ = p + 1;
            return true;
        }
    }
    // Escapes or a carriage return: decode into the scratch buffer,
    // written through a pointer (a byte at a time into a string would check
    // its capacity and end it with a NUL at every byte). Nothing decodes to
    // more bytes than it is written with, so room for the rest of the
    // content would always do; room grows as the string goes instead.
    const std::size_t base = buf_.scratch_used;
    char* o = room(p - start + 64);
    char* limit = buf_.scratch.data() + buf_.scratch.size();
    std::memcpy(o, d + start, p - start);
    o += p - start;
    auto octal = [&](std::size_t at) { return at < n && d[at] >= '0' && d[at] <= '7'; };
    while (p < n) {
        if (o == limit) {
            const std::size_t written = std::size_t(o - buf_.scratch.data());
            buf_.scratch_used = written;
            o = room(64);
            limit = buf_.scratch.data() + buf_.scratch.size();
        }
        const char c = d[p++];
        if (!string_specials[std::uint8_t(c)]) {
            *o++ = c;
            continue;
        }
        switch (c) {
            case '\\': {
                if (p >= n) return false;
                const char e = d[p++];
                if (e >= '0' && e <= '7') {  // octal, one to three digits: the most common escape
                    unsigned value = unsigned(e - '0');
                    if (octal(p)) {
                        value = value * 8 + unsigned(d[p++] - '0');
                        if (octal(p)) value = value * 8 + unsigned(d[p++] - '0');
                    }
                    *o++ = char(value & 0xFF);
                    break;
                }
                switch (e) {
                    case 'n': *o++ = '\n'; break;
                    case 'r': *o++ = '\r'; break;
                    case 't': *o++ = '\t'; break;
                    case 'b': *o++ = '\b'; break;
                    case 'f': *o++ = '\f'; break;
                    case '\r':  // line continuation
                        if (p < n && d[p] == '\n') ++p;
                        break;
                    case '\n': break;
                    default: *o++ = e;  // \( \) \\ and unknown escapes: the byte itself
                }
                break;
            }
            case '\r':  // an end of line inside a string reads as one line feed
                *o++ = '\n';
                if (p < n && d[p] == '\n') ++p;
                break;
            case '(':
                ++depth;
                *o++ = c;
                break;
            default:  // ')'
                if (--depth == 0) {
                    buf_.scratch_used = std::size_t(o - buf_.scratch.data());
                    v.in_scratch = true;
                    v.offset = base;
                    v.length = buf_.scratch_used - base;
                    pos_ = p;
                    return true;
                }
                *o++ = c;
        }
    }
    return false;
}

// The common hex string, read where it stands: up to quick_hex_pairs digit
// pairs with nothing between them, then ">". Gives what hex_string() gives
// for it; false for anything else (then nothing is read and hex_string()
// reads it). The digits are decoded into the scratch room as they come: a
// string that turns out not to qualify leaves only room behind.
[[gnu::always_inline]] inline bool Lexer::quick_hex(bool keep, Value& v) {
    const char* d = data_.data();
    const std::size_t n = data_.size();
    const std::size_t start = pos_;
    char* const o = room(quick_hex_pairs);
    const std::size_t stop = std::min(n, start + 2 * quick_hex_pairs);
    std::size_t i = start;
    char* w = o;
    while (i + 1 < stop) {
        const int h1 = hex_values[std::uint8_t(d[i])], h2 = hex_values[std::uint8_t(d[i + 1])];
        if ((h1 | h2) < 0) break;
        *w++ = char((h1 << 4) | h2);
        i += 2;
    }
    if (i >= n || d[i] != '>') return false;
    pos_ = i + 1;
    if (keep) {
        v.in_scratch = true;
        v.offset = buf_.scratch_used;
        v.length = std::size_t(w - o);
        buf_.scratch_used += v.length;
    }
    return true;
}

// One pass, no search for the ">" first: digits two at a time while they
// come in pairs (the common case), anything else one byte at a time. The
// bytes go straight into the scratch buffer, whose room grows as needed.
int Lexer::hex_string(bool keep, Value& v) {
    const char* d = data_.data();
    const std::size_t n = data_.size();
    const std::size_t base = buf_.scratch_used;
    // Unkept strings are decoded all the same, over and over into the same room.
    char* o = room(64);
    char* limit = buf_.scratch.data() + buf_.scratch.size();
    auto put = [&](int byte) {
        if (o == limit) {
            buf_.scratch_used = keep ? std::size_t(o - buf_.scratch.data()) : base;
            o = room(64);
            limit = buf_.scratch.data() + buf_.scratch.size();
        }
        *o++ = char(byte);
    };
    int high = -1;
    std::size_t i = pos_;
    while (i < n) {
        if (high < 0) {
            while (i + 1 < n) {
                const int h1 = hex_values[std::uint8_t(d[i])], h2 = hex_values[std::uint8_t(d[i + 1])];
                if ((h1 | h2) < 0) break;
                put((h1 << 4) | h2);
                i += 2;
            }
            if (i >= n) break;
        }
        const char c = d[i++];
        const int h = hex_values[std::uint8_t(c)];
        if (h >= 0) {
            if (high < 0) {
                high = h;
            } else {
                put((high << 4) | h);
                high = -1;
            }
        } else if (c == '>') {
            if (high >= 0) put(high << 4);
            pos_ = i;
            if (keep) {
                buf_.scratch_used = std::size_t(o - buf_.scratch.data());
                v.in_scratch = true;
                v.offset = base;
                v.length = buf_.scratch_used - base;
            } else {
                buf_.scratch_used = base;
            }
            return 1;
        } else if (h == -2) {
            // Refused, whether or not a ">" follows.
            buf_.scratch_used = base;
            pos_ = i - 1;
            return -1;
        }
    }
    // Unterminated, every byte a hex digit or white space.
    buf_.scratch_used = base;
    pos_ = n;
    return 0;
}

inline void Lexer::name(bool keep, Value& v) {
    const char* d = data_.data();
    const std::size_t n = data_.size();
    const std::size_t start = pos_;
    bool hash = false;
    std::size_t p = start;
    for (;;) {
        // Four bytes a step while there are four, then one.
        const auto* u = reinterpret_cast<const unsigned char*>(d);
        while (p + 4 <= n && !(name_stops[u[p]] | name_stops[u[p + 1]] | name_stops[u[p + 2]] | name_stops[u[p + 3]]))
            p += 4;
        while (p < n && !name_stops[u[p]]) ++p;
        if (p >= n || d[p] != '#') break;
        hash = true;
        ++p;
    }
    pos_ = p;
    if (!keep || !hash) {
        v.offset = start;
        v.length = pos_ - start;
        return;
    }
    // Nothing decodes to more bytes than it is written with.
    char* const out = room(pos_ - start);
    char* o = out;
    for (std::size_t i = start; i < pos_; ++i) {
        if (d[i] == '#' && i + 2 < pos_) {
            const int h1 = hex_values[std::uint8_t(d[i + 1])];
            const int h2 = hex_values[std::uint8_t(d[i + 2])];
            if (h1 >= 0 && h2 >= 0) {
                *o++ = char((h1 << 4) | h2);
                i += 2;
                continue;
            }
        }
        *o++ = d[i];
    }
    v.in_scratch = true;
    v.offset = buf_.scratch_used;
    v.length = std::size_t(o - out);
    buf_.scratch_used += v.length;
}

void Lexer::skip_inline_image() {
    const char* d = data_.data();
    const std::size_t n = data_.size();
    std::size_t p = pos_;
    if (p < n && is_white(d[p])) ++p;  // the one whitespace byte after ID
    auto ends_token = [&](std::size_t at) { return at >= n || cls(d[at]) != regular; };
    if (inline_length_ >= 0 && std::uint64_t(inline_length_) <= n - p) {
        std::size_t q = p + std::size_t(inline_length_);
        while (q < n && is_white(d[q])) ++q;
        if (q + 1 < n && d[q] == 'E' && d[q + 1] == 'I' && ends_token(q + 2)) {
            pos_ = q + 2;
            return;
        }
    }
    // Past no_text_end_from_ no EI is followed by text (an earlier search
    // went to the end), so there the first EI is taken at once; otherwise
    // images with binary after every EI would each search to the end.
    const bool want_text = p < no_text_end_from_;
    std::size_t first = std::string_view::npos;
    std::size_t r = p;
    while (r + 1 < n) {
        const void* hit = std::memchr(d + r, 'E', n - 1 - r);
        if (!hit) break;
        r = std::size_t(static_cast<const char*>(hit) - d);
        if (d[r + 1] == 'I' && r > 0 && is_white(d[r - 1]) && ends_token(r + 2)) {
            if (!want_text || looks_like_text(data_, r + 2)) {
                pos_ = r + 2;
                return;
            }
            if (first == std::string_view::npos) first = r;
        }
        ++r;
    }
    if (want_text) no_text_end_from_ = p;
    pos_ = first != std::string_view::npos ? first + 2 : n;
}

Lexer::Step Lexer::next(Operation& op) {
    if (done_ != Step::operation) return done_;
    op.operand_count = 0;
    op.number_count = 0;
    op.last_numbers[0] = op.last_numbers[1] = 0;
    buf_.scratch_used = 0;
    buf_.elements.clear();
    op_ = &op;
    depth_ = 0;
    dict_bits_ = 0;
    collecting_ = false;
    after_length_key_ = false;
    inline_length_ = -1;

    const char* d = data_.data();
    const std::size_t n = data_.size();
    auto finish = [&](Step s) {
        done_ = s;
        pos_ = n;
        return s;
    };
    auto close_all = [&]() {
        if (depth_ > 0 && collecting_)
            op.operands[aggregate_slot_].last = std::uint32_t(buf_.elements.size());
        depth_ = 0;
        collecting_ = false;
    };
    auto open = [&](bool dict) -> bool {
        if (depth_ >= max_nesting) return false;
        if (depth_ == 0) {
            Value v;
            v.kind = dict ? Kind::dict : Kind::array;
            v.first = v.last = std::uint32_t(buf_.elements.size());
            aggregate_slot_ = op.operand_count;
            collecting_ = op.operand_count < max_kept_operands;
            add(v);
        } else if (depth_ == 1 && collecting_ && buf_.elements.size() < max_elements) {
            Value v;
            v.kind = Kind::other;
            buf_.elements.push_back(v);
        }
        const std::uint64_t bit = std::uint64_t(1) << depth_;
        dict_bits_ = dict ? (dict_bits_ | bit) : (dict_bits_ & ~bit);
        ++depth_;
        return true;
    };
    auto close = [&](bool dict) {
        if (depth_ == 0) return;  // closes nothing: skipped
        const bool top_is_dict = (dict_bits_ >> (depth_ - 1)) & 1;
        if (top_is_dict != dict) return;  // closes the wrong kind: skipped
        --depth_;
        if (depth_ == 0 && collecting_) {
            op.operands[aggregate_slot_].last = std::uint32_t(buf_.elements.size());
            collecting_ = false;
        }
    };

    for (;;) {
        // Whitespace and comments (a local index: stores to pos_ would not
        // stay in a register, since the bytes may alias it).
        // One table lookup per byte tells white space, a comment and what a
        // token starts.
        std::uint8_t start = start_white;
        {
            std::size_t p = pos_;
            while (p < n) {
                start = starts[std::uint8_t(d[p])];
                if (start == start_white) {
                    ++p;
                } else if (start == start_comment) {
                    while (p < n && d[p] != '\n' && d[p] != '\r') ++p;
                } else {
                    break;
                }
            }
            pos_ = p;
        }
        if (pos_ >= n) return finish(Step::end);

        switch (start) {
            case start_string: {
                Value v;
                v.kind = Kind::string;
                const bool keep = keeping();
                ++pos_;
                if (!literal_string(keep, v)) return finish(Step::end);
                add(v);
                break;
            }
            case start_angle: {
                if (pos_ + 1 < n && d[pos_ + 1] == '<') {
                    pos_ += 2;
                    if (!open(true)) return finish(Step::malformed);
                    break;
                }
                Value v;
                v.kind = Kind::string;
                const bool keep = keeping();
                ++pos_;
                if (quick_hex(keep, v)) {
                    add(v);
                    break;
                }
                const int r = hex_string(keep, v);
                if (r == 0) return finish(Step::end);
                if (r < 0) return finish(Step::malformed);
                add(v);
                break;
            }
            case start_close_angle:
                if (pos_ + 1 >= n) return finish(Step::end);
                if (d[pos_ + 1] != '>') return finish(Step::malformed);
                pos_ += 2;
                close(true);
                break;
            case start_bracket:
                ++pos_;
                if (!open(false)) return finish(Step::malformed);
                break;
            case start_close_bracket:
                ++pos_;
                close(false);
                break;
            case start_brace:
                ++pos_;
                break;
            case start_close_paren:
                return finish(Step::malformed);
            case start_name: {
                Value v;
                v.kind = Kind::name;
                const bool keep = keeping();
                ++pos_;
                name(keep, v);
                add(v);
                break;
            }
            case start_number: {
                std::size_t p = pos_;
                Number num;
                if (quick_number(d, n, p, num)) {
                    pos_ = p;
                    add_number(num.value, num.integer);
                    break;
                }
                [[fallthrough]];  // the general reading of a token
            }
            default: {
                const std::size_t start = pos_;
                std::size_t p = start;
                while (p < n && cls(d[p]) == regular) ++p;
                pos_ = p;
                const std::string_view token(d + start, p - start);
                if (starts[std::uint8_t(token[0])] == start_number) {
                    const Number num = scan_number(token);
                    if (num.ok) {
                        add_number(num.value, num.integer);
                        break;
                    }
                }
                // Operators are mostly one to three bytes: true, false and null are longer.
                if (token.size() >= 4 && (token == "true" || token == "false")) {
                    Value v;
                    v.kind = Kind::boolean;
                    v.truth = token == "true";
                    add(v);
                    break;
                }
                if (token.size() == 4 && token == "null") {
                    Value v;
                    v.kind = Kind::null;
                    add(v);
                    break;
                }
                if (depth_ > 0) {
                    if (token == "R") {
                        // "a b R" inside an inline dictionary: one value, not three.
                        if (depth_ == 1 && collecting_) {
                            auto& el = buf_.elements;
                            const std::size_t first = op.operands[aggregate_slot_].first;
                            if (el.size() >= first + 2 && el[el.size() - 1].kind == Kind::number &&
                                el[el.size() - 2].kind == Kind::number && el.back().integer &&
                                el[el.size() - 2].integer) {
                                el.resize(el.size() - 2);
                            }
                            if (el.size() < max_elements) {
                                Value v;
                                v.kind = Kind::other;
                                el.push_back(v);
                            }
                        }
                        break;
                    }
                    close_all();
                }
                op.key = token_key(token);
                op.keyword = token;
                if (op.key == op_key("ID")) skip_inline_image();
                return Step::operation;
            }
        }
    }
}

}  // namespace murvo::content
