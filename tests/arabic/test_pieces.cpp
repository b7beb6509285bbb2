/*
 * Feeds glyphs and word spaces to PieceList, the pieces of one text line, and checks which pieces
 * remain, in what order, and the UTF-16 string built from them. Table cases describe a line as
 * Step values, which run() replays into a new list and reads back as UTF-8; the other tests call
 * the list directly. The merge line on stderr depends on the process-wide MURVO_DBG variable, so
 * the debug tests use a fixture that puts its value back.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/arabic/icu_text.hpp"
#include "core/arabic/marks.hpp"
#include "core/arabic/pieces.hpp"
#include "tests/arabic/line_fixture.hpp"

namespace murvo {
namespace {

using test::utf8;

// Turns the UTF-16 from visual_string back into code points, so that it can go through utf8 like
// the expected text.
std::u32string utf32(std::u16string_view s) {
    std::u32string out;
    append_utf32(out, s);
    return out;
}

constexpr char32_t A = 0x0628;       // beh
constexpr char32_t B = 0x062A;       // teh
constexpr char32_t fatha = 0x064E;
constexpr char32_t shadda = 0x0651;
constexpr char32_t alef = 0x0627;
constexpr char32_t alef_hamza = 0x0623;
constexpr char32_t alef_hamza_below = 0x0625;

// One step of a line: a glyph (text, zero-width) or the word space.
struct Step {
    std::u32string text;
    bool zero_width = false;
    bool space = false;
};
Step glyph(std::u32string t) { return Step{std::move(t), false, false}; }
Step zero(std::u32string t) { return Step{std::move(t), true, false}; }
Step word_space() { return Step{U"", false, true}; }

// Whether a glyph counts as a mark is worked out from its text, while zero width comes from the
// step, so a hamza letter can be zero-width without being a mark.
std::vector<std::string> run(bool rtl, const std::vector<Step>& steps) {
    PieceList list(rtl);
    for (const Step& s : steps) {
        if (s.space)
            list.add_word_space();
        else
            list.add_glyph(s.text, PieceKind::glyph_text, is_marks_only(s.text), s.zero_width);
    }
    std::vector<std::string> out;
    for (const Piece& p : list.pieces()) out.push_back(utf8(p.text));
    EXPECT_EQ(out.size(), list.size());
    return out;
}

// The expected pieces are in the order the list holds them, which on a right-to-left line puts a
// mark ahead of the letter it was added after.
struct PieceCase {
    const char* what;
    bool rtl;
    std::vector<Step> steps;
    std::vector<std::u32string> pieces;
};

TEST(Pieces, MarksAndMerges) {
    const std::u32string a{A}, b{B}, f{fatha}, sh{shadda}, al{alef}, ah{alef_hamza},
        ahb{alef_hamza_below};
    // A zero-width hamza letter becomes the slot, waiting for a host glyph that has width. With ah
    // then al, the host takes the hamza letter in place of its alef and the slot's own piece goes,
    // leaving one piece. With ah, ahb, al only the later slot is used: ahb replaces the alef and
    // ah stays as a piece.
    const PieceCase cases[] = {
        {"mark goes in front of its letter", true, {glyph(a), zero(f), glyph(b)}, {f, a, b}},
        {"second mark in front of the first", true, {glyph(a), zero(sh), zero(f)}, {f, sh, a}},
        {"mark after a word space is appended", true, {glyph(a), word_space(), zero(f)},
         {a, U" ", f}},
        {"left-to-right line keeps marks in place", false, {glyph(U"e"), zero(U"\u0301")},
         {U"e", U"\u0301"}},
        {"mark at the start of the line", true, {zero(f), glyph(a)}, {f, a}},
        // Left-to-right runs keep their order in the reordering: a mark on a
        // Latin letter of a right-to-left line stays after it.
        {"mark on a left-to-right letter stays after it", true, {glyph(a), glyph(U"e"), zero(U"\u0301")},
         {a, U"e", U"\u0301"}},
        {"zero-width hamza letter merges into alef", true, {zero(ah), glyph(al)}, {ah}},
        {"host already holds the letter", true, {zero(ah), glyph(ah)}, {ah}},
        {"two alefs in the host: no merge", true, {zero(ah), glyph(al + al)}, {ah, al + al}},
        {"host without alef: no merge", true, {zero(ah), glyph(b)}, {ah, b}},
        {"slot moves to a second qualifying glyph", true, {zero(ah), zero(ahb), glyph(al)},
         {ah, ahb}},
        {"a non-qualifying zero-width glyph clears the slot", true,
         {zero(ah), zero(b), glyph(al)}, {ah, b, al}},
        {"word space stays before the merged letter", true,
         {glyph(b), zero(ah), word_space(), glyph(al)}, {b, U" ", ah}},
        {"merged letter is the new base for marks", true, {zero(ah), glyph(al), zero(f)},
         {f, ah}},
        {"a zero-width host does not merge", true, {zero(ah), zero(al)}, {ah, al}},
        {"no second word space after a space", true, {glyph(a), word_space(), word_space()},
         {a, U" "}},
        // A precomposed mark (U+0344 = U+0308 U+0301) is marks-only and
        // inserted in front of the base; its merge removes it from there.
        {"slot inside the marks of a base", true, {glyph(a), zero(U"\u0344"), glyph(U"\u0308")},
         {a, U"\u0344"}},
    };
    for (const PieceCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> expected;
        for (const auto& p : c.pieces) expected.push_back(utf8(p));
        EXPECT_EQ(run(c.rtl, c.steps), expected);
    }
}

// Only a space that came as glyph text holds back the word space. The three pieces are the
// actual-text space, the word space added after it, and the glyph space, which add_glyph stores
// even behind a word space.
TEST(Pieces, WordSpaceAfterAnActualTextSpaceIsStillAdded) {
    PieceList list(true);
    list.add_glyph(U" ", PieceKind::actual_text, false, false);
    EXPECT_TRUE(list.add_word_space());
    list.add_glyph(U" ", PieceKind::glyph_text, false, false);
    EXPECT_FALSE(list.add_word_space());
    EXPECT_EQ(list.size(), 3u);
}

TEST(Pieces, VisualStringReversesRightToLeftPieces) {
    struct Case {
        std::u32string piece, visual;
    };
    const Case cases[] = {
        {U"\u0644\u0627", U"\u0627\u0644"},  // ligature of two letters
        {U"a\u0628", U"\u0628a"},            // any right-to-left letter reverses the piece
        {U"12", U"12"},
        {U"\u0661\u0662", U"\u0661\u0662"},  // Arabic-Indic digits do not
        {U"\u06F1\u06F2", U"\u06F1\u06F2"},
        {U"ab", U"ab"},
        {U"\u0628", U"\u0628"},
        {U"\U0001F600", U"\U0001F600"},             // a surrogate pair in the UTF-16
        {std::u32string(1, char32_t(0x110000)), U"\uFFFD"},  // not a scalar
        {std::u32string{U'a', char32_t(0xD800)}, U"a\uFFFD"},
    };
    for (const Case& c : cases) {
        PieceList list(true);
        list.add_glyph(c.piece, PieceKind::glyph_text, false, false);
        // A second piece shows that the reversal stays inside each piece: a, beh gives beh, a,
        // with x still last.
        list.add_glyph(U"x", PieceKind::glyph_text, false, false);
        std::u16string visual;
        list.visual_string(visual);
        EXPECT_EQ(utf8(utf32(visual)), utf8(c.visual + U"x")) << utf8(c.piece);
    }
}

TEST(Pieces, ManyMarksOnOneLetterStayLinear) {
    // Tens of thousands of marks on one base: each insertion is O(1).
    const std::size_t marks = 40000;
    PieceList list(true, marks + 1);
    list.add_glyph(U"\u0628", PieceKind::glyph_text, false, false);
    std::vector<std::u32string> texts;
    // Even steps add shadda and odd ones fatha, so the first mark ends up beside the letter at
    // index 39999 and the last, a fatha, at index 0.
    for (std::size_t i = 0; i < marks; ++i) texts.push_back(i % 2 ? U"\u064E" : U"\u0651");
    for (const auto& t : texts) list.add_glyph(t, PieceKind::glyph_text, true, true);
    std::u16string visual;
    list.visual_string(visual);
    ASSERT_EQ(visual.size(), marks + 1);
    EXPECT_EQ(visual.back(), u'\u0628');
    // The latest mark comes first.
    EXPECT_EQ(visual.front(), marks % 2 ? u'\u0651' : u'\u064E');
    EXPECT_EQ(visual[marks - 1], u'\u0651');
}

class DebugOutput : public testing::Test {
  protected:
    void SetUp() override {
        const char* old = std::getenv("MURVO_DBG");
        // Kept apart from the value because a variable set to an empty string must be restored as
        // set, not removed.
        had_ = old != nullptr;
        // Copied, since the pointer from getenv may stop being valid once a test calls setenv or
        // unsetenv.
        if (had_) old_ = old;
    }
    void TearDown() override {
        if (had_)
            setenv("MURVO_DBG", old_.c_str(), 1);
        else
            unsetenv("MURVO_DBG");
    }
    bool had_ = false;
    std::string old_;
};

TEST_F(DebugOutput, MergeLineIsWrittenWhenTheVariableExists) {
    // The hamza letter is piece 1, behind beh at 0, hence slot=1. The word space does not stop the
    // merge, which comes with the last glyph; its quote and backslash must both appear escaped.
    auto merge = [] {
        PieceList list(true);
        list.add_glyph(U"\u0628", PieceKind::glyph_text, false, false);
        list.add_glyph(U"\u0623", PieceKind::glyph_text, false, true);
        list.add_word_space();
        list.add_glyph(U"\u0627\"\\", PieceKind::glyph_text, false, false);
    };
    setenv("MURVO_DBG", "", 1);  // set, even when empty
    testing::internal::CaptureStderr();
    merge();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "MERGE slot=1 at_slot=Some(\"\u0623\") host=\"\u0627\\\"\\\\\" -> "
              "\"\u0623\\\"\\\\\" len=3\n");

    unsetenv("MURVO_DBG");
    // The same steps in the same process must now write nothing, so the setting seen in the first
    // pass cannot be kept for good.
    testing::internal::CaptureStderr();
    merge();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// The newline inside the last piece has to come out as a backslash and an n, which keeps the dump
// on one line.
TEST_F(DebugOutput, PieceDumpQuotesEveryPiece) {
    PieceList list(true);
    list.add_glyph(U"\u0625", PieceKind::glyph_text, false, false);
    list.add_word_space();
    list.add_glyph(U"a\nb", PieceKind::glyph_text, false, false);
    EXPECT_EQ(list.dump(), "PIECES: [\"\u0625\", \" \", \"a\\nb\"]");
}

}  // namespace
}  // namespace murvo
