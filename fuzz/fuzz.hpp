// fuzz/fuzz.hpp: shared by the fuzz targets.
//
// Every target defines LLVMFuzzerTestOneInput. Built with clang and
// -fsanitize=fuzzer it is a libFuzzer program; built with replay.cpp it is
// a plain program that runs the same function over saved inputs, which is
// how `make test` replays the inputs that once found a fault.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace murvo::fuzz {

inline std::string_view as_view(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// A broken promise of the code under test: stop here, so the fuzzer keeps
// the input and the replay run fails.
[[noreturn]] inline void fail() { std::abort(); }

inline void check(bool ok) {
    if (!ok) fail();
}

// Splits the input at `sep` into up to `n` parts (the last keeps the rest).
template <std::size_t N>
inline std::size_t split(std::string_view in, std::string_view sep, std::string_view (&parts)[N]) {
    std::size_t k = 0;
    while (k + 1 < N) {
        std::size_t at = in.find(sep);
        if (at == std::string_view::npos) break;
        parts[k++] = in.substr(0, at);
        in.remove_prefix(at + sep.size());
    }
    parts[k++] = in;
    return k;
}

// Whether `s` is well-formed UTF-8 (shortest forms, scalar values only).
inline bool valid_utf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const unsigned char b = static_cast<unsigned char>(s[i]);
        std::size_t n = 0;
        char32_t c = 0, min = 0;
        if (b < 0x80) { ++i; continue; }
        if ((b & 0xE0) == 0xC0) { n = 1; c = b & 0x1F; min = 0x80; }
        else if ((b & 0xF0) == 0xE0) { n = 2; c = b & 0x0F; min = 0x800; }
        else if ((b & 0xF8) == 0xF0) { n = 3; c = b & 0x07; min = 0x10000; }
        else return false;
        if (n >= s.size() - i) return false;
        for (std::size_t k = 1; k <= n; ++k) {
            const unsigned char t = static_cast<unsigned char>(s[i + k]);
            if ((t & 0xC0) != 0x80) return false;
            c = (c << 6) | (t & 0x3F);
        }
        if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
        i += n + 1;
    }
    return true;
}

// A PDF file holding `bodies` as objects 1, 2, 3, ... with a
// cross-reference table and a trailer naming object 1 as the catalog.
inline std::string pdf_file(const std::vector<std::string>& bodies) {
    std::string out = "%PDF-1.7\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < bodies.size(); ++i) {
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + bodies[i] + "\nendobj\n";
    }
    const std::size_t xref = out.size();
    out += "xref\n0 " + std::to_string(bodies.size() + 1) + "\n0000000000 65535 f \n";
    char line[32];
    for (std::size_t off : offsets) {
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
        out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(bodies.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return out;
}

// Appends the object bodies of `in`, separated by "endobj", to `bodies`
// (at most `limit` bodies in all).
inline void append_bodies(std::string_view in, std::vector<std::string>& bodies, std::size_t limit = 4096) {
    while (!in.empty() && bodies.size() < limit) {
        std::size_t end = in.find("endobj");
        bodies.emplace_back(in.substr(0, end));
        in.remove_prefix(end == std::string_view::npos ? in.size() : end + 6);
    }
}

}  // namespace murvo::fuzz
