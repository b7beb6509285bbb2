// A frozen copy of the content lexer before its token fast paths, for the
// agreement tests (see lexer_reference.cpp). Same types, same interface.
#pragma once

#include "core/content/lexer.hpp"

namespace murvo::content::reference {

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
    void add(const Value& v);  // not for numbers
    void add_number(double value, bool integer);
    bool literal_string(bool keep, Value& v);   // false: unterminated
    int hex_string(bool keep, Value& v);        // 1 ok, 0 unterminated, -1 bad byte
    void name(bool keep, Value& v);
    void skip_inline_image();
    bool keeping() const;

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

bool parse_number(std::string_view token, double& value, bool& integer);

}  // namespace murvo::content::reference
