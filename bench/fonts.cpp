// Font decoding micro-benchmarks: CMap parsing and lookup, the TrueType
// character map and glyph ink extents of a real font, decoder building and
// per-glyph decode and width throughput, and gathering a real page's fonts.
//
//   bench_fonts [font.ttf] [corpus-dir]
#include <array>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/content/forms.hpp"
#include "core/font/font.hpp"

using namespace murvo;

namespace {

using Clock = std::chrono::steady_clock;

// An unopenable file gives an empty string, the same as an empty file; main relies on this to skip
// the font section.
std::string read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return {};
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// Runs `body` repeatedly for about `budget` seconds; returns seconds per run.
template <class F>
double time_per_run(F&& body, double budget = 0.5) {
    // This first run stays outside the clock, so one-time costs such as first allocations and cold
    // caches don't count.
    body();  // warm up
    std::size_t runs = 0;
    const auto start = Clock::now();
    double elapsed = 0;
    // The test comes last, so at least one run is timed and the division below never sees zero
    // runs. The clock is read after every run and its cost is included, which is why the short
    // per-code bodies in main loop over many codes.
    do {
        body();
        ++runs;
        elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    } while (elapsed < budget);
    return elapsed / double(runs);
}

// Timed loops store their totals here. A volatile write must be carried out, so the optimizer
// can't drop the totals as unused.
volatile std::size_t sink;

// Maps codes 0 to singles - 1 one by one, then `ranges` blocks of four codes directly after them,
// with no gaps. Codes are written as four hex digits, so singles + 4 * ranges must not exceed
// 65536.
std::string synthetic_cmap(int singles, int ranges) {
    std::string s = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                    "1 begincodespacerange <0000> <FFFF> endcodespacerange\n";
    char buf[64];
    s += "beginbfchar\n";
    for (int i = 0; i < singles; ++i) {
        std::snprintf(buf, sizeof buf, "<%04X> <%04X>\n", i, 0x0621 + i % 40);
        s += buf;
    }
    s += "endbfchar\nbeginbfrange\n";
    for (int i = 0; i < ranges; ++i) {
        // With 4000 singles, range 0 covers codes 4000 to 4003 and range 1 starts at 4004.
        const int lo = singles + i * 4;
        std::snprintf(buf, sizeof buf, "<%04X> <%04X> <%04X>\n", lo, lo + 3, 0xFE70 + i % 100);
        s += buf;
    }
    return s + "endbfrange\nendcmap end end\n";
}

}  // namespace

