// A frozen copy of the content lexer as it stood before its token fast
// paths (numbers scanned in one pass, hex digits in pairs, literal strings
// decoded through a pointer): the plain, one-case-at-a-time reading that
// the fast paths must agree with. Only the agreement tests use it.
#include "tests/content/lexer_reference.hpp"

#include <charconv>
#include <cmath>
#include <cstring>

namespace murvo::content::reference {


namespace {

// regular must stay zero: make_classes starts from a zero-filled table and writes just the white
// and delimiter bytes.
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

// The cast matters where char is signed: a byte such as 0xE9 would otherwise be a negative index.
inline std::uint8_t cls(char c) { return classes[std::uint8_t(c)]; }
inline bool is_white(char c) { return cls(c) == white; }

// Powers of ten up to 1e22 are exact as doubles, which the division in scan_number relies on.
constexpr double powers_of_ten[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                    1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                    1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Bytes after a candidate EI look like content (text) rather than image data:
// up to 32 of them, or up to the first literal string, are printable ASCII
// or whitespace other than NUL.
bool looks_like_text(std::string_view data, std::size_t from) {
    // The window is cut at the end of the data, so an EI that ends the content has nothing to
    // check and counts as followed by text.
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

// value means something when ok is set. integer says that the token had no point, so "5." is a
// real although its value is whole.
struct Number {
    double value = 0;
    bool ok = false, integer = false;
};

// Reads an optional sign, then digits with at most one point, by gathering the digits as one
// integer and scaling once at the end. For "-12.50" the mantissa is 1250 with two fraction digits,
// so 1250 / 100 gives 12.5 and the sign is put back last. Exponents, a second sign and other
// letters are refused by returning with ok still false.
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
        // Below 10^17 another digit keeps the mantissa under 10^18, well inside 64 bits. From this
        // point on the digits are still checked, but the value comes from std::from_chars.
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
    // Leading zeros do not raise the mantissa, so "0." followed by 23 zeros and a 1 has mantissa 1
    // but 24 fraction digits. The limit of 22 sends it to the slow path and also keeps the index
    // inside powers_of_ten.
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

}  // namespace

bool parse_number(std::string_view token, double& value, bool& integer) {
    const Number r = scan_number(token);
    if (!r.ok) return false;
    value = r.value;
    integer = r.integer;
    return true;
}

void Lexer::add_number(double value, bool integer) {
    Operation& op = *op_;
    if (depth_ == 0) {
        // The count goes on rising past max_kept_operands while the extra values are dropped, so
        // it can exceed the number of filled slots.
        const std::size_t index = op.operand_count++;
        if (index < max_kept_operands) {
            Value& v = op.operands[index];
            v.kind = Kind::number;
            v.number = value;
            v.integer = integer;
        }
        if (op.number_count < max_kept_numbers) op.numbers[op.number_count] = value;
        ++op.number_count;
        // Keeps the latest two numbers whatever the caps above dropped: after 1 2 3 the pair is 2
        // and 3, and after a single 7 it is 0 and 7.
        op.last_numbers[0] = op.last_numbers[1];
        op.last_numbers[1] = value;
        // The range test comes before the cast, so an infinite or huge value is not converted to
        // an integer. A length longer than the whole content is ignored.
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

// Must be asked before the value is added, as add raises operand_count, and its answer has to
// match what add will store. The element limit is not looked at here, so a string in a full array
// may be decoded and then dropped.
bool Lexer::keeping() const {
    return (depth_ == 0 && op_->operand_count < max_kept_operands) || (depth_ == 1 && collecting_);
}

// Any value but a number (add_number takes those).
void Lexer::add(const Value& v) {
    Operation& op = *op_;
    if (depth_ == 0) {
        const std::size_t index = op.operand_count++;
        if (index < max_kept_operands) op.operands[index] = v;
        // Cleared before the name test, so the flag lives for exactly one operand: in "/L /X 20"
        // the 20 is not taken as a length.
        after_length_key_ = false;
        if (v.kind == Kind::name) {
            const std::string_view n = bytes(v);
            // The entries between BI and ID arrive as plain operands at depth 0, which is how "/L
            // 20" is seen here first and its value then in add_number.
            after_length_key_ = n == "L" || n == "Length";
        }
    } else if (depth_ == 1 && collecting_ && buf_.elements.size() < max_elements) {
        buf_.elements.push_back(v);
    }
}

// Called with pos_ just past the opening parenthesis, so depth starts at 1. "(a(b)c)" takes it
// through 2, 1 and 0 and yields a(b)c. An unkept string is just skipped, a plain one is returned
// as a view, and one with escapes is decoded.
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
    while (p < n) {
        const char c = d[p];
        if (c == '\\' || c == '\r') break;
        if (c == '(') {
            ++depth;
        } else if (c == ')' && --depth == 0) {
            v.offset = start;
            v.length = p - start;
            pos_ = p + 1;
            return true;
        }
        ++p;
    }
    pos_ = p;
    if (pos_ >= n) return false;
    // Escapes or a carriage return: decode into the scratch buffer.
    std::string& s = buf_.scratch;
    v.in_scratch = true;
    // An offset rather than a pointer, since later strings of the same operation may make the
    // scratch buffer reallocate.
    v.offset = s.size();
    s.append(d + start, pos_ - start);
    while (pos_ < n) {
        const char c = d[pos_++];
        switch (c) {
            case '\\': {
                if (pos_ >= n) return false;
                const char e = d[pos_++];
                switch (e) {
                    case 'n': s.push_back('\n'); break;
                    case 'r': s.push_back('\r'); break;
                    case 't': s.push_back('\t'); break;
                    case 'b': s.push_back('\b'); break;
                    case 'f': s.push_back('\f'); break;
                    case '\r':  // line continuation
                        if (pos_ < n && d[pos_] == '\n') ++pos_;
                        break;
                    case '\n': break;
                    default:
                        // Up to three octal digits: "\053" is 43, a plus sign, and "\400" is 256,
                        // which the mask turns into 0. "\8" is no octal escape and yields the 8.
                        if (e >= '0' && e <= '7') {
                            unsigned value = unsigned(e - '0');
                            for (int k = 0; k < 2 && pos_ < n && d[pos_] >= '0' && d[pos_] <= '7'; ++k)
                                value = value * 8 + unsigned(d[pos_++] - '0');
                            s.push_back(char(value & 0xFF));
                        } else {
                            s.push_back(e);  // \( \) \\ and unknown escapes: the byte itself
                        }
                }
                break;
            }
            case '\r':  // an end of line inside a string reads as one line feed
                s.push_back('\n');
                if (pos_ < n && d[pos_] == '\n') ++pos_;
                break;
            case '(':
                ++depth;
                s.push_back(c);
                break;
            case ')':
                if (--depth == 0) {
                    v.length = s.size() - v.offset;
                    return true;
                }
                s.push_back(c);
                break;
            default:
                s.push_back(c);
        }
    }
    return false;
}

// pos_ is just past the "<". The digits are checked even when the value is not kept, so a bad byte
// gives the same answer either way; keep decides just whether bytes are written.
int Lexer::hex_string(bool keep, Value& v) {
    const char* d = data_.data();
    const std::size_t n = data_.size();
    const void* close = std::memchr(d + pos_, '>', n - pos_);
    if (!close) {
        // Unterminated; still refused if a byte before the end is not hex.
        for (; pos_ < n; ++pos_)
            if (hex_values[std::uint8_t(d[pos_])] == -2) return -1;
        return 0;
    }
    const std::size_t end = std::size_t(static_cast<const char*>(close) - d);
    std::string& s = buf_.scratch;
    const std::size_t base = s.size();
    char* out = nullptr;
    if (keep) {
        s.resize(base + (end - pos_ + 1) / 2);  // room for the most bytes the digits can give
        out = s.data() + base;
    }
    std::size_t written = 0;
    // A digit waiting for its partner, or -1 for none. Whitespace has the table value -1 and
    // matches neither branch below, so "4 1" still pairs into 0x41.
    int high = -1;
    for (std::size_t i = pos_; i < end; ++i) {
        const int h = hex_values[std::uint8_t(d[i])];
        if (h >= 0) {
            if (high < 0) {
                high = h;
            } else {
                if (out) out[written] = char((high << 4) | h);
                ++written;
                high = -1;
            }
        } else if (h == -2) {
            if (keep) s.resize(base);
            pos_ = i;
            return -1;
        }
    }
    if (high >= 0) {
        // An odd last digit counts as the high half: "<415>" gives the bytes 0x41 and 0x50.
        if (out) out[written] = char(high << 4);
        ++written;
    }
    pos_ = end + 1;
    if (keep) {
        s.resize(base + written);
        v.in_scratch = true;
        v.offset = base;
        v.length = written;
    }
    return 1;
}

// Reads up to the next whitespace or delimiter, with pos_ just past the slash. A slash with
// nothing after it gives a name of length zero, not an error.
void Lexer::name(bool keep, Value& v) {
    const char* d = data_.data();
    const std::size_t n = data_.size();
    const std::size_t start = pos_;
    bool hash = false;
    std::size_t p = start;
    while (p < n && cls(d[p]) == regular) {
        hash |= d[p] == '#';
        ++p;
    }
    pos_ = p;
    // An unkept name also stays a view, with its #xx left undecoded; add compares that raw
    // spelling with the length keys.
    if (!keep || !hash) {
        v.offset = start;
        v.length = pos_ - start;
        return;
    }
    std::string& s = buf_.scratch;
    v.in_scratch = true;
    v.offset = s.size();
    for (std::size_t i = start; i < pos_; ++i) {
        // Both digits must lie inside the name: "A#42" becomes AB, while "A#4" and "A#zz" keep the
        // number sign as written.
        if (d[i] == '#' && i + 2 < pos_) {
            const int h1 = hex_values[std::uint8_t(d[i + 1])];
            const int h2 = hex_values[std::uint8_t(d[i + 2])];
            if (h1 >= 0 && h2 >= 0) {
                s.push_back(char((h1 << 4) | h2));
                i += 2;
                continue;
            }
        }
        s.push_back(d[i]);
    }
    v.length = s.size() - v.offset;
}

// Entered with pos_ just after ID; leaves it just after EI, so that the next call does not report
// EI as an operation. A declared length is tried first, and when no EI stands where it points, the
// data is searched.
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
        // The search leaves out the last byte, so that d[r + 1] can be read.
        const void* hit = std::memchr(d + r, 'E', n - 1 - r);
        if (!hit) break;
        r = std::size_t(static_cast<const char*>(hit) - d);
        // The byte before may be the whitespace skipped after ID, so an image with no data, "ID
        // EI", is found too.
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
    // With no EI at all the rest of the content is taken as image data. The ID operation is still
    // returned, and the call after it gives end.
    pos_ = first != std::string_view::npos ? first + 2 : n;
}

// Gathers operands until an operator word arrives, then returns it with them. Decoded strings and
// elements live in the shared buffers, which the next call clears, so they must be used or copied
// before then.
Lexer::Step Lexer::next(Operation& op) {
    if (done_ != Step::operation) return done_;
    op.operand_count = 0;
    op.number_count = 0;
    op.last_numbers[0] = op.last_numbers[1] = 0;
    buf_.scratch.clear();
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
        // max_nesting must not exceed 64, since each level takes one bit of dict_bits_.
        if (depth_ >= max_nesting) return false;
        if (depth_ == 0) {
            Value v;
            v.kind = dict ? Kind::dict : Kind::array;
            v.first = v.last = std::uint32_t(buf_.elements.size());
            // Slot and limit are taken before add raises operand_count.
            aggregate_slot_ = op.operand_count;
            collecting_ = op.operand_count < max_kept_operands;
            add(v);
        } else if (depth_ == 1 && collecting_ && buf_.elements.size() < max_elements) {
            Value v;
            v.kind = Kind::other;
            // A nested aggregate is stored as one placeholder, so a dictionary's keys and values
            // still alternate: "[1 [2 3] 4]" keeps 1, other, 4.
            buf_.elements.push_back(v);
        }
        const std::uint64_t bit = std::uint64_t(1) << depth_;
        // Clears the bit as well as setting it, since an earlier aggregate at this level may have
        // left it set.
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
        {
            std::size_t p = pos_;
            while (p < n) {
                const char c = d[p];
                if (is_white(c)) {
                    ++p;
                } else if (c == '%') {
                    while (p < n && d[p] != '\n' && d[p] != '\r') ++p;
                } else {
                    break;
                }
            }
            pos_ = p;
        }
        if (pos_ >= n) return finish(Step::end);

        const char c = d[pos_];
        switch (c) {
            case '(': {
                Value v;
                v.kind = Kind::string;
                const bool keep = keeping();
                ++pos_;
                if (!literal_string(keep, v)) return finish(Step::end);
                add(v);
                break;
            }
            case '<': {
                if (pos_ + 1 < n && d[pos_ + 1] == '<') {
                    pos_ += 2;
                    if (!open(true)) return finish(Step::malformed);
                    break;
                }
                Value v;
                v.kind = Kind::string;
                const bool keep = keeping();
                ++pos_;
                const int r = hex_string(keep, v);
                if (r == 0) return finish(Step::end);
                if (r < 0) return finish(Step::malformed);
                add(v);
                break;
            }
            case '>':
                if (pos_ + 1 >= n) return finish(Step::end);
                if (d[pos_ + 1] != '>') return finish(Step::malformed);
                pos_ += 2;
                close(true);
                break;
            case '[':
                ++pos_;
                if (!open(false)) return finish(Step::malformed);
                break;
            case ']':
                ++pos_;
                close(false);
                break;
            case '{':
            case '}':
                ++pos_;
                break;
            case ')':
                return finish(Step::malformed);
            case '/': {
                Value v;
                v.kind = Kind::name;
                const bool keep = keeping();
                ++pos_;
                name(keep, v);
                add(v);
                break;
            }
            default: {
                const std::size_t start = pos_;
                std::size_t p = start;
                while (p < n && cls(d[p]) == regular) ++p;
                pos_ = p;
                const std::string_view token = data_.substr(start, p - start);
                const char c0 = token[0];
                // A token that looks numeric but fails the scan, such as "-" or "1.2.3", goes on
                // to be read as an operator.
                if ((c0 >= '0' && c0 <= '9') || c0 == '-' || c0 == '+' || c0 == '.') {
                    const Number num = scan_number(token);
                    if (num.ok) {
                        add_number(num.value, num.integer);
                        break;
                    }
                }
                if (token == "true" || token == "false") {
                    Value v;
                    v.kind = Kind::boolean;
                    v.truth = token == "true";
                    add(v);
                    break;
                }
                if (token == "null") {
                    Value v;
                    v.kind = Kind::null;
                    add(v);
                    break;
                }
                // A word inside an open aggregate: R stands for a reference, while another word
                // means the closing bracket is missing, as in "[1 2 Tj", and is taken as the
                // operator.
                if (depth_ > 0) {
                    if (token == "R") {
                        // "a b R" inside an inline dictionary: one value, not three.
                        if (depth_ == 1 && collecting_) {
                            auto& el = buf_.elements;
                            const std::size_t first = op.operands[aggregate_slot_].first;
                            // The test against first stops this from removing elements of an
                            // earlier array in the same operation. "/P 12 0 R" loses 12 and 0 and
                            // gains one placeholder.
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
                op.key = op_key(token);
                op.keyword = token;
                // Runs before returning, while inline_length_ still holds this operation's value.
                if (op.key == op_key("ID")) skip_inline_image();
                return Step::operation;
            }
        }
    }
}


}  // namespace murvo::content::reference
