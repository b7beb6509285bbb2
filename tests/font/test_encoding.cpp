// Base encodings, /Differences and reading /Encoding from a font dictionary.
#include <gtest/gtest.h>

#include "core/font/font.hpp"
#include "tests/support/pdf_writer.hpp"

using namespace murvo;
using murvo::test::PdfWriter;

namespace {

// Turns single character codes into text through a base encoding and its list of differences, and
// checks how the /Encoding entry of a font dictionary fills a FontRecord. The first three tests
// build a SimpleEncoding in memory and ask encoding_text for one code at a time. The last one
// writes a small PDF, loads it again and calls read_font_record, so names, numbers and references
// reach the code as parsed PDF objects.
std::optional<std::u32string> text_of(BaseEncoding base, std::uint32_t code) {
    SimpleEncoding e;
    e.base = base;
    return encoding_text(e, code);
}

// Reads the record of a font dictionary placed as /F1 on a one-page PDF.
FontRecord record_of(const std::string& font_dict, const std::string& extra_object = "") {
    PdfWriter w;
    // The extra object goes in before the font so that it takes number 3, the number the
    // /Differences array in ReadFromFontDictionary refers to.
    int extra = extra_object.empty() ? 0 : w.add(extra_object);
    (void)extra;
    int font = w.add(font_dict);
    w.add_page("/Resources << /Font << /F1 " + std::to_string(font) + " 0 R >> >>");
    auto doc = pdf::Document::load_bytes(w.finish());
    EXPECT_TRUE(doc.ok());
    // EXPECT_TRUE records a failure but does not leave the function, so this return keeps value()
    // from being called on a failed load.
    if (!doc.ok()) return {};
    pdf::Obj f = doc.value().pages()[0].get("/Resources").get("/Font").get("/F1");
    return read_font_record("F1", f);
}

}  // namespace

TEST(Encoding, BaseTables) {
    // nullopt means the table has no character at that code. 0x27 tells Standard (curly quote)
    // from WinAnsi (straight quote), and 0x100 must give nothing instead of wrapping round to code
    // 0.
    const struct {
        BaseEncoding base;
        std::uint32_t code;
        std::optional<std::u32string> want;
    } cases[] = {
        {BaseEncoding::Standard, 0x27, U"\u2019"},
        {BaseEncoding::Standard, 0x60, U"\u2018"},
        {BaseEncoding::Standard, 0x41, U"A"},
        {BaseEncoding::Standard, 0xC1, std::nullopt},
        {BaseEncoding::WinAnsi, 0x80, U"\u20AC"},
        {BaseEncoding::WinAnsi, 0x81, std::nullopt},
        {BaseEncoding::WinAnsi, 0x9D, std::nullopt},
        {BaseEncoding::WinAnsi, 0x9F, U"\u0178"},
        {BaseEncoding::WinAnsi, 0x27, U"'"},
        {BaseEncoding::WinAnsi, 0xA0, U"\u00A0"},
        {BaseEncoding::WinAnsi, 0xFF, U"\u00FF"},
        {BaseEncoding::MacRoman, 0xDB, U"\u20AC"},
        {BaseEncoding::MacRoman, 0xF0, U"\uF8FF"},
        {BaseEncoding::MacRoman, 0x80, U"\u00C4"},
        {BaseEncoding::MacRoman, 0xFF, U"\u02C7"},
        {BaseEncoding::NoBase, 0x41, std::nullopt},
        {BaseEncoding::WinAnsi, 0x1F, std::nullopt},
        {BaseEncoding::WinAnsi, 0x7F, std::nullopt},
        {BaseEncoding::MacRoman, 0x00, std::nullopt},
        {BaseEncoding::WinAnsi, 0x100, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(text_of(c.base, c.code), c.want) << int(c.base) << " " << c.code;
}

TEST(Encoding, BaseNames) {
    const struct {
        const char* name;
        BaseEncoding want;
    } cases[] = {
        {"WinAnsiEncoding", BaseEncoding::WinAnsi}, {"MacRomanEncoding", BaseEncoding::MacRoman},
        {"StandardEncoding", BaseEncoding::Standard}, {"PDFDocEncoding", BaseEncoding::Standard},
        {"MacExpertEncoding", BaseEncoding::NoBase}, {"", BaseEncoding::NoBase},
    };
    for (const auto& c : cases) EXPECT_EQ(simple_encoding(c.name, {}).base, c.want) << c.name;
}

TEST(Encoding, DifferencesLaterWinAndNoFallback) {
    // Code 65 is listed twice and the second entry wins, its name uni0627 spelling out the code
    // point. Code 67 has no entry, so it still comes from WinAnsi.
    SimpleEncoding e = simple_encoding("WinAnsiEncoding", {{65, "B"}, {65, "uni0627"}, {66, "nosuchglyph"}});
    EXPECT_EQ(encoding_text(e, 65), U"\u0627");
    EXPECT_EQ(encoding_text(e, 66), std::nullopt);  // no fallback to the base's "B"
    EXPECT_EQ(encoding_text(e, 67), U"C");
}

TEST(Encoding, ReadFromFontDictionary) {
    FontRecord named = record_of("<< /Type /Font /Subtype /TrueType /Encoding /WinAnsiEncoding >>");
    EXPECT_EQ(named.base_encoding, "WinAnsiEncoding");
    EXPECT_TRUE(named.differences.empty());

    // A number sets the current code and each name takes it, then moves it up by one: c to h fill
    // 250 to 255, and /i would be 256, which does not fit a byte and is dropped.
    FontRecord r = record_of(
        "<< /Type /Font /Subtype /Type1 /Encoding << /BaseEncoding /MacRomanEncoding "
        "/Differences [1 /a /b 250 /c /d /e /f /g /h /i] >> >>");
    EXPECT_EQ(r.base_encoding, "MacRomanEncoding");
    const std::vector<std::pair<std::uint8_t, std::string>> want = {
        {1, "a"}, {2, "b"}, {250, "c"}, {251, "d"}, {252, "e"}, {253, "f"}, {254, "g"}, {255, "h"}};
    EXPECT_EQ(r.differences, want);

    // -5 is raised to 0, 65.9 is cut to 65, and the string is skipped without using up a code, so
    // B gets 66. /x at 300 is out of range. The reference does not restart the count, since no y
    // appears at 66. Entries keep the array's order, which puts code 1 last.
    FontRecord odd = record_of(
        "<< /Type /Font /Subtype /Type1 /Encoding << /Differences "
        "[-5 /zero 65.9 /A (str) /B 300 /x 3 0 R /y 1 /one] >> >>",
        "66");  // object 3 is the integer 66, referenced from the array
    const std::vector<std::pair<std::uint8_t, std::string>> want_odd = {
        {0, "zero"}, {65, "A"}, {66, "B"}, {1, "one"}};
    EXPECT_EQ(odd.differences, want_odd);
    EXPECT_FALSE(odd.base_encoding);

    FontRecord none = record_of("<< /Type /Font /Subtype /Type1 /Encoding 5 >>");
    EXPECT_FALSE(none.base_encoding);
    EXPECT_TRUE(none.differences.empty());

    // A Type0 font's /Encoding is not a simple encoding.
    FontRecord type0 = record_of("<< /Type /Font /Subtype /Type0 /Encoding /Identity-H >>");
    EXPECT_FALSE(type0.base_encoding);
}