int main(int argc, char** argv) {
    std::string font_path = argc > 1 ? argv[1] : "/usr/share/fonts/opentype/fonts-hosny-amiri/Amiri-Regular.ttf";
    std::string corpus = argc > 2 ? argv[2] : std::string(MURVO_SOURCE_DIR) + "/../shared/corpus";

    // CMap parsing and lookup.
    const std::string cm = synthetic_cmap(4000, 4000);
    // Declared outside the timed body so that the last parse survives for the entry count and the
    // lookup test.
    CMap parsed;
    const double parse_s = time_per_run([&] { parsed = parse_cmap(cm); });
    std::printf("cmap parse: %zu bytes, %zu entries: %.3f ms (%.0f MB/s)\n", cm.size(), entry_count(parsed),
                parse_s * 1e3, double(cm.size()) / parse_s / 1e6);
    // 4000 single codes plus 4000 ranges of four codes: exactly the codes the map covers. Change
    // this together with the synthetic_cmap arguments.
    const std::uint32_t codes = 4000 + 16000;
    const double look_s = time_per_run([&] {
        std::size_t n = 0;
        for (std::uint32_t c = 0; c < codes; ++c)
            if (auto t = lookup(parsed, c)) n += t->size();
        sink = n;
    });
    std::printf("cmap lookup: %.1f ns per code\n", look_s / codes * 1e9);

    // TrueType character map of a real font.
    const std::string ttf = read_file(font_path);
    if (ttf.empty()) {
        std::printf("truetype: %s not found, skipped\n", font_path.c_str());
    } else {
        GidToUnicode map;
        const double tt_s = time_per_run([&] { map = truetype_unicode(ttf); });
        std::printf("truetype cmap: %s (%zu bytes): %zu glyphs in %.3f ms\n", font_path.c_str(), ttf.size(),
                    map.size(), tt_s * 1e3);
        GlyphInk ink;
        const double ink_s = time_per_run([&] { ink = truetype_ink(ttf); });
        std::printf("truetype ink extents: %zu glyphs in %.3f ms\n", ink.extents.size(), ink_s * 1e3);
        std::array<char32_t, 256> unicode{};
        // ASCII codes stand for themselves and the upper half maps to U+0600 to U+067F; code 0xA7,
        // for example, becomes U+0627.
        for (std::uint32_t c = 0; c < 256; ++c) unicode[c] = c < 0x80 ? c : 0x0600 + (c - 0x80);
        const double simple_ink_s = time_per_run([&] { ink = truetype_simple_ink(ttf, false, unicode); });
        std::printf("truetype ink extents of a simple font's 256 codes: %.3f ms\n", simple_ink_s * 1e3);

        // A composite font with ToUnicode and the embedded program: build and decode.
        FontRecord r;
        r.summary = {"F1", "Type0"};
        r.is_type0 = true;
        r.font_file2 = ttf;
        // The ToUnicode map is built from the font's own character map, with glyph ids as codes,
        // so it agrees with the embedded program.
        std::string tu = "beginbfchar\n";
        char buf[48];
        for (const auto& [gid, c] : map) {
            // A character beyond U+FFFF would print as five hex digits here, while UTF-16 needs a
            // surrogate pair, so it is left out.
            if (c > 0xFFFF) continue;
            std::snprintf(buf, sizeof buf, "<%04X> <%04X>\n", unsigned(gid), unsigned(c));
            tu += buf;
        }
        r.to_unicode = tu + "endbfchar\n";
        r.width_ranges.push_back({0, 0, 0});
        // One entry per code instead of a few wide ranges, giving a table of 3000 entries; code
        // 1500 gets 1500 % 700 = 100.
        for (std::uint32_t g = 1; g < 3000; ++g) r.width_ranges.push_back({g, g, double(g % 700)});
        FontDecoder d;
        const double build_s = time_per_run([&] { d = build_decoder(r); });
        std::printf("decoder build (Type0, %zu ToUnicode entries, program): %.3f ms, distrust=%d\n",
                    entry_count(d.to_unicode), build_s * 1e3, int(d.distrust_to_unicode));
        // Matches the 3000 width entries above, so width_of stays within codes that have one.
        const std::uint32_t n = 3000;
        const double dec_s = time_per_run([&] {
            std::size_t k = 0;
            for (std::uint32_t c = 0; c < n; ++c)
                if (auto t = decode(d, c)) k += t->size();
            sink = k;
        });
        const double wid_s = time_per_run([&] {
            double w = 0;
            for (std::uint32_t c = 0; c < n; ++c) w += width_of(&d, c);
            sink = std::size_t(w);
        });
        std::printf("decode (Type0): %.1f ns per code; width_of: %.1f ns per code\n", dec_s / n * 1e9,
                    wid_s / n * 1e9);

        // Set on the same decoder after the normal timing, so only the flag differs between the
        // two decode figures. If the build line already printed distrust=1, both figures measure
        // the same path.
        d.distrust_to_unicode = true;  // the slower path: program map checked against ToUnicode
        const double dis_s = time_per_run([&] {
            std::size_t k = 0;
            for (std::uint32_t c = 0; c < n; ++c)
                if (auto t = decode(d, c)) k += t->size();
            sink = k;
        });
        std::printf("decode (Type0, distrusted map): %.1f ns per code\n", dis_s / n * 1e9);
    }

    // A simple font: answers are precomputed.
    FontRecord s;
    s.summary = {"F2", "TrueType"};
    s.base_encoding = "WinAnsiEncoding";
    s.differences = {{0x80, "alefarabic"}, {0x81, "beharabic"}, {0x82, "uni0644uni0627"}};
    // Covers codes 0 to 179 (100 singles, then 20 * 4), so the three codes in the differences also
    // have ToUnicode entries, while codes 180 to 255 have none.
    s.to_unicode = synthetic_cmap(100, 20);
    FontDecoder sd;
    const double sbuild_s = time_per_run([&] { sd = build_decoder(s); });
    const double sdec_s = time_per_run([&] {
        std::size_t k = 0;
        // Ten rounds of 256 codes make the 2560 that the printed time per code is divided by.
        for (int rep = 0; rep < 10; ++rep)
            for (std::uint32_t c = 0; c < 256; ++c)
                if (auto t = decode(sd, c)) k += t->size();
        sink = k;
    });
    std::printf("simple font: build %.3f ms, decode %.1f ns per code\n", sbuild_s * 1e3, sdec_s / 2560 * 1e9);

    // Real pages: gathering fonts and building decoders.
    for (const char* file : {"/generated/libreoffice/long100.pdf", "/real/tabula_mednine.pdf",
                             "/real/pdfjs_issue19971.pdf", "/real/pdfcpu_UserFont_Urdu.pdf"}) {
        // Loaded once, before the timer starts, so opening the file is not part of the per-page
        // figure.
        auto doc = pdf::Document::load_file(corpus + file);
        if (!doc.ok()) {
            std::printf("%s: not available\n", file);
            continue;
        }
        // At most five pages are used, which keeps a single run short on long documents.
        const std::uint32_t pages = std::uint32_t(std::min<std::size_t>(doc.value().pages().size(), 5));
        std::size_t fonts = 0;
        const double page_s = time_per_run(
            [&] {
                // Reset on every run, otherwise the count would grow with the number of
                // repetitions.
                fonts = 0;
                for (std::uint32_t p = 1; p <= pages; ++p) {
                    auto walk = walk_forms(doc.value(), p);
                    auto records = load_page_fonts(doc.value(), p, walk.value());
                    FontDecoders decoders = build_decoders(records.value());
                    // Decoders are built per page, so a font used on three pages adds three to
                    // this count.
                    fonts += decoders.size();
                }
            },
            1.0);
        std::printf("%s: %u pages, %zu fonts: %.2f ms per page (fonts gathered and decoders built)\n", file,
                    pages, fonts, page_s / pages * 1e3);
    }
    return 0;
}
