// The stream filters this layer undoes itself, reached through
// decode_pending() with no stream behind it (so a failure of ours stays a
// failure: there is nothing for the reader to retry). ASCII85Decode
// decodes whole five-digit groups at once and everything else byte by
// byte; these tests hold it to a plain byte-by-byte decoder on tricky and
// random text. FlateDecode inflates through a reused buffer; it must give
// exactly what zlib gives, whatever ran before it.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "core/extract/reader.hpp"
#include "tests/support/pdf_writer.hpp"

using namespace murvo;

namespace {

std::optional<std::string> undo(pdf::OwnFilter filter, std::string bytes) {
    pdf::PendingStream p;
    p.bytes = std::move(bytes);
    p.filters = {filter};
    return pdf::decode_pending(std::move(p));
}

bool space(unsigned char c) { return c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32; }

// ASCII85Decode one byte at a time: white space skipped anywhere, 'z' for
// four zero bytes between groups, '~' ends, a final group of n > 1 digits
// gives n - 1 bytes, a group above 2^32 - 1, a lone final digit or any
// other byte fails.
std::optional<std::string> reference_ascii85(const std::string& in) {
    std::string out;
    std::uint32_t group[5];
    int n = 0;
    auto flush = [&](int count) {
        std::uint64_t v = 0;
        for (int i = 0; i < 5; ++i) v = v * 85 + (i < count ? group[i] : 84);
        if (v > 0xFFFFFFFFull) return false;
        for (int i = 0; i < count - 1; ++i) out += char((v >> (24 - 8 * i)) & 0xFF);
        return true;
    };
    for (unsigned char c : in) {
        if (c == '~') break;
        if (space(c)) continue;
        if (c == 'z' && n == 0) {
            out.append(4, '\0');
            continue;
        }
        if (c < '!' || c > 'u') return std::nullopt;
        group[n++] = c - '!';
        if (n == 5) {
            if (!flush(5)) return std::nullopt;
            n = 0;
        }
    }
    if (n == 1) return std::nullopt;
    if (n > 1 && !flush(n)) return std::nullopt;
    return out;
}

// ASCII85 text of `data`, every group written out (no 'z'), unterminated.
std::string encode85(const std::string& data) {
    std::string out;
    for (std::size_t i = 0; i < data.size(); i += 4) {
        const std::size_t n = std::min<std::size_t>(4, data.size() - i);
        std::uint32_t v = 0;
        for (std::size_t k = 0; k < 4; ++k) v = v << 8 | (k < n ? static_cast<unsigned char>(data[i + k]) : 0u);
        char g[5];
        for (int k = 4; k >= 0; --k, v /= 85) g[k] = char('!' + v % 85);
        out.append(g, n + 1);
    }
    return out;
}

void expect_agrees(const std::string& text, const std::string& what) {
    const auto want = reference_ascii85(text);
    const auto got = undo(pdf::OwnFilter::ascii85, text);
    ASSERT_EQ(got.has_value(), want.has_value()) << what;
    if (want) {
        EXPECT_EQ(*got, *want) << what;
    }
}

TEST(Ascii85, TrickyTextAgreesWithByteByByte) {
    const std::string hello = encode85("Hello, world! 0123456789");
    const std::string cases[] = {
        "",
        "~>",
        "87cURD]i,\"Ebo80~>",
        "87cUR D]i,\n\"Ebo80~>",       // white space inside groups
        "87cU\r\nRD]i,\"E\tbo80\f~>",  // every kind of line end and space
        std::string("87cUR\0D]i,\"Ebo80~>", 18),
        "z~>",
        "zzz~>",
        "87cURzD]i,\"~>",              // 'z' between groups
        "87cUzRD]i,\"~>",              // 'z' inside a group
        "s8W-!~>",                     // the largest group
        "s8W-\"~>",                    // one above it
        "uuuuu~>",
        "87cURs8W-\"D]i,\"~>",         // an overflowing group after a good one
        "87cURD]~>",                   // final group of 2..4 digits
        "87cURD]i~>",
        "87cURD]i,~>",
        "87cURD~>",                    // a lone final digit
        "87cURD]i,\"Ebo80",            // no end mark
        "87cURD]i,\"Eb",
        "87cU~RD]i,\"~>",              // the end mark inside a group
        "87cUR~",
        "87cURvD]i,\"~>",              // a byte above 'u'
        "87cUR{D]i,\"~>",
        "87cUv~>",                     // a byte above 'u' closing a group
        "v87cU~>",
        "87cUR\x7f" "D]i,\"~>",
        "87cUR\x80" "D]i,\"~>",
        "\x01" "87cUR~>",
        "87cURD]i,\"~>garbage\x7f",    // bytes after the end mark are not read
        hello + "~>",
        hello,
    };
    for (const std::string& c : cases) expect_agrees(c, c);
}

TEST(Ascii85, RandomTextAgreesWithByteByByte) {
    std::mt19937 rng(85);
    // Mostly digits, so that whole groups are common, with every other kind
    // of byte mixed in.
    static const char other_bytes[] = " \n\r\t\f\0zzu~vxy{\x7f\x80\xff";
    const std::string others(other_bytes, sizeof other_bytes - 1);
    for (int round = 0; round < 20000; ++round) {
        const int len = int(rng() % 40);
        const int other_rate = int(rng() % 4);  // 0: digits only
        std::string text;
        for (int i = 0; i < len; ++i) {
            if (other_rate && rng() % 16 < unsigned(other_rate))
                text += others[rng() % others.size()];
            else if (rng() % 8 == 0)
                text += char('s' + rng() % 3);  // large digits: overflowing groups
            else
                text += char('!' + rng() % 85);
        }
        if (rng() % 2) text += "~>";
        expect_agrees(text, "round " + std::to_string(round));
        if (HasFatalFailure()) return;
    }
}

TEST(Ascii85, EncodedBytesRoundTrip) {
    std::mt19937 rng(4);
    for (int round = 0; round < 300; ++round) {
        std::string data(rng() % 3000, '\0');
        for (char& c : data) c = char(rng() % 4 == 0 ? 0 : rng());
        std::string text = encode85(data);
        // Line breaks every so often, wherever they fall within groups.
        const std::size_t width = 1 + rng() % 80;
        std::string wrapped;
        for (std::size_t i = 0; i < text.size(); i += width) wrapped += text.substr(i, width) + "\n";
        wrapped += "~>";
        const auto got = undo(pdf::OwnFilter::ascii85, wrapped);
        ASSERT_TRUE(got.has_value()) << round;
        EXPECT_EQ(*got, data) << round;
        expect_agrees(wrapped, "wrapped " + std::to_string(round));
    }
}

std::string zlib_inflate(const std::string& in, std::size_t size) {
    std::string out(size, '\0');
    uLongf n = size;
    EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(in.data()),
                         in.size()),
              Z_OK);
    out.resize(n);
    return out;
}

