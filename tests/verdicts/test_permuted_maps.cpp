// A font whose /ToUnicode map sends every Arabic letter to another one, as a
// user's broken file would: every corpus page with enough Arabic text must
// then be judged needs_ocr for not reading as a language (or be repaired
// from the font program), while no clean page is. Prints the margin between
// the costliest clean page and the cheapest permuted one. Skipped when the
// corpus is not present.
#include <gtest/gtest.h>

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "core/detect/language.hpp"
#include "core/driver/driver.hpp"
#include "core/extract/unicode.hpp"
#include "core/font/cmap.hpp"
#include "core/font/equivalence.hpp"
#include "tests/support/pdf_writer.hpp"

using namespace murvo;
namespace fs = std::filesystem;

namespace {

// Matched by has_reason as a whole string, so it has to equal the reported reason letter for
// letter. With any other wording the clean pages would pass without being tested, and tripped
// would stay at 0 and fail the test at its end.
const std::string wrong_map =
    "the text does not read as Arabic, Persian or Urdu: the font's character map is probably wrong";
// Pages below this letter count are left out of the cost statistics and the permuted comparison,
// but a clean one still must not carry the wrong_map reason.
constexpr std::size_t judged_letters = 300;
constexpr double max_bits = 5.0;

// The Arabic letters a derangement moves: every one goes to another.
std::map<char32_t, char32_t> derangement(unsigned seed) {
    // The two ranges and the extra letters give 26 + 10 + 6 = 42 code points. The gap between the
    // ranges keeps U+0640, the tatweel, out of the permutation.
    std::vector<char32_t> letters;
    for (char32_t c = 0x0621; c <= 0x063A; ++c) letters.push_back(c);
    for (char32_t c = 0x0641; c <= 0x064A; ++c) letters.push_back(c);
    for (char32_t c : {0x067E, 0x0686, 0x0698, 0x06A9, 0x06AF, 0x06CC}) letters.push_back(c);
    std::mt19937 rng(seed);
    std::vector<char32_t> to = letters;
    // Shuffles again until no letter maps to itself. About one shuffle in e has no fixed point, so
    // this takes around three tries on average. The seed fixes the result for a given standard
    // library, but std::shuffle may order differently in another.
    do std::shuffle(to.begin(), to.end(), rng);
    while ([&] {
        for (std::size_t i = 0; i < to.size(); ++i)
            if (to[i] == letters[i]) return true;
        return false;
    }());
    std::map<char32_t, char32_t> out;
    for (std::size_t i = 0; i < to.size(); ++i) out[letters[i]] = to[i];
    return out;
}

// Pads with zeros to two digits per byte, so hex(0x41, 2) gives 0041. A value too large for the
// width is written in full, not cut.
std::string hex(std::uint32_t v, int bytes) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%0*X", bytes * 2, unsigned(v));
    return buf;
}

std::string utf16_hex(const std::u32string& t) {
    std::string out;
    for (char32_t c : t) {
        if (c > 0xFFFF) {
            // Splits a code point above the BMP into a surrogate pair: U+1F600 leaves v = 0xF600,
            // whose top bits give D83D and low ten bits DE00.
            const char32_t v = c - 0x10000;
            out += hex(0xD800 + (v >> 10), 2) + hex(0xDC00 + (v & 0x3FF), 2);
        } else {
            out += hex(c, 2);
        }
    }
    return out;
}

