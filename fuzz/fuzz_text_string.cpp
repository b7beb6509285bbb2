// PDF text strings and /ActualText: the text encodings every stage shares,
// and the same bytes carried through a content stream as a hex string and
// as an escaped literal string, which must give the same span text.
#include <cstdio>
#include <string>
#include <vector>

#include "core/content/content.hpp"
#include "core/extract/unicode.hpp"
#include "fuzz/fuzz.hpp"

namespace {

using namespace murvo;

std::u32string actual_text_of(const std::string& content) {
    static const std::vector<FontSummary> fonts;
    static const std::vector<FormXObject> forms;
    static const FontDecoders decoders;
    const PageContent page = interpret_page(content, fonts, forms, decoders);
    if (page.actual_text_spans.size() != 1) fuzz::fail();
    return page.actual_text_spans[0].text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes = fuzz::as_view(data, size);

    const std::string clean = sanitize_utf8(bytes);
    fuzz::check(sanitize_utf8(clean) == clean);
    const std::u32string decoded = from_utf8(bytes);
    for (char32_t c : decoded) fuzz::check(is_scalar(c));
    fuzz::check(to_utf8(decoded) == clean);
    for (char32_t c : from_utf16be(bytes)) fuzz::check(is_scalar(c));

    const std::u32string text = pdf_text_string(bytes);
    for (char32_t c : text) fuzz::check(is_scalar(c));

    if (size > 4096) return 0;
    std::string hex = "BT /F1 1 Tf /Span << /ActualText <";
    std::string literal = "BT /F1 1 Tf /Span << /ActualText (";
    char buf[8];
    for (unsigned char b : bytes) {
        std::snprintf(buf, sizeof buf, "%02X", b);
        hex += buf;
        std::snprintf(buf, sizeof buf, "\\%03o", b);
        literal += buf;
    }
    hex += "> >> BDC (a) Tj EMC ET";
    literal += ") >> BDC (a) Tj EMC ET";
    fuzz::check(actual_text_of(hex) == text);
    fuzz::check(actual_text_of(literal) == text);
    return 0;
}
