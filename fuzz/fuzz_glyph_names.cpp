// Glyph names to text, and simple encodings patched with /Differences.
// Input: glyph names separated by line feeds; each is converted alone and
// the list becomes the /Differences of a WinAnsi encoding from code 0 on.
#include <string>
#include <utility>
#include <vector>

#include "core/extract/unicode.hpp"
#include "core/font/encoding.hpp"
#include "fuzz/fuzz.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace murvo;
    std::string_view in = fuzz::as_view(data, size);
    std::vector<std::pair<std::uint8_t, std::string>> differences;
    std::size_t code = data && size ? data[0] : 0;
    while (!in.empty() && differences.size() < 512) {
        std::size_t end = in.find('\n');
        std::string_view name = in.substr(0, end);
        in.remove_prefix(end == std::string_view::npos ? in.size() : end + 1);
        if (auto text = glyph_text(name)) {
            for (char32_t c : *text) fuzz::check(is_scalar(c));
        }
        differences.emplace_back(std::uint8_t(code++ & 0xFF), std::string(name));
    }
    const BaseEncoding bases[] = {BaseEncoding::NoBase, BaseEncoding::WinAnsi, BaseEncoding::MacRoman,
                                  BaseEncoding::Standard};
    const SimpleEncoding enc = simple_encoding(
        "WinAnsiEncoding", differences);
    for (std::uint32_t c = 0; c < 300; ++c) {
        (void)encoding_text(enc, c);
        for (BaseEncoding b : bases) (void)base_encoding_char(b, c);
    }
    return 0;
}
