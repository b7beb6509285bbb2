// MURVO_DBG diagnostics.
#include "core/arabic/diagnostics.hpp"

#include <cstdio>
#include <cstdlib>

#include "core/extract/unicode.hpp"

namespace murvo {

bool debug_enabled() { return std::getenv("MURVO_DBG") != nullptr; }

void append_quoted(std::string& out, std::u32string_view text) {
    static const char hex[] = "0123456789abcdef";
    out.push_back('"');
    for (char32_t c : text) {
        // Each `continue` here moves the loop to the next character, so an escaped one never
        // reaches append_utf8 below.
        switch (c) {
            case U'"': out += "\\\""; continue;
            case U'\\': out += "\\\\"; continue;
            case U'\n': out += "\\n"; continue;
            case U'\r': out += "\\r"; continue;
            case U'\t': out += "\\t"; continue;
            default: break;
        }
        // U+2028 and U+2029 are separators, not control characters, but a viewer may break the
        // line at them.
        if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0) || c == 0x2028 || c == 0x2029) {
            out += "\\u{";
            bool started = false;
            for (int shift = 20; shift >= 0; shift -= 4) {
                unsigned d = (c >> shift) & 0xF;
                if (d || started || shift == 0) {
                    out.push_back(hex[d]);
                    started = true;
                }
            }
            out.push_back('}');
            continue;
        }
        append_utf8(out, c);
    }
    out.push_back('"');
}

void write_diagnostic(std::string line) {
    // Joined to the text first, so that one fwrite carries both.
    line.push_back('\n');
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

}  // namespace murvo
