// Glyph names that embedded programs give their glyphs: TrueType "post"
// format 2 and Type 1 /CharStrings. With the CFF charset names and the
// programs' own encodings they are a second opinion on /ToUnicode.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/font/big_endian.hpp"
#include "core/font/programs.hpp"
#include "core/font/sfnt.hpp"

namespace murvo {

namespace {

// Names of a Type 1 program are never longer than this; a longer one is damage.
constexpr std::size_t max_name = 127;
// Glyphs of one Type 1 program read at most.
constexpr std::size_t max_charstrings = 65536;

bool is_space(unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == 0; }

int hex_value(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The encrypted part of a Type 1 program, still encrypted, as bytes: the
// second PFB segment, or what follows "eexec" (hexadecimal when its first
// four bytes are hex digits).
std::string encrypted_part(std::string_view p) {
    if (p.size() >= 6 && static_cast<unsigned char>(p[0]) == 0x80) {
        std::string out;
        std::size_t at = 0;
        while (at + 6 <= p.size() && static_cast<unsigned char>(p[at]) == 0x80) {
            const unsigned type = static_cast<unsigned char>(p[at + 1]);
            const std::uint64_t len = std::uint64_t(static_cast<unsigned char>(p[at + 2])) |
                                      std::uint64_t(static_cast<unsigned char>(p[at + 3])) << 8 |
                                      std::uint64_t(static_cast<unsigned char>(p[at + 4])) << 16 |
                                      std::uint64_t(static_cast<unsigned char>(p[at + 5])) << 24;
            at += 6;
            if (type == 3 || len > p.size() - at) break;
            if (type == 2) out.append(p.substr(at, len));
            at += len;
        }
        return out;
    }
    std::size_t at = p.find("eexec");
    if (at == std::string_view::npos) return {};
    at += 5;
    while (at < p.size() && is_space(static_cast<unsigned char>(p[at]))) ++at;
    std::string_view rest = p.substr(at);
    bool hex = rest.size() >= 4;
    for (std::size_t i = 0; i < 4 && hex; ++i) hex = hex_value(static_cast<unsigned char>(rest[i])) >= 0;
    if (!hex) return std::string(rest);
    std::string out;
    out.reserve(rest.size() / 2);
    int high = -1;
    for (unsigned char c : rest) {
        const int v = hex_value(c);
        if (v < 0) {
            if (is_space(c)) continue;
            break;
        }
        if (high < 0) {
            high = v;
        } else {
            out.push_back(char(high * 16 + v));
            high = -1;
        }
    }
    return out;
}

std::string eexec_decrypt(const std::string& cipher) {
    std::uint32_t r = 55665;
    std::string out;
    out.reserve(cipher.size());
    for (unsigned char c : cipher) {
        out.push_back(char(c ^ (r >> 8)));
        r = ((c + r) * 52845u + 22719u) & 0xFFFFu;
    }
    return out.size() > 4 ? out.substr(4) : std::string();
}

}  // namespace

std::vector<std::string> truetype_post_names(std::string_view program) {
    const BigEndian f(program);
    const SfntTable post = read_sfnt_tables(f).post;
    if (!post.inside(f) || post.length < 34) return {};
    std::uint32_t version = 0, glyphs = 0;
    f.u32(post.offset, version);
    if (version != 0x00020000u || !f.u16(post.offset + 32, glyphs)) return {};
    const std::uint64_t end = std::uint64_t(post.offset) + post.length;
    const std::uint64_t indices = std::uint64_t(post.offset) + 34;
    if (indices + 2 * std::uint64_t(glyphs) > end) return {};
    // The Pascal strings after the index array, in order: names 258 and up.
    std::vector<std::string_view> custom;
    for (std::uint64_t at = indices + 2 * std::uint64_t(glyphs); at < end;) {
        std::uint32_t len = 0;
        f.u8(at, len);
        if (at + 1 + len > end) break;
        custom.push_back(f.bytes(at + 1, len));
        at += 1 + len;
    }
    // Indices below 258 name the standard Macintosh glyphs, which are Latin
    // and need no opinion here: left unnamed.
    std::vector<std::string> out(glyphs);
    for (std::uint32_t g = 0; g < glyphs; ++g) {
        std::uint32_t index = 0;
        f.u16(indices + 2 * std::uint64_t(g), index);
        if (index >= 258 && index - 258 < custom.size()) out[g] = std::string(custom[index - 258]);
    }
    return out;
}

std::vector<std::string> type1_charstring_names(std::string_view program) {
    const std::string plain = eexec_decrypt(encrypted_part(program));
    std::size_t at = plain.find("/CharStrings");
    if (at == std::string::npos) return {};
    at += 12;
    std::vector<std::string> out;
    auto skip_spaces = [&] {
        while (at < plain.size() && is_space(static_cast<unsigned char>(plain[at]))) ++at;
    };
    // Up to "begin", then entries "/NAME LEN RD <LEN bytes> ND".
    const std::size_t begin = plain.find("begin", at);
    if (begin == std::string::npos) return {};
    at = begin + 5;
    while (out.size() < max_charstrings) {
        skip_spaces();
        if (at >= plain.size() || plain[at] != '/') break;
        const std::size_t name_start = ++at;
        while (at < plain.size() && !is_space(static_cast<unsigned char>(plain[at])) && plain[at] != '/') ++at;
        if (at - name_start > max_name) break;
        std::string name = plain.substr(name_start, at - name_start);
        skip_spaces();
        std::uint64_t len = 0;
        const std::size_t digits = at;
        while (at < plain.size() && plain[at] >= '0' && plain[at] <= '9' && at - digits < 9)
            len = len * 10 + std::uint64_t(plain[at++] - '0');
        if (at == digits) break;
        skip_spaces();
        while (at < plain.size() && !is_space(static_cast<unsigned char>(plain[at]))) ++at;  // RD or -|
        ++at;                                                                                   // one space
        if (at > plain.size() || len > plain.size() - at) break;
        at += len;
        skip_spaces();
        while (at < plain.size() && !is_space(static_cast<unsigned char>(plain[at])) && plain[at] != '/') ++at;  // ND
        skip_spaces();
        if (plain.compare(at, 8, "noaccess") == 0) {  // "noaccess def"
            at += 8;
            skip_spaces();
            if (plain.compare(at, 3, "def") == 0) at += 3;
        }
        out.push_back(std::move(name));
    }
    return out;
}

}  // namespace murvo
