// The character map of embedded TrueType programs.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>

#include "core/font/font.hpp"
#include "tests/font/font_bytes.hpp"
#include "tests/support/pdf_writer.hpp"

using namespace murvo;
using namespace murvo::test;

namespace {

std::string font_with(const std::vector<CmapRecord>& recs, const std::vector<Outline>& outlines = {}) {
    std::map<std::string, std::string> tables;
    if (!outlines.empty()) tables = outline_tables(outlines);
    tables["cmap"] = cmap_table(recs);
    return sfnt(tables);
}

std::map<std::uint16_t, char32_t> sorted(const GidToUnicode& m) { return {m.begin(), m.end()}; }

}  // namespace

TEST(TrueType, Format4Mappings) {
    // 0x41 -> 6, 0x391 -> 6, 0x644 -> 5, 0xFEDD -> 5, 0x30..0x32 through the
    // glyph array (0x31 has glyph 0: dropped), delta applied to array ids.
    std::string f = font_with({{3, 1,
                                cmap_format4({{0x30, 0x32, 2, {10, 0, 12}},
                                              {0x41, 0x41, std::int16_t(6 - 0x41), {}},
                                              {0x391, 0x391, std::int16_t(6 - 0x391), {}},
                                              {0x644, 0x644, std::int16_t(5 - 0x644), {}},
                                              {0xFEDD, 0xFEDD, std::int16_t(5 - 0xFEDD), {}}})}});
    const std::map<std::uint16_t, char32_t> want = {{5, 0xFEDD}, {6, 0x41}, {12, 0x30}, {14, 0x32}};
    EXPECT_EQ(sorted(truetype_unicode(f)), want);
}

