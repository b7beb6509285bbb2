// /ToUnicode CMaps: the tolerant scanner and lookup.
#include <gtest/gtest.h>

#include <random>

#include "core/font/cmap.hpp"

using namespace murvo;

namespace {

// Parses the source afresh on each call, so no table row can depend on another. The result keeps
// two outcomes apart: nullopt for a code with no mapping, and an empty string for a code mapped to
// an empty text.
std::optional<std::u32string> look(const std::string& src, std::uint32_t code) {
    return lookup(parse_cmap(src), code);
}

// One row of the table: `cmap` is parsed whole and `code` is looked up in it. A `want` of nullopt
// demands that nothing is found, which U"" would not satisfy. `what` is printed when the row
// fails.
struct LookupCase {
    const char* what;
    const char* cmap;
    std::uint32_t code;
    std::optional<std::u32string> want;
};

}  // namespace

// Ranges add the code's distance from the low end to the last character of the base. For the
// overlap row, code 0x10 in <00> <FF> from 0041 gives 0x41 + 0x10 = 0x51, "Q"; the later range
// starting at 0x10 would have given "a". When a step would leave the valid characters, as D7FF + 2
// = D801 does, the base text is returned unstepped.
TEST(CMap, LookupCases) {
    const LookupCase cases[] = {
        {"bfchar one unit", "1 beginbfchar <0003> <0041> endbfchar", 3, U"A"},
        {"bfchar two units", "beginbfchar <0003> <00410042> endbfchar", 3, U"AB"},
        {"bfchar surrogate pair", "beginbfchar <0003> <D83DDE00> endbfchar", 3, U"\U0001F600"},
        {"unpaired surrogate", "beginbfchar <0003> <D83D0041> endbfchar", 3, U"\uFFFDA"},
        {"odd destination byte dropped", "beginbfchar <0003> <004100> endbfchar", 3, U"A"},
        {"later bfchar wins", "beginbfchar <03> <0041> <03> <0042> endbfchar", 3, U"B"},
        {"whitespace inside hex", "beginbfchar <00 0\n3> <00\t41> endbfchar", 3, U"A"},
        {"odd digit count gets a 0", "beginbfchar <003> <0041> endbfchar", 0x30, U"A"},
        {"long source cut to four bytes", "beginbfchar <0102030405> <0041> endbfchar", 0x01020304, U"A"},
        {"empty source is code 0", "beginbfchar <> <0041> endbfchar", 0, U"A"},
        {"empty destination", "beginbfchar <05> <> endbfchar", 5, U""},
        {"range base at low", "beginbfrange <10> <12> <0627> endbfrange", 0x10, U"\u0627"},
        {"range steps last char", "beginbfrange <10> <12> <0627> endbfrange", 0x11, U"\u0628"},
        {"range outside", "beginbfrange <10> <12> <0627> endbfrange", 0x13, std::nullopt},
        {"range steps ligature's last", "beginbfrange <10> <12> <06440627> endbfrange", 0x12, U"\u0644\u0629"},
        {"range steps supplementary", "beginbfrange <01> <05> <D83DDE00> endbfrange", 3, U"\U0001F602"},
        {"range step into surrogates kept", "beginbfrange <00> <05> <D7FF> endbfrange", 2, U"\uD7FF"},
        {"range step past 10FFFF kept", "beginbfrange <00> <05> <DBFFDFFF> endbfrange", 1, U"\U0010FFFF"},
        {"range empty base", "beginbfrange <00> <05> <> endbfrange", 2, U""},
        {"listed", "beginbfrange <01> <02> [<0041>] endbfrange", 1, U"A"},
        {"listed too short falls through",
         "beginbfrange <01> <02> [<0041>] <02> <02> <0042> endbfrange", 2, U"B"},
        {"listed too short alone", "beginbfrange <01> <02> [<0041>] endbfrange", 2, std::nullopt},
        {"listed other tokens ignored", "beginbfrange <01> <03> [<0041> foo (x) <0043>] endbfrange", 2, U"C"},
        {"first range in stream order wins",
         "beginbfrange <00> <FF> <0041> <10> <20> <0061> endbfrange", 0x10, U"Q"},
        {"bfchar before ranges", "beginbfrange <00> <FF> <0041> endbfrange beginbfchar <10> <0030> endbfchar",
         0x10, U"0"},
        {"name destination skipped, next line read",
         "beginbfrange <01> <02> /space <05> <06> <0041> endbfrange", 6, U"B"},
        {"number destination skipped", "beginbfrange <01> <02> 32 <05> <06> <0041> endbfrange", 5, U"A"},
        {"block without end word", "beginbfchar <01> <0041>", 1, U"A"},
        {"pair cut by end", "beginbfchar <01>", 1, std::nullopt},
        {"codespace skipped", "begincodespacerange <00> <FF> endcodespacerange", 0, std::nullopt},
        {"comment hides entry", "beginbfchar % <01> <0041>\n<02> <0042> endbfchar", 1, std::nullopt},
        {"comment ends at LF only", "beginbfchar % x\r<01> <0041>\n<02> <0042> endbfchar", 2, U"B"},
        {"literal string skipped", "beginbfchar (a(b)\\)c) <01> <0041> endbfchar", 1, U"A"},
        {"dict brackets are not hex", "<< /x 1 >> beginbfchar <01> <0041> endbfchar", 1, U"A"},
        {"word glued to hex", "beginbfchar<01><0041>endbfchar", 1, U"A"},
        {"unterminated hex runs to end", "beginbfchar <01> <0041", 1, U"A"},
        {"unterminated string eats rest", "(abc beginbfchar <01> <0041> endbfchar", 1, std::nullopt},
        {"lower-case hex", "beginbfchar <0a> <06cc> endbfchar", 10, U"\u06CC"},
    };
    for (const auto& c : cases) EXPECT_EQ(look(c.cmap, c.code), c.want) << c.what;
}

