/*
 * Turns doubles into text through stack buffers, with a heap retry only for fixed-point results
 * too long for theirs.
 */
#include "core/extract/format.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace murvo {

std::string format_fixed(double value, int decimals) {
    // glibc's printf rounds the exact binary value, ties to even.
    char buf[512];
    int n = std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
    if (n < 0) return {};
    // snprintf returns the full length without the terminator, so an n of 512 is already cut off.
    if (std::size_t(n) >= sizeof buf) {
        std::string s(std::size_t(n) + 1, '\0');
        std::snprintf(s.data(), s.size(), "%.*f", decimals, value);
        s.resize(std::size_t(n));
        return s;
    }
    return std::string(buf, std::size_t(n));
}

std::string format_json_number(double value) {
    if (!std::isfinite(value)) return "null";
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, value);
    std::string s(buf, r.ptr);
    // 1e+20 has an exponent and stays as it is; -0 becomes -0.0.
    if (s.find_first_of(".eEn") == std::string::npos) s += ".0";
    return s;
}

}  // namespace murvo