TEST(TrueType, SubtableChoice) {
    const std::string a_to_1 = cmap_format4({{0x41, 0x41, std::int16_t(1 - 0x41), {}}});
    const std::string a_to_2 = cmap_format12({{0x41, 0x41, 2}});
    const std::string a_to_3 = cmap_format4({{0x41, 0x41, std::int16_t(3 - 0x41), {}}});
    const struct {
        const char* what;
        std::vector<CmapRecord> recs;
        std::map<std::uint16_t, char32_t> want;
    } cases[] = {
        {"encoding 10 beats encoding 1", {{3, 1, a_to_1}, {3, 10, a_to_2}}, {{2, 0x41}}},
        {"first among equals", {{3, 1, a_to_1}, {3, 1, a_to_3}}, {{1, 0x41}}},
        {"symbol and mac tables are not read", {{3, 0, a_to_1}, {1, 0, a_to_3}}, {}},
        {"unicode platform not read", {{0, 3, a_to_1}}, {}},
        {"unknown format", {{3, 1, std::string("\0\6\0\0\0\0", 6)}}, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(sorted(truetype_unicode(font_with(c.recs))), c.want) << c.what;
}

TEST(TrueType, Format12Groups) {
    // A group running past glyph 65535 stops there; a group of more than
    // 65536 codes gives at most 65536.
    std::string f = font_with({{3, 10, cmap_format12({{0x1F600, 0x1F602, 7}, {0x10, 0x20, 65534}})}});
    const std::map<std::uint16_t, char32_t> want = {
        {7, 0x1F600}, {8, 0x1F601}, {9, 0x1F602}, {65534, 0x10}, {65535, 0x11}};
    EXPECT_EQ(sorted(truetype_unicode(f)), want);

    // Codes 0..65535 reach glyphs 1..65535, but the 2048 surrogate codes
    // are no characters and map nothing.
    GidToUnicode big = truetype_unicode(font_with({{3, 10, cmap_format12({{0, 0x200000, 1}})}}));
    EXPECT_EQ(big.size(), 65535u - 2048u);
    for (const auto& [gid, c] : big) EXPECT_TRUE(c < 0xD800 || c > 0xDFFF) << gid;
    // Codes past U+10FFFF map nothing either.
    EXPECT_TRUE(truetype_unicode(font_with({{3, 10, cmap_format12({{0x110000, 0x110005, 1}})}})).empty());
}

TEST(TrueType, PresentationFormPreference) {
    auto one_glyph = [](std::vector<std::uint16_t> codes) {
        std::vector<Seg4> segs;
        std::sort(codes.begin(), codes.end());
        for (auto c : codes) segs.push_back({c, c, std::int16_t(9 - c), {}});
        return truetype_unicode(font_with({{3, 1, cmap_format4(segs)}})).at(9);
    };
    EXPECT_EQ(one_glyph({0x0644, 0xFEDD}), char32_t(0xFEDD));
    EXPECT_EQ(one_glyph({0x0041, 0x0391}), char32_t(0x41));
    EXPECT_EQ(one_glyph({0xFEDE, 0xFEDD, 0x0644}), char32_t(0xFEDD));
    EXPECT_EQ(one_glyph({0xFB50, 0xFDFF}), char32_t(0xFB50));
}

TEST(TrueType, TatweelTwins) {
    // Glyph 3 is the tatweel; 4 and 6 share its header but for the width
    // (x-maximum); 5 differs in y-maximum, 7 is mapped to a letter already.
    std::vector<Outline> outlines = {
        {0, 0, 0, 0, 0},      {1, 10, 0, 500, 700}, {1, 0, 0, 100, 100},  {1, 0, -40, 300, 80},
        {1, 0, -40, 900, 80}, {1, 0, -40, 300, 81}, {1, 0, -40, 50, 80},   {1, 0, -40, 300, 80},
    };
    std::string f = font_with({{3, 1,
                                cmap_format4({{0x41, 0x41, std::int16_t(1 - 0x41), {}},
                                              {0x627, 0x627, std::int16_t(7 - 0x627), {}},
                                              {0x640, 0x640, std::int16_t(3 - 0x640), {}}})}},
                              outlines);
    const std::map<std::uint16_t, char32_t> want = {
        {1, 0x41}, {3, 0x640}, {4, 0x640}, {6, 0x640}, {7, 0x627}};
    EXPECT_EQ(sorted(truetype_unicode(f)), want);

    // A tatweel without contours (an empty outline) has no twins.
    outlines[3] = {0, 0, -40, 300, 80};
    outlines[4] = {0, 0, -40, 900, 80};
    GidToUnicode m = truetype_unicode(font_with(
        {{3, 1, cmap_format4({{0x640, 0x640, std::int16_t(3 - 0x640), {}}})}}, outlines));
    EXPECT_EQ(sorted(m), (std::map<std::uint16_t, char32_t>{{3, 0x640}}));
}

TEST(TrueType, DamagedProgramsGiveEmptyMaps) {
    const std::string good = font_with({{3, 1, cmap_format4({{0x41, 0x5A, 3, {}}})}});
    ASSERT_EQ(truetype_unicode(good).size(), 26u);

    // A glyph array position outside the data.
    std::string f = font_with({{3, 1, cmap_format4({{0x41, 0x41, 0, {5}}})}});
    f.resize(f.size() - 4);  // cut the glyph array (and the padding)
    EXPECT_TRUE(truetype_unicode(f).empty());

    // Every prefix, and random damage: never a crash, never out of bounds.
    for (std::size_t n = 0; n < good.size(); ++n) (void)truetype_unicode(std::string_view(good).substr(0, n));
    std::mt19937 rng(7);
    for (int round = 0; round < 3000; ++round) {
        std::string bad = good;
        const int flips = 1 + int(rng() % 6);
        for (int i = 0; i < flips; ++i) bad[rng() % bad.size()] = char(rng() & 0xFF);
        (void)truetype_unicode(bad);
    }
    for (int round = 0; round < 300; ++round) {
        std::string junk(rng() % 300, '\0');
        for (auto& c : junk) c = char(rng() & 0xFF);
        EXPECT_TRUE(truetype_unicode(junk).size() < 65536);
    }
    EXPECT_TRUE(truetype_unicode("").empty());
    EXPECT_TRUE(truetype_unicode("OTTO").empty());
}

// Overlapping format 4 segments that ask for billions of steps stay bounded.
TEST(TrueType, HostileSegmentCountStaysBounded) {
    std::vector<Seg4> segs(3000, Seg4{0, 0xFFFE, 1, {}});
    GidToUnicode m = truetype_unicode(font_with({{3, 1, cmap_format4(segs)}}));
    EXPECT_LE(m.size(), 65535u);
}

// Font programs that scripts/install-deps installs (fonts-hosny-amiri,
// fonts-dejavu-core): exact expectations.
TEST(TrueType, InstalledFonts) {
    const struct {
        std::vector<const char*> paths;  // where Debian releases put it
        std::size_t at_least;
    } fonts[] = {
        {{"/usr/share/fonts/opentype/fonts-hosny-amiri/Amiri-Regular.ttf",
          "/usr/share/fonts/truetype/fonts-hosny-amiri/Amiri-Regular.ttf"},
         1500},
        {{"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"}, 5000},
    };
    for (const auto& font : fonts) {
        std::string bytes, path;
        for (const char* p : font.paths)
            if (bytes.empty()) bytes = read_file(path = p);
        ASSERT_FALSE(bytes.empty()) << path << " is missing: scripts/install-deps installs it";
        GidToUnicode m = truetype_unicode(bytes);
        EXPECT_GE(m.size(), font.at_least) << path;
        std::map<char32_t, int> seen;
        for (const auto& [gid, c] : m) ++seen[c];
        for (char32_t c : {U'A', U'\u0627', U'\u0644', U'\u0640', U'\uFEDF'})
            EXPECT_TRUE(seen.count(c)) << path << " lacks U+" << std::hex << std::uint32_t(c);
    }
}

// Whatever fonts the machine has: only what holds for every font program.
// Which characters a font maps is its own affair (Noto Naskh Arabic has no
// Latin letters, and its alef glyph is kept under U+FE8D).
TEST(TrueType, EveryFontOnTheMachine) {
    namespace fs = std::filesystem;
    std::vector<std::string> files;
    std::error_code ec;
    for (fs::recursive_directory_iterator it("/usr/share/fonts", ec), end; !ec && it != end; it.increment(ec)) {
        const std::string ext = it->path().extension().string();
        if (ext == ".ttf" || ext == ".otf" || ext == ".TTF" || ext == ".OTF") files.push_back(it->path().string());
    }
    if (files.empty()) GTEST_SKIP() << "no font files under /usr/share/fonts";
    std::sort(files.begin(), files.end());
    // At most 48 of them, spread over the list, so that a machine with
    // thousands of fonts stays quick.
    const std::size_t step = (files.size() + 47) / 48;
    for (std::size_t i = 0; i < files.size(); i += step) {
        const std::string& path = files[i];
        const std::string bytes = read_file(path);
        GidToUnicode m = truetype_unicode(bytes);
        EXPECT_LE(m.size(), 65535u) << path;
        for (const auto& [gid, c] : m) {
            EXPECT_NE(gid, 0) << path;
            EXPECT_TRUE(c < 0xD800 || (c > 0xDFFF && c <= 0x10FFFF)) << path << " U+" << std::hex << std::uint32_t(c);
        }
        // Every prefix of the table directory and cmap region reads safely.
        for (std::size_t n = 0; n < 4096 && n < bytes.size(); n += 7)
            for (const auto& [gid, c] : truetype_unicode(std::string_view(bytes).substr(0, n)))
                ASSERT_NE(gid, 0) << path << " cut at " << n;
    }
}

// Embedded programs of real PDFs: subsets with and without a cmap.
TEST(TrueType, CorpusPrograms) {
    const std::string dir = corpus_dir();
    if (dir.empty()) GTEST_SKIP() << "corpus not present";
    const struct {
        const char* file;
        const char* key;
        std::size_t min_entries, max_entries;
    } cases[] = {
        {"real/docling_right_to_left_02.pdf", "F1", 0, 0},        // Tajawal subset without cmap
        {"real/pdfjs_arial_unicode_ab_cidfont.pdf", "F1.8", 0, 0},  // subset without cmap
        {"real/tabula_arabic.pdf", "F0", 1000, 5000},              // full ArialMT
        {"real/docling_right_to_left_01.pdf", "F3", 100, 200},
        {"real/pdfcpu_UserFont_Urdu.pdf", "F0", 50000, 65535},     // GNU Unifont
    };
    for (const auto& c : cases) {
        auto doc = pdf::Document::load_file(dir + "/" + c.file);
        ASSERT_TRUE(doc.ok()) << c.file;
        auto records = load_page_fonts(doc.value(), 1, {});
        ASSERT_TRUE(records.ok());
        const FontRecord* rec = nullptr;
        for (const auto& r : records.value())
            if (r.summary.key == c.key) rec = &r;
        ASSERT_TRUE(rec && rec->font_file2) << c.file << " " << c.key;
        GidToUnicode m = truetype_unicode(*rec->font_file2);
        EXPECT_GE(m.size(), c.min_entries) << c.file;
        EXPECT_LE(m.size(), c.max_entries) << c.file;
        // Truncated copies of the same program never read out of bounds.
        const std::string& bytes = *rec->font_file2;
        for (std::size_t n = 0; n < bytes.size(); n += 1 + bytes.size() / 64)
            (void)truetype_unicode(std::string_view(bytes).substr(0, n));
    }
}
