// The content lexer's fast paths (numbers read in one pass, hex digits in
// pairs, short hex strings read where they stand, literal strings found
// first and then decoded) against the plain
// reading they replace, kept in lexer_reference.cpp: both must split the
// same bytes into the same operations, to the bit.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/content/lexer.hpp"
#include "tests/content/lexer_reference.hpp"

namespace murvo::content {
namespace {

using namespace std::string_view_literals;

template <class L>
void put_value(std::string& out, const L& lex, const Value& v) {
    char buf[64];
    out += std::to_string(int(v.kind));
    switch (v.kind) {
        case Kind::number: {
            std::uint64_t bits;
            std::memcpy(&bits, &v.number, sizeof bits);  // -0 and 0 differ
            std::snprintf(buf, sizeof buf, "%c%016llx", v.integer ? 'i' : 'r', (unsigned long long)bits);
            out += buf;
            break;
        }
        case Kind::name:
        case Kind::string: {
            const std::string_view b = lex.bytes(v);
            out += '\'';
            out += std::to_string(b.size());
            out += ':';
            out.append(b);
            break;
        }
        case Kind::boolean: out += v.truth ? "T" : "F"; break;
        case Kind::array:
        case Kind::dict:
            out += '{';
            for (const Value* e = lex.elements_begin(v); e != lex.elements_end(v); ++e) {
                put_value(out, lex, *e);
                out += ',';
            }
            out += '}';
            break;
        default: break;
    }
}

// Everything an operation carries, operation by operation, then how the
// bytes ended and where the lexer stands.
template <class L>
std::string lex_all(std::string_view content) {
    LexBuffers buffers;
    L lex(content, buffers);
    Operation op;
    std::string out;
    for (;;) {
        const auto step = lex.next(op);
        if (step != L::Step::operation) {
            out += step == L::Step::end ? "|end@" : "|malformed@";
            out += std::to_string(lex.position());
            return out;
        }
        out += std::to_string(op.key) + "=" + std::string(op.keyword) + " n" + std::to_string(op.operand_count) +
               " #" + std::to_string(op.number_count) + " ";
        for (std::size_t i = 0; i < op.operand_count && i < max_kept_operands; ++i) {
            put_value(out, lex, op.operands[i]);
            out += ' ';
        }
        for (std::size_t i = 0; i < op.number_count && i < max_kept_numbers; ++i) {
            char buf[32];
            std::snprintf(buf, sizeof buf, "%a,", op.numbers[i]);
            out += buf;
        }
        char buf[80];
        std::snprintf(buf, sizeof buf, " last %a %a;\n", op.last_numbers[0], op.last_numbers[1]);
        out += buf;
    }
}

void expect_agrees(std::string_view content, const std::string& what) {
    const std::string want = lex_all<reference::Lexer>(content);
    const std::string got = lex_all<Lexer>(content);
    ASSERT_EQ(got, want) << what;
}

TEST(LexerAgreement, TrickyTokens) {
    const std::string_view cases[] = {
        // Numbers: signs, points, leading zeros, 17 to 20 digits, past 2^53,
        // ends at every kind of byte, and what only starts like a number.
        "0 -0 +0 .0 -.0 0. -0. 1 -1 +1 .5 -.5 5. 007 -007.50 op",
        "123456789012345678 1234567890123456789 12345678901234567890 op",
        "9007199254740992 9007199254740993 9007199254740993.5 -9007199254740993 op",
        "0.000000000000000001 0.0000000000000000000001 0.00000000000000000000001 op",
        "00000000000000000000000000001 100000000000000000000000000000.0 op",
        "1.2.3 1- -- +- .. . - + -. +. 1e5 1E5 0x10 5a a5 op",
        "1(a)2[3]4<41>5/N 6{7}8%c\n9>>",
        "1\x00" "2\t3\f4\r5\n6 Td"sv,
        "3.14159265358979323846264338327950288 -2.718281828459045235360287 op",
        // Names: #xx escapes, bad ones, the empty name, /L and /Length before numbers.
        "/A#20B /#41#42 /A#2 /A#zz /# /#4 / /L 3 /Length 4 /L -1 /L 2.0 /Lx 5 op",
        // Literal strings: every escape, octal of one to three digits, octal
        // past a byte, nested parentheses, line ends, continuations.
        "(plain) (a\\(b\\)c\\\\) (\\n\\r\\t\\b\\f\\q) (\\101\\7\\0053\\400\\777\\8) Tj",
        "((nested (deeper)) here) (a\rb\r\nc\nd\n\r) (a\\\nb\\\r\nc\\\rd) Tj",
        "(\\1) (\\12) (\\123) (\\1234) (\\\\101) (\\)) (\\() (()) Tj",
        "(\r) (\r\n) (\\\r) (\\\r\n) (\\\n) (x\\", "(unterminated (nest) ",
        "(a) Tj (b\\",
        // Hex strings: white space anywhere, odd digit counts, a bad byte,
        // no end, case.
        "<> <4> <41> <414> <4 1 4 2> < 41\n42\t> <aBcDeF> <ABCDEF0> Tj",
        "<4 14 2> <A BC D> <41 4 243> <4\n142 4> Tj",  // a digit pair split by white space
        "<41 4G> Tj", "<41", "<41 42", "<4 1 z", "<>>",
        // Aggregates, their damage and inline dictionaries.
        "[(a) 1 <42> -2.5 /N [1 2] <</A 1>>] TJ [1 >> 2] TJ ] >> { } 1 op",
        "/P <</MCID 3 /ActualText (x\\051) /Obj 5 0 R /A [1 2]>> BDC EMC",
        "[(a) Tj (b) Tj <</A 1 op",
        "true false null truex nullx R 1 0 R op",
        // Words around the lengths of true, false and null, and operators of one to three bytes.
        "t tr tru true truee f fa fal fals false falsee n nu nul null nulll True FALSE Null op",
        "[true false null tru fals nul] <</A true /B null /C fals>> q Q BT ET T* ' \" ops op",
        // Inline images.
        "BI /W 2 /H 1 /L 3 ID \x01\x02\x03 EI Q BI /Length 2 ID xy\nEI Q BI ID EI",
        "BI ID \x01 EI \x80\x81\x82 EI q", "q BI ID \x01\x02 Tj",
        // The length key written in every way, and names of its lengths that are not it,
        // where the length decides which EI ends the data.
        "BI /L 4 ID EI x EI Q BI /#4C 4 ID EI x EI Q BI /Length 4 ID EI x EI Q BI /Lengt#68 4 ID EI x EI Q",
        "BI /M 4 ID EI x EI Q BI /Lenght 4 ID EI x EI Q BI /LL 4 ID EI x EI Q BI /#4C#4C 4 ID EI x EI Q",
        "BI /L /L 4 ID EI x EI Q BI /Length 4 /W ID EI x EI Q BI (L) 4 ID EI x EI Q",
        // What ends the content as malformed.
        "1 2 ) op", "1 > 2", "<4G>", "1 >",
    };
    for (std::string_view c : cases) expect_agrees(c, std::string(c));
}

// Random content built from the pieces real content is made of, plus
// damage, so that most of it splits into many operations.
std::string random_content(std::mt19937& rng) {
    static const char* const pieces[] = {
        " ", " ", "\n", "\r\n", "\t", "\x00", "%comment\n", "q", "Q", "BT", "ET", "Tf", "Td", "Tj", "TJ", "'",
        "\"", "cm", "re", "f", "BDC", "EMC", "Do", "ID", "BI", "EI", "R", "true", "null", "/F1", "/L", "/Length",
        "/A#41", "/#", "/", "[", "]", "<<", ">>", "{", "}", "(", ")", "\\", "\\(", "\\)", "\\n", "\\r", "\\\r",
        "\\\n", "\\0", "\\12", "\\377", "\\777", "\\8", "\r", "<", ">", "41", "4", "a", "G", "#", "-", "+", ".",
        "0", "1", "12", "3.5", "-0.25", ".75", "99999999999999999", "123456789012345678901", "9007199254740993",
        "0.000000000000000000001", "1.2.3", "x", "\x80", "\xff",
    };
    const std::size_t count = rng() % 60;
    std::string out;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t k = rng() % (sizeof pieces / sizeof *pieces);
        out += pieces[k];
        if (k == 5) out += '\0';  // pieces[5], a NUL byte, reads as ""
        if (rng() % 3 == 0) out += ' ';
    }
    return out;
}

TEST(LexerAgreement, RandomContent) {
    std::mt19937 rng(2024);
    for (int round = 0; round < 30000; ++round) {
        const std::string content = random_content(rng);
        expect_agrees(content, "round " + std::to_string(round));
        if (HasFatalFailure()) return;
    }
}

TEST(LexerAgreement, RandomBytes) {
    std::mt19937 rng(77);
    const std::string alphabet = "()<>[]{}/%\\ \n\r\t0123456789.+-eqQTJjfBIDEIEMCabcF#";
    for (int round = 0; round < 20000; ++round) {
        std::string content(rng() % 80, '\0');
        const bool binary = round % 4 == 0;
        for (char& c : content) c = binary ? char(rng() & 0xFF) : alphabet[rng() % alphabet.size()];
        expect_agrees(content, "bytes round " + std::to_string(round));
        if (HasFatalFailure()) return;
    }
}

// Strings long enough, and enough of them in one operation, that the
// decoded bytes outgrow the room the lexer has made for them, in the
// middle of a string.
TEST(LexerAgreement, LongStringsOutgrowTheirRoom) {
    std::mt19937 rng(9);
    static const char* const escapes[] = {"\\101", "\\7", "\\n", "\\(", "\\\\", "\r\n", "\\\r\n", "x", "(", ")"};
    for (int round = 0; round < 300; ++round) {
        std::string content = "[";
        const int strings = 1 + int(rng() % 12);
        for (int k = 0; k < strings; ++k) {
            const std::size_t len = rng() % 3 == 0 ? rng() % 3000 : rng() % 100;
            if (rng() % 2) {
                content += '(';
                int open = 0;
                for (std::size_t i = 0; i < len; ++i) {
                    const char* piece = escapes[rng() % (sizeof escapes / sizeof *escapes)];
                    if (piece[0] == ')' && open == 0) piece = "y";
                    if (piece[0] == '(') ++open;
                    if (piece[0] == ')') --open;
                    content += piece;
                }
                content.append(std::size_t(open), ')');
                content += ')';
            } else {
                content += '<';
                for (std::size_t i = 0; i < len; ++i) {
                    content += "0123456789abcdefABCDEF"[rng() % 22];
                    if (rng() % 50 == 0) content += ' ';
                }
                content += '>';
            }
            content += std::to_string(int(rng() % 2000) - 1000);
        }
        content += "] TJ /N#41#42";
        content += std::string(rng() % 600, 'n');
        content += " Do";
        expect_agrees(content, "round " + std::to_string(round));
        if (HasFatalFailure()) return;
    }
}

// Hex strings of every length around the pairs read in one go, clean or
// with white space, an odd digit, a bad byte or no end, as kept operands,
// past the kept ones, in arrays and dictionaries, and at the end of the bytes.
TEST(LexerAgreement, RandomHexStrings) {
    std::mt19937 rng(31);
    const char* const digits = "0123456789abcdefABCDEF";
    for (int round = 0; round < 20000; ++round) {
        std::string content;
        const int strings = 1 + int(rng() % 9);
        const int shape = int(rng() % 4);  // bare operands, an array, a dictionary, mixed
        if (shape == 1) content += '[';
        if (shape == 2) content += "<<";
        for (int k = 0; k < strings; ++k) {
            if (shape == 2) content += "/K" + std::to_string(k) + ' ';
            content += '<';
            const std::size_t pairs = rng() % 4 == 0 ? rng() % 80 : 28 + rng() % 8;
            for (std::size_t i = 0; i < 2 * pairs; ++i) content += digits[rng() % 22];
            switch (rng() % 12) {
                case 0: content.insert(content.size() - std::min<std::size_t>(content.size() - 1, rng() % 9), " "); break;
                case 1: content += digits[rng() % 22]; break;  // an odd count
                case 2: content += 'G'; break;                 // a bad byte
                case 3: content += "\n"; break;
                default: break;
            }
            if (k + 1 < strings || rng() % 8) content += '>';
            content += rng() % 2 ? " " : "";
            if (shape == 3 && rng() % 3 == 0) content += "Tj ";
        }
        if (shape == 1) content += "] TJ";
        if (shape == 2) content += ">> BDC";
        if (shape == 0 || shape == 3) content += rng() % 2 ? " Tj" : "";
        expect_agrees(content, content);
        if (HasFatalFailure()) return;
    }
}

// Random numbers of every shape, alone and between operators.
TEST(LexerAgreement, RandomNumbers) {
    std::mt19937 rng(53);
    const char ends[] = {' ', '\n', '(', '[', '/', '<', '%', ']', 'x', '.', '-', '0', ':', '@'};  // ':' and '/' border the digits
    for (int round = 0; round < 20000; ++round) {
        std::string content;
        for (int k = 0; k < 8; ++k) {
            std::string num;
            const unsigned sign = rng() % 4;
            if (sign == 1) num += '-';
            if (sign == 2) num += '+';
            const std::size_t whole = rng() % 4 == 0 ? rng() % 25 : rng() % 6;
            for (std::size_t i = 0; i < whole; ++i) num += char('0' + (rng() % 3 == 0 ? 0 : rng() % 10));
            if (rng() % 2) {
                num += '.';
                const std::size_t frac = rng() % 4 == 0 ? rng() % 25 : rng() % 8;
                for (std::size_t i = 0; i < frac; ++i) num += char('0' + rng() % 10);
            }
            content += num;
            content += ends[rng() % sizeof ends];
            if (rng() % 3 == 0) content += " op ";
        }
        content += " op";
        expect_agrees(content, content);
        if (HasFatalFailure()) return;
    }
}

}  // namespace
}  // namespace murvo::content