// The map rewritten entry by entry (ranges spelt out), letters permuted.
std::string permuted_cmap(const CMap& cmap, int code_bytes, const std::map<char32_t, char32_t>& perm) {
    std::vector<std::pair<std::uint32_t, std::u32string>> entries;
    for (const auto& r : cmap.ranges)
        for (std::uint64_t code = r.low; code <= r.high && code - r.low < 65536; ++code)
            if (auto t = lookup(cmap, std::uint32_t(code))) entries.emplace_back(std::uint32_t(code), *t);
    for (const auto& [code, t] : cmap.single) entries.emplace_back(code, t);
    std::string out =
        "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n1 begincodespacerange <" +
        hex(0, code_bytes) + "> <" + hex(code_bytes == 1 ? 0xFF : 0xFFFF, code_bytes) +
        ">\nendcodespacerange\n";
    // A bfchar block may hold at most 100 entries, so 250 entries are written as blocks of 100,
    // 100 and 50.
    for (std::size_t i = 0; i < entries.size(); i += 100) {
        const std::size_t n = std::min<std::size_t>(100, entries.size() - i);
        out += std::to_string(n) + " beginbfchar\n";
        for (std::size_t k = i; k < i + n; ++k) {
            std::u32string t = entries[k].second;
            for (char32_t& c : t) {
                // A presentation form becomes the permuted letter it stands for.
                const char32_t letter = (c >= 0xFB50 && c <= 0xFEFF) ? compat_single(c) : c;
                // The lookup uses the plain letter, but a character with no entry in perm keeps
                // its own value c, so digits, spaces and Latin text come through unchanged.
                if (auto it = perm.find(letter); it != perm.end()) c = it->second;
            }
            out += "<" + hex(entries[k].first, code_bytes) + "> <" + utf16_hex(t) + ">\n";
        }
        out += "endbfchar\n";
    }
    return out + "endcmap CMapName currentdict /CMap defineresource pop end end\n";
}

// The file with every /ToUnicode map permuted; empty when it has none.
std::string permuted_copy(const std::string& path, const std::map<char32_t, char32_t>& perm) {
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    pdf.processFile(path.c_str());
    bool any = false;
    for (QPDFObjectHandle o : pdf.getAllObjects()) {
        if (!o.isDictionary() || !o.hasKey("/ToUnicode")) continue;
        QPDFObjectHandle tu = o.getKey("/ToUnicode");
        if (!tu.isStream()) continue;
        std::string bytes;
        // A stream that can't be decoded leaves its font with the original map, and does not by
        // itself count as a change.
        try {
            auto buf = tu.getStreamData(qpdf_dl_generalized);
            bytes.assign(reinterpret_cast<const char*>(buf->getBuffer()), buf->getSize());
        } catch (const std::exception&) {
            continue;
        }
        // The width applies to the codespace range and to every code written: two bytes for
        // composite fonts, one for the rest.
        const bool type0 = o.getKey("/Subtype").isNameAndEquals("/Type0");
        QPDFObjectHandle fresh = QPDFObjectHandle::newStream(&pdf, permuted_cmap(parse_cmap(bytes), type0 ? 2 : 1, perm));
        // Only this font's key is redirected and the old stream stays as it was. Fonts sharing one
        // map therefore each start from the original, and no map is permuted twice.
        o.replaceKey("/ToUnicode", fresh);
        any = true;
    }
    if (!any) return {};
    QPDFWriter w(pdf);
    w.setOutputMemory();
    w.write();
    auto buf = w.getBufferSharedPointer();
    return std::string(reinterpret_cast<const char*>(buf->getBuffer()), buf->getSize());
}

bool has_reason(const Page& p, const std::string& r) {
    return std::find(p.assessment.reasons.begin(), p.assessment.reasons.end(), r) != p.assessment.reasons.end();
}