TEST(Inflate, GivesExactlyWhatCameWhateverRanBefore) {
    std::mt19937 rng(7);
    auto random_text = [&](std::size_t n, int alphabet) {
        std::string s(n, ' ');
        for (char& c : s) c = char('a' + rng() % alphabet);
        return s;
    };
    // Content-like lines drawn at random from `kinds` different ones: the
    // fewer kinds, the better it packs (8 kinds about 25 to 1, 64 about 11,
    // 512 about 7).
    auto repetitive = [&](std::size_t n, int kinds) {
        std::vector<std::string> lines;
        for (int k = 0; k < kinds; ++k)
            lines.push_back(std::to_string(rng() % 1000) + " " + std::to_string(rng() % 100) + " Td <" +
                            std::to_string(rng() % 65536) + "> Tj\n");
        std::string s;
        while (s.size() < n) s += lines[rng() % lines.size()];
        s.resize(n);
        return s;
    };
    // Sizes around the first guess (sixteen times the input, at least 64
    // KiB), data that inflates far past it (several retries), output larger
    // than the buffer kept between streams, and small streams after large
    // ones; text that inflates to eight to twenty times its size, as
    // content streams do, around the first guess.
    const std::vector<std::string> datas = {
        "",
        "x",
        random_text(1000, 26),
        std::string(1 << 20, 'z'),
        random_text(70000, 2),
        "short after long",
        std::string(std::size_t(9) << 20, '\0'),
        random_text(300, 3),
        random_text(65536, 26),
        std::string(65536, 'q'),
        repetitive(300000, 8),
        repetitive(300000, 24),
        repetitive(300000, 64),
        repetitive(300000, 512),
        repetitive(3000000, 40),
    };
    for (int pass = 0; pass < 2; ++pass) {
        for (const std::string& data : datas) {
            const std::string packed = test::deflate(data);
            const auto got = undo(pdf::OwnFilter::flate, packed);
            ASSERT_TRUE(got.has_value()) << data.size();
            EXPECT_EQ(got->size(), data.size());
            EXPECT_TRUE(*got == zlib_inflate(packed, data.size() + 1)) << data.size();
        }
    }
}

TEST(Inflate, DamagedDataStillFails) {
    const std::string packed = test::deflate(std::string(200000, 'a') + "tail");
    const std::string cases[] = {
        "",
        "not zlib at all",
        packed.substr(0, packed.size() / 2),          // cut short
        packed.substr(0, packed.size() - 2),          // checksum cut
        packed.substr(0, 2) + std::string(40, '\xff'),  // a bad block after the header
    };
    for (const std::string& c : cases) EXPECT_FALSE(undo(pdf::OwnFilter::flate, c).has_value()) << c.size();
    // A flipped checksum byte.
    std::string bad = packed;
    bad.back() = char(bad.back() ^ 1);
    EXPECT_FALSE(undo(pdf::OwnFilter::flate, bad).has_value());
    // And good data after all that still inflates.
    const auto good = undo(pdf::OwnFilter::flate, packed);
    ASSERT_TRUE(good.has_value());
    EXPECT_EQ(good->size(), 200004u);
}

}  // namespace
