// Line building throughput: a synthetic Arabic page of 5,000 glyphs (words
// in contextual forms decoded through a /ToUnicode map, a zero-width fatha
// on every letter, every fourth word under /ActualText, a zero-width
// alef-hamza drawn over its alef now and then) through prepare, attach,
// group and build; the same page with a font that gives every glyph its
// ink extent; and one line of 60,000 glyphs.
//
//   bench_lines [page|ink|long]   (one part alone, e.g. under a profiler)
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "core/arabic/lines.hpp"
#include "core/font/cmap.hpp"
#include "core/font/font.hpp"

using namespace murvo;

namespace {

using Clock = std::chrono::steady_clock;

template <class F>
double time_per_run(F&& body, double budget = 1.0) {
    body();  // warm up
    std::size_t runs = 0;
    const auto start = Clock::now();
    double elapsed = 0;
    do {
        body();
        ++runs;
        elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    } while (elapsed < budget);
    return elapsed / double(runs);
}

volatile std::size_t sink;

// Codes 1..: contextual forms; 0x60: fatha; 0x61: alef-hamza; 0x62: alef.
const char32_t forms[] = {0xFEB3, 0xFEE0, 0xFE8E, 0xFEE1, 0xFECB, 0xFEF4, 0xFEDC, 0xFEE2,
                          0xFE91, 0xFE92, 0xFE90, 0xFEA3, 0xFEA4, 0xFEEE, 0xFEAA};
constexpr std::uint32_t fatha_code = 0x60, hamza_code = 0x61, alef_code = 0x62;

// With `ink`, the font's program gives every glyph an ink extent (the
// fatha's to the right of its origin, over its letter).
FontDecoders make_fonts(bool ink = false) {
    std::string cmap = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                       "1 begincodespacerange <0000> <FFFF> endcodespacerange\n";
    char buf[64];
    cmap += std::to_string(std::size(forms) + 3) + " beginbfchar\n";
    for (std::size_t i = 0; i < std::size(forms); ++i) {
        std::snprintf(buf, sizeof buf, "<%04zX> <%04X>\n", i + 1, unsigned(forms[i]));
        cmap += buf;
    }
    cmap += "<0060> <064E>\n<0061> <0623>\n<0062> <0627>\nendbfchar\nendcmap\n";
    FontRecord record;
    record.summary = {"F1", "Type0"};
    record.is_type0 = true;
    record.to_unicode = cmap;
    FontDecoder d = build_decoder(record);
    if (ink) {
        d.ink.units_per_em = 1000;
        d.ink.extents.assign(alef_code + 1, InkExtent{50, 450});
        d.ink.extents[fatha_code] = InkExtent{-150, 100};
    }
    FontDecoders fonts;
    fonts.insert(std::move(d));
    return fonts;
}

// Lines of words painted left to right (visual order), right-to-left text.
PageContent make_page(int lines, int glyphs_per_line) {
    PageContent content;
    content.font_keys = {"F1"};
    int word = 0;
    for (int l = 0; l < lines; ++l) {
        const double y = 800 - 14.0 * l;
        double x = 40;
        int on_line = 0;
        while (on_line < glyphs_per_line) {
            const std::uint64_t first = content.glyphs.size();
            const int letters = 3 + word % 4;
            for (int k = 0; k < letters && on_line < glyphs_per_line; ++k) {
                Glyph g;
                g.font = 0;
                g.size = 10;
                g.y = y;
                g.x = x;
                g.advance = 5;
                const bool hamza = (word + k) % 13 == 0;
                g.code = hamza ? alef_code : std::uint32_t(1 + (word * 7 + k) % std::size(forms));
                if (hamza) {
                    Glyph h = g;  // painted first, over the alef
                    h.code = hamza_code;
                    h.advance = 0;
                    h.x = x + 1;
                    content.glyphs.push_back(h);
                    ++on_line;
                }
                content.glyphs.push_back(g);
                Glyph m = g;
                m.code = fatha_code;
                m.advance = 0;
                m.x = x + 2;
                content.glyphs.push_back(m);
                on_line += 2;
                x += 5;
            }
            if (word % 4 == 0)
                content.actual_text_spans.push_back(
                    {U"\u0643\u0644\u0645\u0629", first, content.glyphs.size()});
            x += 3;
            ++word;
        }
    }
    return content;
}

std::size_t run_page(const PageContent& content, const FontDecoders& fonts) {
    LayoutPage page = prepare_glyphs(content, fonts);
    attach_zero_width_glyphs(page);
    auto lines = build_lines(page, group_into_lines(page.glyphs));
    std::size_t chars = 0;
    for (const Line& line : lines) chars += line.text.size();
    sink = chars;
    return lines.size();
}

}  // namespace