std::vector<std::string> corpus_files(const std::string& corpus) {
    std::vector<std::string> out;
    for (const char* dir : {"real", "generated", "generated-next"}) {
        if (!fs::is_directory(corpus + "/" + dir)) continue;
        for (const auto& e : fs::recursive_directory_iterator(corpus + "/" + dir))
            if (e.path().extension() == ".pdf") out.push_back(e.path().string());
    }
    // Directory iteration has no specified order, so sorting keeps the output and the choice
    // between equal costs repeatable.
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

TEST(PermutedMaps, CleanPagesReadAsLanguagePermutedOnesDoNot) {
    const std::string corpus = test::corpus_dir();
    if (corpus.empty()) GTEST_SKIP() << "corpus not present (set MURVO_CORPUS)";
    double worst_clean = 0, best_permuted = 1e9;
    std::string worst_clean_at, best_permuted_at;
    std::size_t judged_clean = 0, tripped = 0, repaired = 0;
    for (const std::string& path : corpus_files(corpus)) {
        auto clean = extract_document(path);
        if (!clean.ok()) continue;
        for (const Page& p : clean.value()) {
            const auto cost = letter_bigram_cost(from_utf8(page_text(p)));
            // Checked before the letter count, so short pages are covered too.
            EXPECT_FALSE(has_reason(p, wrong_map)) << path << " page " << p.number << ": " << cost.bits;
            if (cost.letters < judged_letters) continue;
            ++judged_clean;
            if (cost.bits > worst_clean) worst_clean = cost.bits, worst_clean_at = path + " p" + std::to_string(p.number);
        }
        for (unsigned seed : {16u, 41u, 97u}) {
            const auto perm = derangement(seed);
            const std::string bytes = permuted_copy(path, perm);
            // Whether a file has a usable map does not depend on the seed, so the other seeds are
            // not tried.
            if (bytes.empty()) break;
            if (const char* keep = std::getenv("MURVO_PERMUTED_DIR")) {
                // Keeps the copies for a look with other tools.
                std::ofstream(std::string(keep) + "/" + fs::path(path).filename().string(), std::ios::binary) << bytes;
            }
            auto permuted = extract_document_bytes(bytes);
            ASSERT_TRUE(permuted.ok()) << path;
            // Pages are paired by index below, so a differing count has to end the test here.
            ASSERT_EQ(permuted.value().size(), clean.value().size()) << path;
            for (std::size_t i = 0; i < clean.value().size(); ++i) {
                const Page& c = clean.value()[i];
                const Page& p = permuted.value()[i];
                const auto before = letter_bigram_cost(from_utf8(page_text(c)));
                // Only pages whose clean text is judged and reads as a language.
                if (before.letters < judged_letters || before.bits > max_bits) continue;
                const auto cost = letter_bigram_cost(from_utf8(page_text(p)));
                if (!has_reason(p, wrong_map)) {
                    // Allowed only where most letters did not come through the
                    // permuted map: the font program's own map or glyph names
                    // won, or /ActualText gave them.
                    ++repaired;
                    // A page without the reason must read nearly as well as before: if the clean
                    // text costs 4.0 bits, this one must stay under 5.0.
                    EXPECT_LT(cost.bits, before.bits + 1.0) << path << " page " << p.number;
                    continue;
                }
                EXPECT_EQ(p.assessment.verdict, Verdict::needs_ocr) << path << " page " << p.number;
                ++tripped;
                if (cost.bits < best_permuted) best_permuted = cost.bits, best_permuted_at = path + " p" + std::to_string(p.number);
            }
        }
    }
    // Without this, a corpus where no permuted page was judged would pass.
    EXPECT_GT(tripped, 0u);
    std::printf("judged clean pages: %zu, costliest %.2f bits (%s)\n", judged_clean, worst_clean,
                worst_clean_at.c_str());
    // Counts are per page and seed, so one page can add up to three.
    std::printf("permuted pages tripped: %zu (cheapest %.2f bits, %s), not through the map: %zu\n", tripped,
                best_permuted, best_permuted_at.c_str(), repaired);
    // With a costliest clean page of 4.2 bits and a cheapest permuted one of 5.6, this prints 0.80
    // below and 0.60 above. A negative figure means that side has crossed the threshold.
    std::printf("margin: %.2f bits below the threshold %.1f, %.2f bits above it\n", max_bits - worst_clean,
                max_bits, best_permuted - max_bits);
}