TEST(CMap, EntryCountAndRealHeader) {
    const std::string real =
        "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
        "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
        "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
        "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n"
        "2 beginbfchar\n<0003> <0020>\n<0024> <0627>\nendbfchar\n"
        "1 beginbfrange\n<0030> <0032> [<0644 0627> <FEFB> <0041>]\nendbfrange\n"
        "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
    CMap m = parse_cmap(real);
    // Two bfchar pairs and one bfrange make three: a range counts once however many codes it
    // covers, and the codespace range adds nothing.
    EXPECT_EQ(entry_count(m), 3u);
    EXPECT_EQ(lookup(m, 0x24), U"\u0627");
    EXPECT_EQ(lookup(m, 0x30), U"\u0644\u0627");
    // A listed range is indexed by distance from its low code: 0x31 - 0x30 = 1 picks the second
    // text.
    EXPECT_EQ(lookup(m, 0x31), U"\uFEFB");
    // 0x33 is one past the range, yet inside the codespace <0000> to <FFFF>, which by itself gives
    // a code no text.
    EXPECT_EQ(lookup(m, 0x33), std::nullopt);
    EXPECT_EQ(entry_count(parse_cmap("")), 0u);
    EXPECT_EQ(entry_count(parse_cmap("beginbfchar endbfchar")), 0u);
}