int main(int argc, char** argv) {
    const std::string only = argc > 1 ? argv[1] : "";
    const FontDecoders fonts = make_fonts();

    const PageContent page = make_page(100, 50);
    if (only == "page") {
        double t = time_per_run([&] { run_page(page, fonts); }, 3.0);
        std::printf("%.3f ms/page\n", t * 1e3);
        return 0;
    }
    const FontDecoders ink_fonts = make_fonts(true);
    if (only == "ink") {
        double t = time_per_run([&] { run_page(page, ink_fonts); }, 3.0);
        std::printf("%.3f ms/page\n", t * 1e3);
        return 0;
    }
    const PageContent long_line = make_page(1, 60000);
    if (only == "long") {
        double t = time_per_run([&] { run_page(long_line, fonts); }, 3.0);
        std::printf("%.2f ms/line\n", t * 1e3);
        return 0;
    }

    const std::size_t lines = run_page(page, fonts);
    double t = time_per_run([&] { run_page(page, fonts); });
    std::printf("page of %zu glyphs, %zu lines: %.3f ms/page, %.0f lines/s, %.2f Mglyphs/s\n",
                page.glyphs.size(), lines, t * 1e3, double(lines) / t,
                double(page.glyphs.size()) / t / 1e6);

    // The stages alone, on the same page.
    LayoutPage prepared = prepare_glyphs(page, fonts);
    double t_prep = time_per_run([&] { sink = prepare_glyphs(page, fonts).texts.size(); });
    attach_zero_width_glyphs(prepared);
    double t_attach = time_per_run([&] {
        LayoutPage copy = prepared;
        attach_zero_width_glyphs(copy);
        sink = copy.glyphs.size();
    });
    auto groups = group_into_lines(prepared.glyphs);
    double t_group = time_per_run([&] { sink = group_into_lines(prepared.glyphs).size(); });
    double t_build = time_per_run([&] { sink = build_lines(prepared, groups).size(); });
    std::printf("  prepare %.3f ms, attach %.3f ms (with a page copy), group %.3f ms, build %.3f ms\n",
                t_prep * 1e3, t_attach * 1e3, t_group * 1e3, t_build * 1e3);

    // With ink extents: every glyph's ink read, the marks placed by it.
    double t_ink = time_per_run([&] { run_page(page, ink_fonts); });
    LayoutPage inked = prepare_glyphs(page, ink_fonts);
    double t_ink_prep = time_per_run([&] { sink = prepare_glyphs(page, ink_fonts).texts.size(); });
    attach_zero_width_glyphs(inked);
    double t_ink_attach = time_per_run([&] {
        LayoutPage copy = inked;
        attach_zero_width_glyphs(copy);
        sink = copy.glyphs.size();
    });
    std::printf("with ink extents: %.3f ms/page (prepare %.3f ms, attach %.3f ms with a page copy)\n",
                t_ink * 1e3, t_ink_prep * 1e3, t_ink_attach * 1e3);

    double t_long = time_per_run([&] { run_page(long_line, fonts); });
    std::printf("one line of %zu glyphs: %.2f ms\n", long_line.glyphs.size(), t_long * 1e3);
    return 0;
}
