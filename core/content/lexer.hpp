// core/content/lexer.hpp: splits content stream bytes into operations.
//
// One pass over the bytes, no object trees: each call to Lexer::next()
// reads the operands up to the next operator and returns them in an
// Operation, whose numbers are doubles and whose names and strings are
// views, either into the content bytes or, when escapes had to be undone,
// into one scratch buffer that the caller's LexBuffers owns and reuses.
// Views stay valid until the next call to next() on a lexer that shares the
// same LexBuffers.
//
// Only what an operator can look at is kept: the first max_kept_operands
// operands (all operands are still counted), the first max_kept_numbers
// numbers (all are counted, and the last two are remembered), and the
// elements of arrays and dictionaries that are kept operands, one level
// deep (a nested array or dictionary is one element of kind other). So the
// memory per operation is bounded by the bytes of its kept operands,
// whatever the input.
//
// Tolerance. Reading goes on over damage a reader can step across:
//   - any token of regular characters that is not a number, true, false or
//     null is an operator, known or not;
//   - a "]" or ">>" that closes nothing open (or closes the wrong kind) is
//     skipped, and so are "{" and "}";
//   - an operator met inside an open array or dictionary closes them all and
//     then acts as the operator (so a lost "]" costs one operation, not the
//     rest of the stream);
//   - a "#" in a name that is not followed by two hex digits stays a "#";
//   - truncation ends the operations: an unterminated string, hex string,
//     array or dictionary, or operands with no operator after them at the
//     end of the bytes, are dropped and next() reports the end.
// Inline images (BI ... ID data EI) are stepped over as bytes: the data
// ends where /L (or /Length) says when an EI follows there, otherwise at
// the first "EI" that stands between whitespace and a whitespace, a
// delimiter or the end, preferring one that is followed by text rather
// than binary bytes. Without any EI the image runs to the end.
//
// Content "cannot be split into operations" (next() reports malformed, and
// the caller drops what the bytes produced) only when it holds a byte
// sequence that no PDF token can start with and that cannot be stepped
// over without guessing: a ")" outside a string, a ">" that neither closes
// a hex string nor starts ">>", a byte other than a hex digit or whitespace
// inside a hex string, or arrays and dictionaries nested deeper than
// max_nesting. Binary data read as content (a form whose filter could not
// be undone) fails this way within a few hundred bytes, well before it
// could pass for text.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace murvo::content {

inline constexpr std::size_t max_kept_operands = 4;
inline constexpr std::size_t max_kept_numbers = 8;
inline constexpr int max_nesting = 64;
// Elements kept per operation (all kept arrays and dictionaries together);
// later ones are read but not kept, so a TJ array shows its first ones only.
inline constexpr std::size_t max_elements = std::size_t(1) << 20;

enum class Kind : std::uint8_t { number, name, string, array, dict, boolean, null, other };

// One operand, or one element of a kept array or dictionary.
struct Value {
    Kind kind = Kind::other;
    bool integer = false;    // number: written without a decimal point
    bool in_scratch = false; // name, string: the bytes are in LexBuffers::scratch
    bool truth = false;      // boolean
    double number = 0;       // number
    std::size_t offset = 0, length = 0;  // name, string: where the bytes are
    std::uint32_t first = 0, last = 0;   // array, dict: element range in LexBuffers::elements
};

// Packs an operator of up to three bytes into one key; longer operators
// share the key `long_operator`. Keyword bytes are never 0 (NUL is
// whitespace), so every key is distinct.
constexpr std::uint32_t op_key(std::string_view op) {
    if (op.empty() || op.size() > 3) return 0xFFFFFFFFu;
    std::uint32_t k = 0;
    for (std::size_t i = 0; i < op.size(); ++i) k |= std::uint32_t(std::uint8_t(op[i])) << (8 * i);
    return k;
}
inline constexpr std::uint32_t long_operator = 0xFFFFFFFFu;

struct Operation {
    std::uint32_t key = 0;         // op_key of the operator
    std::string_view keyword;      // the operator's bytes (a view into the content)
    std::size_t operand_count = 0; // every operand before the operator
    std::array<Value, max_kept_operands> operands{};  // the first ones
    std::size_t number_count = 0;  // every top-level number among the operands
    std::array<double, max_kept_numbers> numbers{};   // the first ones
    double last_numbers[2] = {0, 0};  // the last two numbers (c, v, y use them)

    const Value* operand(std::size_t i) const {
        return i < operand_count && i < max_kept_operands ? &operands[i] : nullptr;
    }
};

// Reusable storage for one lexer: emptied at every operation, never shrunk.
struct LexBuffers {
    // Decoded bytes: the first scratch_used bytes of `scratch`. Its size
    // only grows; the bytes past scratch_used are room to decode into.
    std::string scratch;
    std::size_t scratch_used = 0;
    std::vector<Value> elements;
};

class Lexer {
  public:
    enum class Step : std::uint8_t { operation, end, malformed };

    // `content` and `buffers` must outlive the lexer.
    Lexer(std::string_view content, LexBuffers& buffers) : data_(content), buf_(buffers) {}

    // Reads the next operation into `op`. After end or malformed every
    // further call gives the same answer.
    Step next(Operation& op);

    // The bytes of a name or string value (decoded: escapes undone, #xx
    // resolved); empty for other kinds.
    std::string_view bytes(const Value& v) const {
        if (v.kind != Kind::name && v.kind != Kind::string) return {};
        return v.in_scratch ? std::string_view(buf_.scratch).substr(v.offset, v.length)
                            : data_.substr(v.offset, v.length);
    }

    // The elements of a kept array or dictionary (empty for other kinds).
    // A dictionary's elements alternate key and value as written.
    const Value* elements_begin(const Value& v) const { return buf_.elements.data() + v.first; }
    const Value* elements_end(const Value& v) const { return buf_.elements.data() + v.last; }

    std::size_t position() const { return pos_; }

  private:
    // The inline ones are defined in lexer.cpp, the only place they are used.
    inline void add(const Value& v);  // not for numbers
    inline void add_number(double value, bool integer);
    bool literal_string(bool keep, Value& v);   // false: unterminated
    int hex_string(bool keep, Value& v);        // 1 ok, 0 unterminated, -1 bad byte
    inline bool quick_hex(bool keep, Value& v); // the common case of hex_string, or false
    static constexpr std::size_t quick_hex_pairs = 32;
    inline void name(bool keep, Value& v);
    void skip_inline_image();
    inline char* room(std::size_t size);        // scratch room for `size` more bytes
    void grow(std::size_t size);
    inline bool keeping() const;

    std::string_view data_;
    LexBuffers& buf_;
    std::size_t pos_ = 0;
    Step done_ = Step::operation;  // end or malformed once finished

    // Per-operation state.
    Operation* op_ = nullptr;
    int depth_ = 0;
    std::uint64_t dict_bits_ = 0;  // bit i set: nesting level i+1 is a dictionary
    bool collecting_ = false;      // the open top-level aggregate is a kept operand
    std::size_t aggregate_slot_ = 0;
    bool after_length_key_ = false;  // the last top-level operand was /L or /Length
    long long inline_length_ = -1;   // an inline image's /L value
    // No EI at or after this offset is followed by text (see skip_inline_image).
    std::size_t no_text_end_from_ = std::string_view::npos;
};

// Parses a PDF number token ([+-] digits [. digits], or [+-] . digits).
// Returns false when `token` is not a number. The value is the correctly
// rounded double of the decimal text; magnitudes beyond double range give
// an infinity, tiny ones zero.
bool parse_number(std::string_view token, double& value, bool& integer);

}  // namespace murvo::content
