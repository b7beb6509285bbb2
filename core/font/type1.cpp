// The built-in encoding of an embedded Type 1 program (/FontFile).
#include <cstdint>
#include <string_view>

#include "core/font/programs.hpp"

namespace murvo {

namespace {

// Finds the glyph name that a Type 1 font program gives to each character code. The program is
// first cut to its leading PFB segment, if it has that header, and then to the text before
// "eexec". Tokens reads on from "/Encoding": the word StandardEncoding only sets the flag, while
// otherwise the "dup" entries fill the returned map. Missing or malformed parts give an empty or
// shorter map, not an error.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\0'; }

bool is_delimiter(char c) {
    return is_space(c) || c == '/' || c == '[' || c == ']' || c == '{' || c == '}' || c == '(' ||
           c == ')' || c == '<' || c == '>' || c == '%';
}

// Whitespace-separated tokens of the cleartext part; a name keeps its "/".
class Tokens {
  public:
    explicit Tokens(std::string_view s) : s_(s) {}
    bool next(std::string_view& out) {
        while (pos_ < s_.size()) {
            if (is_space(s_[pos_])) {
                ++pos_;
            } else if (s_[pos_] == '%') {
                while (pos_ < s_.size() && s_[pos_] != '\n' && s_[pos_] != '\r') ++pos_;
            } else {
                break;
            }
        }
        if (pos_ >= s_.size()) return false;
        // The first character is taken whatever it is, so a lone "[" forms a token and the scan
        // moves on. "/A/B" gives "/A", then "/B".
        const std::size_t start = pos_++;
        if (s_[start] == '/' || !is_delimiter(s_[start]))
            while (pos_ < s_.size() && !is_delimiter(s_[pos_])) ++pos_;
        out = s_.substr(start, pos_ - start);
        return true;
    }

  private:
    std::string_view s_;
    std::size_t pos_ = 0;
};

// The three-character limit keeps the sum at 999 or less, so it can't overflow. "065" gives 65;
// "256" and "8#101" are refused.
bool read_code(std::string_view t, std::uint32_t& out) {
    if (t.empty() || t.size() > 3) return false;
    out = 0;
    for (char c : t) {
        if (c < '0' || c > '9') return false;
        out = out * 10 + std::uint32_t(c - '0');
    }
    return out < 256;
}

}  // namespace

BuiltinNames type1_builtin_names(std::string_view program, bool& standard) {
    standard = false;
    // A PFB file: the first segment's 6-byte header, and only that segment.
    if (program.size() >= 6 && static_cast<unsigned char>(program[0]) == 0x80 &&
        static_cast<unsigned char>(program[1]) == 0x01) {
        const std::uint32_t len = std::uint32_t(static_cast<unsigned char>(program[2])) |
                                  std::uint32_t(static_cast<unsigned char>(program[3])) << 8 |
                                  std::uint32_t(static_cast<unsigned char>(program[4])) << 16 |
                                  std::uint32_t(static_cast<unsigned char>(program[5])) << 24;
        // The length is little-endian: bytes 10 02 00 00 (hex) mean 528. substr shortens a length
        // that runs past the end.
        program = program.substr(6, len);
    }
    // The cleartext part ends where encryption starts.
    if (const std::size_t eexec = program.find("eexec"); eexec != std::string_view::npos)
        program = program.substr(0, eexec);
    const std::size_t at = program.find("/Encoding");
    if (at == std::string_view::npos) return {};
    Tokens tokens(program.substr(at + 9));
    std::string_view t;
    if (!tokens.next(t)) return {};
    if (t == "StandardEncoding") {
        standard = true;
        return {};
    }
    // "dup CODE /NAME put" entries up to the closing "def".
    BuiltinNames out;
    std::string_view a, b, c;
    while (tokens.next(t) && t != "def" && t != "readonly") {
        // Skips the tokens of the array set-up before the first entry, and the leftovers of a
        // refused one: after "dup 300" the name and "put" are passed over here.
        if (t != "dup") continue;
        std::uint32_t code;
        if (!tokens.next(a) || !read_code(a, code) || !tokens.next(b) || b.size() < 2 || b[0] != '/' ||
            !tokens.next(c) || c != "put")
            continue;
        // The name is stored without its slash. A later entry for the same code replaces the
        // earlier one.
        out[std::uint8_t(code)] = std::string(b.substr(1));
    }
    return out;
}

}  // namespace murvo
