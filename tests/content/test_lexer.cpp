// Tests for core/content/lexer.cpp: splitting content bytes into operations.
#include "core/content/lexer.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>

namespace murvo::content {
namespace {

using namespace std::string_view_literals;

// Joins pieces (a + b + c on std::string trips a false -Wrestrict in GCC 12).
std::string cat(std::initializer_list<std::string_view> parts) {
    std::string out;
    for (std::string_view p : parts) out.append(p);
    return out;
}

std::string show_bytes(std::string_view b) {
    std::string out;
    for (unsigned char c : b) {
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out.push_back(char(c));
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out;
}

std::string show_value(const Lexer& lex, const Value& v) {
    char num[64];
    switch (v.kind) {
        case Kind::number:
            std::snprintf(num, sizeof num, "%.17g", v.number);
            return cat({v.integer ? "" : "r", num});
        case Kind::name: return cat({"/", show_bytes(lex.bytes(v))});
        case Kind::string: return cat({"(", show_bytes(lex.bytes(v)), ")"});
        case Kind::boolean: return v.truth ? "true" : "false";
        case Kind::null: return "null";
        case Kind::other: return "?";
        case Kind::array:
        case Kind::dict: {
            std::string out = v.kind == Kind::array ? "[" : "<<";
            for (const Value* e = lex.elements_begin(v); e != lex.elements_end(v); ++e) {
                if (e != lex.elements_begin(v)) out += " ";
                out += show_value(lex, *e);
            }
            return out + (v.kind == Kind::array ? "]" : ">>");
        }
    }
    return "!";
}

// Every operation as "operands OPERATOR", joined by "; ", then "|end" or
// "|malformed". Operands beyond the kept ones show as "+N".
std::string lex_all(std::string_view content) {
    LexBuffers buffers;
    Lexer lex(content, buffers);
    Operation op;
    std::string out;
    for (;;) {
        const Lexer::Step step = lex.next(op);
        if (step != Lexer::Step::operation) {
            out += step == Lexer::Step::end ? "|end" : "|malformed";
            return out;
        }
        if (!out.empty()) out += "; ";
        for (std::size_t i = 0; i < op.operand_count && i < max_kept_operands; ++i)
            out += show_value(lex, op.operands[i]) + " ";
        if (op.operand_count > max_kept_operands) {
            out += '+';
            out += std::to_string(op.operand_count - max_kept_operands);
            out += ' ';
        }
        out += show_bytes(op.keyword);
    }
}

struct LexCase {
    std::string_view content;  // may hold NUL bytes: written with the sv suffix
    const char* expected;
};

class Tokens : public ::testing::TestWithParam<LexCase> {};

TEST_P(Tokens, SplitAsExpected) {
    EXPECT_EQ(lex_all(GetParam().content), GetParam().expected) << "content: " << GetParam().content;
}

INSTANTIATE_TEST_SUITE_P(
    WellFormed, Tokens,
    ::testing::Values(
        LexCase{"", "|end"},
        LexCase{"  % only a comment\n", "|end"},
        LexCase{"BT /F1 12 Tf 100 700 Td (Hi) Tj ET", "BT; /F1 12 Tf; 100 700 Td; (Hi) Tj; ET|end"},
        // Delimiters end keywords without whitespace.
        LexCase{"/F1 22 Tf[<01>1<02>-1.5(a)]TJ", "/F1 22 Tf; [(\\x01) 1 (\\x02) r-1.5 (a)] TJ|end"},
        LexCase{"q .5 -.25 +3 cm Q", "q; r0.5 r-0.25 3 cm; Q|end"},
        LexCase{"0 0 1 rg%comment\n5 w", "0 0 1 rg; 5 w|end"},
        LexCase{"true false null x", "true false null x|end"},
        // Nested aggregates: one level is kept, deeper ones are one element.
        LexCase{"/Span <</MCID 3 /A [1 2] /D <</X 1>> >> BDC",
                "/Span <</MCID 3 /A ? /D ?>> BDC|end"},
        LexCase{"[[1 2] (x)] TJ", "[? (x)] TJ|end"},
        // Only the first operands are kept; the rest are counted.
        LexCase{"1 2 3 4 5 6 7 op", "1 2 3 4 +3 op|end"},
        // Unknown operators are operators.
        LexCase{"1 foo 2 bar", "1 foo; 2 bar|end"},
        LexCase{"1.2.3 x", "1.2.3; x|end"},
        // "a b R" inside an inline dictionary is one value.
        LexCase{"/P <</Obj 5 0 R /MCID 2>> BDC", "/P <</Obj ? /MCID 2>> BDC|end"}));

INSTANTIATE_TEST_SUITE_P(
    StringsAndNames, Tokens,
    ::testing::Values(
        LexCase{"(a\\(b\\)c\\\\) Tj", "(a(b)c\\x5C) Tj|end"},
        LexCase{"(\\n\\r\\t\\b\\f) Tj", "(\\x0A\\x0D\\x09\\x08\\x0C) Tj|end"},
        LexCase{"(\\101\\7\\0053) Tj", "(A\\x07\\x053) Tj|end"},  // 1 to 3 octal digits
        LexCase{"(\\400) Tj", "(\\x00) Tj|end"},                  // octal value kept to a byte
        LexCase{"(a\\\nb\\\r\nc) Tj", "(abc) Tj|end"},             // line continuations
        LexCase{"(a\rb\r\nc\nd) Tj", "(a\\x0Ab\\x0Ac\\x0Ad) Tj|end"},  // end of line reads as LF
        LexCase{"(\\q) Tj", "(q) Tj|end"},                        // unknown escape: the byte
        LexCase{"(a(b)c) Tj", "(a(b)c) Tj|end"},                  // balanced parentheses
        LexCase{"<48 65\n6C6c 6F> Tj", "(Hello) Tj|end"},
        LexCase{"<414> Tj", "(A@) Tj|end"},  // odd digit count: last digit padded with 0
        LexCase{"<> Tj", "() Tj|end"},
        LexCase{"/F#31 1 Tf", "/F1 1 Tf|end"},
        LexCase{"/A#2 x /B#zz y /#", "/A#2 x; /B#zz y|end"},  // bad escapes stay; trailing operands dropped
        LexCase{"/ 1 Tf", "/ 1 Tf|end"}));                   // the empty name

INSTANTIATE_TEST_SUITE_P(
    Damage, Tokens,
    ::testing::Values(
        // Unbalanced closers and braces are skipped.
        LexCase{"] 1 >> 2 } { re", "1 2 re|end"},
        LexCase{"[1 >> 2] TJ", "[1 2] TJ|end"},
        // An operator inside an open array closes it.
        LexCase{"[(a) Tj (b) Tj", "[(a)] Tj; (b) Tj|end"},
        LexCase{"<</MCID 1 BDC EMC", "<</MCID 1>> BDC; EMC|end"},
        // Truncation ends the operations; the incomplete one is dropped.
        LexCase{"(a) Tj (b", "(a) Tj|end"},
        LexCase{"(a) Tj <41", "(a) Tj|end"},
        LexCase{"(a) Tj [(b)", "(a) Tj|end"},
        LexCase{"(a) Tj 1 2", "(a) Tj|end"},
        LexCase{"(a) Tj (b\\", "(a) Tj|end"},
        LexCase{"(a) Tj >", "(a) Tj|end"},
        // What no token starts with: the content cannot be split.
        LexCase{"(a) Tj ) (b) Tj", "(a) Tj|malformed"},
        LexCase{"(a) Tj > (b) Tj", "(a) Tj|malformed"},
        LexCase{"(a) Tj <4G> Tj", "(a) Tj|malformed"}));

INSTANTIATE_TEST_SUITE_P(
    InlineImages, Tokens,
    ::testing::Values(
        // Binary data holding operator-like bytes is stepped over.
        LexCase{"BI /W 2 /H 1 ID \x01) Tj (\xFF\nEI Q", "BI; /W 2 /H 1 ID; Q|end"},
        // "EI" inside data does not end it unless it stands alone.
        LexCase{"BI ID xEI EIx\x00 EI\n(a) Tj"sv, "BI; ID; (a) Tj|end"},
        // A candidate followed by binary bytes is passed over for a later one.
        LexCase{"BI ID \x01 EI \x80\x81\x82 EI q", "BI; ID; q|end"},
        // With only binary-looking candidates, the first one ends the data.
        LexCase{"BI ID \x01 EI \x80\x81", "BI; ID; \\x80\\x81|end"},
        // /L gives the length: data that holds " EI " is skipped whole.
        LexCase{"BI /L 6 ID EI EI\nEI Q", "BI; /L 6 ID; Q|end"},
        LexCase{"BI /Length 4 ID \x00\x01\x02\x03 EI Q"sv, "BI; /Length 4 ID; Q|end"},
        // A wrong /L falls back to the search.
        LexCase{"BI /L 2 ID abc EI Q", "BI; /L 2 ID; Q|end"},
        // No EI: the image runs to the end.
        LexCase{"q BI ID \x01\x02 Tj", "q; BI; ID|end"}));

TEST(ParseNumber, ValuesAndKinds) {
    struct Case {
        const char* token;
        bool ok;
        double value;
        bool integer;
    };
    const Case cases[] = {
        {"0", true, 0, true},          {"-17", true, -17, true},       {"+5", true, 5, true},
        {"3.25", true, 3.25, false},   {".5", true, 0.5, false},       {"-.5", true, -0.5, false},
        {"5.", true, 5, false},        {"0.1", true, 0.1, false},      {"007", true, 7, true},
        {"123456789.123456789", true, 123456789.123456789, false},
        {"0.0000000000000000000000001", true, 1e-25, false},
        {"4294967295", true, 4294967295.0, true},
        {"-", false, 0, false},        {".", false, 0, false},         {"1.2.3", false, 0, false},
        {"1e5", false, 0, false},      {"--1", false, 0, false},       {"1-", false, 0, false},
    };
    for (const Case& c : cases) {
        double v = -999;
        bool integer = false;
        EXPECT_EQ(parse_number(c.token, v, integer), c.ok) << c.token;
        if (!c.ok) continue;
        EXPECT_EQ(v, c.value) << c.token;  // exact: the correctly rounded double
        EXPECT_EQ(integer, c.integer) << c.token;
    }
}

TEST(ParseNumber, BeyondDoubleRange) {
    double v = 0;
    bool integer = false;
    ASSERT_TRUE(parse_number(std::string(400, '9'), v, integer));
    EXPECT_TRUE(std::isinf(v) && v > 0);
    ASSERT_TRUE(parse_number(cat({"-", std::string(400, '9'), ".5"}), v, integer));
    EXPECT_TRUE(std::isinf(v) && v < 0);
    ASSERT_TRUE(parse_number(cat({"0.", std::string(400, '0'), "1"}), v, integer));
    EXPECT_EQ(v, 0.0);
    ASSERT_TRUE(parse_number(std::string(30, '1'), v, integer));
    EXPECT_EQ(v, 111111111111111111111111111111.0);
}

TEST(LexerLimits, KeepsFirstAndLastNumbers) {
    LexBuffers buffers;
    const std::string content = "1 2 3 4 5 6 7 8 9 10 11 /N 12 c";
    Lexer lex(content, buffers);
    Operation op;
    ASSERT_EQ(lex.next(op), Lexer::Step::operation);
    EXPECT_EQ(op.number_count, 12u);
    EXPECT_EQ(op.operand_count, 13u);
    EXPECT_EQ(op.numbers[7], 8);
    EXPECT_EQ(op.last_numbers[0], 11);
    EXPECT_EQ(op.last_numbers[1], 12);
    EXPECT_EQ(lex.next(op), Lexer::Step::end);
    EXPECT_EQ(lex.next(op), Lexer::Step::end);  // stays finished
}

// Hostile input: every outcome is end or malformed, in linear time.
TEST(LexerHostile, DeepNestingIsRefused) {
    std::string deep(100000, '[');
    EXPECT_EQ(lex_all(deep), "|malformed");
    std::string dicts;
    for (int i = 0; i < 10000; ++i) dicts += "<<";
    EXPECT_EQ(lex_all(dicts), "|malformed");
    // Nesting within the bound is fine.
    const std::string ok = cat({std::string(max_nesting, '['), std::string(max_nesting, ']'), " TJ"});
    EXPECT_EQ(lex_all(ok), "[?] TJ|end");
}

TEST(LexerHostile, LongInputsStayLinear) {
    const std::vector<std::string> inputs = {
        std::string(1 << 20, '('),                  // one unterminated string, deep parentheses
        cat({"(", std::string(1 << 20, '\\')}),         // escapes to the end
        cat({"<", std::string(1 << 20, 'a')}),          // unterminated hex string
        cat({std::string(1 << 20, '9'), " Tz"}),        // one huge number
        cat({"[", std::string(1 << 20, ' '), "1"}),     // unterminated array
        std::string(1 << 20, '/'),                      // a million empty names, no operator
        cat({"BI ID ", std::string(1 << 20, 'E')}),     // inline image without EI
    };
    for (const std::string& in : inputs) {
        const auto t0 = std::chrono::steady_clock::now();
        const std::string out = lex_all(in);
        const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        EXPECT_TRUE(out.ends_with("|end") || out.ends_with("|malformed")) << out.substr(0, 80);
        EXPECT_LT(secs, 5.0) << in.substr(0, 20);
    }
}

TEST(LexerHostile, RandomBytesNeverCrash) {
    std::mt19937 rng(12345);
    const std::string alphabet = "()<>[]{}/%\\ \n\r\t0123456789.+-qQTJjfBIDEIEMCabc#";
    for (int round = 0; round < 400; ++round) {
        std::string in(1 + rng() % 600, '\0');
        const bool binary = round % 2 == 0;
        for (char& c : in) c = binary ? char(rng() & 0xFF) : alphabet[rng() % alphabet.size()];
        LexBuffers buffers;
        Lexer lex(in, buffers);
        Operation op;
        Lexer::Step step;
        std::size_t ops = 0;
        while ((step = lex.next(op)) == Lexer::Step::operation) {
            ASSERT_LE(++ops, in.size());  // every operation consumes at least one byte
            for (std::size_t i = 0; i < op.operand_count && i < max_kept_operands; ++i) {
                const Value& v = op.operands[i];
                if (v.kind == Kind::array || v.kind == Kind::dict) {
                    ASSERT_LE(lex.elements_begin(v), lex.elements_end(v));
                }
                if (v.kind == Kind::name || v.kind == Kind::string) {
                    const std::string_view b = lex.bytes(v);
                    ASSERT_LE(b.size(), in.size());
                }
            }
        }
        EXPECT_EQ(lex.position(), in.size());
    }
}

}  // namespace
}  // namespace murvo::content
