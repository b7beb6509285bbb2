// Glyph names to text.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "core/font/encoding.hpp"

using namespace murvo;

// Compares what glyph_text returns with the exact text wanted, first over a table of names, then
// for one name that yields two characters. The last test calls it from eight threads at once and
// checks their results only after joining them.
TEST(GlyphNames, Cases) {
    const struct {
        const char* name;
        // Empty means the name gives no text, which differs from U+FFFD: uniD800-style halves
        // differ by prefix, so uD800 wants nothing but uniD83D wants U+FFFD. The pair D83D DE00
        // joins as 0x10000 + 0x3D * 0x400 + 0x200 = 0x1F600.
        std::optional<std::u32string> want;
    } cases[] = {
        {"alefarabic.fina", U"\u0627"},
        {"lamarabic_alefarabic", U"\u0644\u0627"},
        {"uni06440627", U"\u0644\u0627"},
        {"uni0644uni0627", U"\u0644\u0627"},
        {"uni06cc", U"\u06CC"},
        {"alef", U"\u05D0"},
        {"u1F600", U"\U0001F600"},
        {"u0627", U"\u0627"},
        {"u10FFFF", U"\U0010FFFF"},
        {"u110000", std::nullopt},
        {"uD800", std::nullopt},
        {"uniD83DDE00", U"\U0001F600"},
        {"uniD83D", U"\uFFFD"},
        {"uni062", std::nullopt},
        {"unizzzz", std::nullopt},
        {"uni", std::nullopt},
        {"alefarabic_xyz", U"\u0627"},
        {"xyz_alefarabic", std::nullopt},
        {"hyphenminus", U"-"},
        {"hyphen", U"-"},
        {"A", U"A"},
        {"space", U" "},
        {".notdef", std::nullopt},
        {"", std::nullopt},
        {"a__b", U"a"},
        {"f_f_i", U"ffi"},
        {"commaarabic", U"\u060C"},
        {"decimalseparatorarabic", U"\u066B"},
        {"u12", std::nullopt},
        {"u12345678", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(glyph_text(c.name), c.want) << c.name;
}

TEST(GlyphNames, GlyphListMultiCharacterEntry) {
    // One of the glyph list's entries that map to two characters.
    EXPECT_EQ(glyph_text("dalethatafpatah"), U"\u05D3\u05B2");
}

TEST(GlyphNames, FirstUseFromManyThreads) {
    std::vector<std::thread> threads;
    // Sized before any thread starts, so the elements never move and each thread writes its own
    // without a lock.
    std::vector<std::optional<std::u32string>> got(8);
    // The index is captured by value because the loop changes i while threads run.
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&got, i] { got[std::size_t(i)] = glyph_text("yeharabic.init"); });
    // Joining makes the writes visible to the reads below; destroying a joinable thread would end
    // the program.
    for (auto& t : threads) t.join();
    for (const auto& g : got) EXPECT_EQ(g, U"\u064A");
}
