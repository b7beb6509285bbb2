// Layout benchmarks: the XY cut on synthetic pages (a typical two-column
// page and a page of a million glyphs), per-page structure groups on a large
// tree, the assessment, and on real files the block assembly stage alone
// (lines, regions, tables, blocks) beside whole-document extraction.
//
// Times are processor time per run.
//
//   bench_layout [corpus-dir]
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "core/blocks/blocks.hpp"
#include "core/content/content.hpp"
#include "core/content/forms.hpp"
#include "core/detect/detect.hpp"
#include "core/extract/document.hpp"
#include "core/driver/driver.hpp"
#include "core/font/font.hpp"
#include "core/layout/layout.hpp"
#include "core/structure/structure.hpp"

using namespace murvo;

namespace {

// Seconds of processor time used by this process: the figures stay
// meaningful on a machine shared with other work.
double cpu_seconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// Runs `body` repeatedly for about `budget` CPU seconds; seconds per run.
template <class F>
double time_per_run(F&& body, double budget = 0.5) {
    body();  // warm up
    std::size_t runs = 0;
    const double start = cpu_seconds();
    double elapsed = 0;
    do {
        body();
        ++runs;
        elapsed = cpu_seconds() - start;
    } while (elapsed < budget);
    return elapsed / double(runs);
}

volatile std::size_t sink;

// `lines` lines of `per_line` glyphs in two 250 pt columns with a break
// after every eighth line.
std::vector<LayoutBox> two_column_page(int lines, int per_line) {
    std::vector<LayoutBox> boxes;
    boxes.reserve(std::size_t(lines) * std::size_t(per_line));
    for (int l = 0; l < lines; ++l) {
        const double y = 800 - 12.0 * l - 10.0 * (l / 8);
        const double pitch = 250.0 / (per_line / 2);
        for (int g = 0; g < per_line; ++g) {
            const double x = (g < per_line / 2 ? 40 : 310) + (g % (per_line / 2)) * pitch;
            boxes.push_back({x, x + 0.9 * pitch, y - 2.5, y + 7.5, 10});
        }
    }
    return boxes;
}

void bench_cut() {
    const auto typical = two_column_page(50, 60);  // 3000 glyphs
    double t = time_per_run([&] { sink = xy_cut(typical, true).size(); });
    std::printf("xy_cut, 2-column page, %zu boxes: %.3f ms\n", typical.size(), t * 1e3);
    const auto huge = two_column_page(1000, 1000);
    t = time_per_run([&] { sink = xy_cut(huge, true).size(); }, 2.0);
    std::printf("xy_cut, %zu boxes: %.1f ms\n", huge.size(), t * 1e3);
}

void bench_structure() {
    std::vector<StructElement> elements;
    std::vector<McidSpan> spans;
    for (std::uint32_t m = 0; m < 100000; ++m) {
        elements.push_back({m % 10 ? "Span" : "P", {m}, std::nullopt});
        spans.push_back({10ull * m, 10ull * m + 10, m});
    }
    double t = time_per_run(
        [&] { sink = structure_groups_for_page(elements, 1, spans, 1000000)->size(); });
    std::printf("structure groups, 100000 elements and spans: %.2f ms\n", t * 1e3);
}

void bench_assess() {
    PageContent content;
    content.glyphs.resize(3000);
    std::vector<Line> lines(60);
    for (auto& l : lines) l.text = std::string(50, 'a') + "\xD8\xA8 1,234";
    double t = time_per_run([&] { sink = assess_page(1, content, FontDecoders(), lines).chars; });
    std::printf("assess_page, 60 lines: %.1f us\n", t * 1e6);
}

// The block assembly stage alone on every page of a real file.
void bench_file(const std::string& path) {
    auto doc = open_document(path);
    if (!doc.ok()) return;
    const auto entries = page_list(doc.value());
    double assemble = 0;
    std::size_t glyphs = 0;
    for (const PageEntry& e : entries) {
        auto walk = walk_forms(doc.value(), e.number);
        if (!walk.ok()) return;
        auto records = load_page_fonts(doc.value(), e.number, walk.value());
        auto bytes = page_content(doc.value(), e.number);
        if (!records.ok() || !bytes.ok()) return;
        const FontDecoders decoders = build_decoders(records.value());
        const PageContent content = interpret_page(bytes.value(), summaries(records.value()),
                                                   form_table(walk.value()), decoders);
        glyphs += content.glyphs.size();
        assemble += time_per_run(
            [&] { sink = assemble_page(content, decoders, e.media_box, {}, std::nullopt).blocks.size(); },
            0.05);
    }
    const double whole = time_per_run([&] {
        auto pages = extract_document(path);
        sink = pages.ok() ? pages.value().size() : 0;
    });
    const double n = double(entries.size());
    std::printf("%-40s %3zu pages, %5.0f glyphs/page: assemble %.3f ms/page, extract %.3f ms/page\n",
                std::filesystem::path(path).lexically_relative(std::filesystem::path(path).parent_path().parent_path()).c_str(),
                entries.size(), double(glyphs) / n, assemble / n * 1e3, whole / n * 1e3);
}

}  // namespace

int main(int argc, char** argv) {
    bench_cut();
    bench_structure();
    bench_assess();
    std::string corpus = argc > 1 ? argv[1] : MURVO_SOURCE_DIR "/../shared/corpus";
    const char* files[] = {"libreoffice/plain.pdf", "libreoffice/twocol.pdf", "xelatex/twocol.pdf",
                           "chromium/twocol.pdf",   "pango/plain.pdf",        "libreoffice/long100.pdf"};
    for (const char* f : files) {
        const std::string path = corpus + "/generated/" + f;
        if (std::filesystem::exists(path)) bench_file(path);
    }
    return 0;
}