// The flattened index must answer exactly as the ranges taken in order
// would, overlaps and short listed ranges included.
TEST(CMap, IndexMatchesOrderedScan) {
    // The fixed seed makes the same sources on every run, so a failure can be repeated.
    std::mt19937 rng(1234);
    for (int round = 0; round < 200; ++round) {
        std::string src = "beginbfrange\n";
        const int n = 1 + int(rng() % 12);
        char buf[96];
        for (int i = 0; i < n; ++i) {
            // Low ends stay under 64 and spans under 20, so up to twelve ranges crowd into codes 0
            // to 82 and often overlap.
            unsigned lo = rng() % 64, hi = lo + rng() % 20;
            if (rng() % 6 == 0) hi = lo > 3 ? lo - 3 : 0;  // inverted: holds nothing
            if (rng() % 2) {
                // Each range gets its own block of 0x100 characters: the first starts at 0100, the
                // second at 0200. A step of at most 19 stays inside the block, so a wrong answer
                // shows which range gave it.
                std::snprintf(buf, sizeof buf, "<%02X> <%02X> <%04X>\n", lo, hi, 0x100 * (i + 1));
                src += buf;
            } else {
                std::snprintf(buf, sizeof buf, "<%02X> <%02X> [", lo, hi);
                src += buf;
                // Lists hold 0 to 5 texts while a range may span 20 codes, so many run short and
                // their remaining codes must fall through to a later range.
                int len = int(rng() % 6);
                for (int k = 0; k < len; ++k) {
                    // The 0x80 offset keeps listed texts apart from stepped ones in the same
                    // block.
                    std::snprintf(buf, sizeof buf, "<%04X>", 0x100 * (i + 1) + 0x80 + k);
                    src += buf;
                }
                src += "]\n";
            }
        }
        src += "endbfrange\n";
        CMap m = parse_cmap(src);
        CMap plain = m;  // same ranges, no index: the ordered scan
        plain.index_starts.clear();
        plain.index_range.clear();
        // The highest possible range end is 63 + 19 = 82, so codes 83 to 99 also compare the two
        // lookups above every range.
        for (std::uint32_t code = 0; code < 100; ++code)
            ASSERT_EQ(lookup(m, code), lookup(plain, code)) << src << " code " << code;
    }
}

TEST(CMap, RangeAtTopOfCodeSpace) {
    // The first range ends at the largest 32-bit code, where "one past the end" wraps to 0. The
    // second range sits at 0 and 1, where such a wrap would do its damage.
    CMap m = parse_cmap("beginbfrange <FFFFFFF0> <FFFFFFFF> <0041> <00> <01> <0061> endbfrange");
    // 0xFFFFFFFF - 0xFFFFFFF0 = 15, and 0x41 + 15 = 0x50, "P".
    EXPECT_EQ(lookup(m, 0xFFFFFFFFu), U"P");
    EXPECT_EQ(lookup(m, 0xFFFFFFEFu), std::nullopt);
    EXPECT_EQ(lookup(m, 1), U"b");
}

// Lookup results are discarded: the test passes when parsing and lookup return for every input,
// whatever they answer.
TEST(CMap, GarbageAndTruncationNeverFail) {
    std::mt19937 rng(99);
    // Delimiters, hex digits and the letters of the block words, so random picks often open
    // strings, lists and hex runs without closing them.
    const std::string alphabet = "<>[]()%\\ \n0123456789abcdefbeginbfcharrangeend";
    const std::string good =
        "beginbfrange <00> <10> [<0041> <0042>] <20> <30> <0627> endbfrange beginbfchar <40> <0643> endbfchar";
    // Cuts at every byte, from the empty input to the whole text, so each kind of token gets
    // split. The view ends at the cut, with no terminator there to stop a scan.
    for (std::size_t cut = 0; cut <= good.size(); ++cut) {
        CMap m = parse_cmap(std::string_view(good).substr(0, cut));
        // Codes up to 0x4F cover both ranges and the bfchar at 0x40, plus the gaps between them.
        for (std::uint32_t code = 0; code < 0x50; ++code) (void)lookup(m, code);
    }
    for (int round = 0; round < 2000; ++round) {
        std::string s;
        const int len = int(rng() % 200);
        for (int i = 0; i < len; ++i)
            s.push_back(rng() % 4 ? alphabet[rng() % alphabet.size()] : char(rng() & 0xFF));
        CMap m = parse_cmap(s);
        for (std::uint32_t code = 0; code < 0x20; ++code) (void)lookup(m, code);
    }
}
