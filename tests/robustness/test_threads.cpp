// Extractions running on many threads at once must not disturb each other:
// the engine keeps no shared state but the glyph-name table (built once,
// read-only afterwards), the CFF standard strings and what ICU and the PDF
// reader hold. Also built with ThreadSanitizer (make tsan).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/driver/driver.hpp"
#include "core/driver/pool.hpp"
#include "core/font/encoding.hpp"
#include "core/html/html.hpp"
#include "core/json/json.hpp"
#include "tests/support/pdf_writer.hpp"

namespace murvo {
namespace {

namespace fs = std::filesystem;

constexpr int thread_count = 8;

std::vector<std::string> corpus_files() {
    std::vector<std::string> files;
    const std::string dir = test::corpus_dir();
    if (dir.empty()) return files;
    for (const char* sub : {"generated", "real"}) {
        std::error_code ec;
        for (const auto& e : fs::recursive_directory_iterator(fs::path(dir) / sub, ec))
            if (e.is_regular_file() && e.path().extension() == ".pdf") files.push_back(e.path().string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// The JSON of a file's extraction, or the error's message.
std::string outcome(const std::string& path) {
    auto pages = extract_document(path);
    if (!pages.ok()) return "error: " + pages.error().message();
    return render_json(pages.value()) + render_html(pages.value(), HtmlOptions{});
}

TEST(Threads, CorpusExtractedOnEightThreadsMatchesASequentialRun) {
    const std::vector<std::string> files = corpus_files();
    if (files.empty()) GTEST_SKIP() << "the shared PDF corpus is not present";
    std::vector<std::string> expected;
    for (const std::string& f : files) expected.push_back(outcome(f));

    // Every thread walks the whole list from its own starting point, so
    // different files are in flight at the same moment, twice over.
    const int rounds = 2;
    std::vector<std::vector<std::string>> got(thread_count, std::vector<std::string>(files.size()));
    std::vector<int> mismatches(thread_count, 0);
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < thread_count; ++t) {
        threads.emplace_back([&, t] {
            ready.fetch_add(1);
            while (ready.load() < thread_count) std::this_thread::yield();
            for (int r = 0; r < rounds; ++r) {
                for (std::size_t k = 0; k < files.size(); ++k) {
                    const std::size_t i = (k + std::size_t(t) * files.size() / thread_count) % files.size();
                    std::string json = outcome(files[i]);
                    if (json != expected[i]) {
                        ++mismatches[t];
                        got[t][i] = std::move(json);
                    }
                }
            }
        });
    }
    for (auto& th : threads) th.join();
    for (int t = 0; t < thread_count; ++t) {
        EXPECT_EQ(mismatches[t], 0) << "thread " << t;
        for (std::size_t i = 0; i < files.size(); ++i)
            EXPECT_TRUE(got[t][i].empty()) << files[i] << " differs on thread " << t;
    }
}

TEST(Threads, GlyphNameTableFirstUsedFromManyThreadsAtOnce) {
    // The table is built on first use; every thread asks at the same moment
    // (this test runs in a fresh process under ctest, so its first call is
    // the first use) and must get the same answers.
    const std::vector<std::string> names = {"alef", "afii57415", "lam_alef", "uni0627", "u1EE00",
                                            "meemisolated", "Adieresis", "f_i", ".notdef"};
    std::vector<std::vector<std::u32string>> answers(thread_count);
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < thread_count; ++t) {
        threads.emplace_back([&, t] {
            ready.fetch_add(1);
            while (ready.load() < thread_count) std::this_thread::yield();
            for (const std::string& n : names) answers[t].push_back(glyph_text(n).value_or(U"?"));
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(answers[0][1], U"\u0627");
    for (int t = 1; t < thread_count; ++t) EXPECT_EQ(answers[t], answers[0]) << "thread " << t;
}

TEST(Threads, HostileFilesOnManyThreads) {
    // Broken files take the reader's error paths (exceptions inside qpdf);
    // those too must not interfere across threads.
    const std::string dir = test::corpus_dir();
    if (dir.empty()) GTEST_SKIP() << "the shared PDF corpus is not present";
    std::vector<std::string> files;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(fs::path(dir) / "broken", ec))
        if (e.is_regular_file() && e.path().extension() == ".pdf") files.push_back(e.path().string());
    std::sort(files.begin(), files.end());
    std::vector<std::string> expected;
    for (const std::string& f : files) expected.push_back(outcome(f));
    std::vector<int> mismatches(thread_count, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < thread_count; ++t) {
        threads.emplace_back([&, t] {
            for (std::size_t k = 0; k < files.size(); ++k) {
                const std::size_t i = (k + std::size_t(t) * files.size() / thread_count) % files.size();
                if (outcome(files[i]) != expected[i]) ++mismatches[t];
            }
        });
    }
    for (auto& th : threads) th.join();
    for (int t = 0; t < thread_count; ++t) EXPECT_EQ(mismatches[t], 0) << "thread " << t;
}

// A tagged document of `count` pages whose structure tree reads each page's
// two lines bottom first, and whose every fifth page draws a third line in
// a font of its own (so pages differ in fonts and in what the cache holds).
std::string tagged_document(int count) {
    test::PdfWriter w;
    const int font = w.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    const int other = w.add("<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /Encoding /WinAnsiEncoding >>");
    std::vector<int> elements;
    std::string kids;
    for (int p = 1; p <= count; ++p) {
        std::string text = "/P <</MCID 0>> BDC BT /F1 12 Tf 72 700 Td (Top" + std::to_string(p) +
                           ") Tj ET EMC /P <</MCID 1>> BDC BT /F1 12 Tf 72 600 Td (Bottom" +
                           std::to_string(p) + ") Tj ET EMC";
        std::string fonts = "/F1 " + std::to_string(font) + " 0 R";
        if (p % 5 == 0) {
            text += " BT /F2 9 Tf 72 100 Td (n) Tj ET";
            fonts += " /F2 " + std::to_string(other) + " 0 R";
        }
        const int content = w.add_stream("<< >>", text);
        const int page = w.add_page("/MediaBox [0 0 612 792] /Resources << /Font << " + fonts +
                                    " >> >> /Contents " + std::to_string(content) + " 0 R");
        for (int mcid : {1, 0}) {
            const int e = w.add("<< /Type /StructElem /S /P /Pg " + std::to_string(page) + " 0 R /K " +
                                std::to_string(mcid) + " >>");
            kids += std::to_string(e) + " 0 R ";
        }
    }
    const int root = w.add("<< /Type /StructTreeRoot /K [" + kids + "] >>");
    w.catalog_entries("/StructTreeRoot " + std::to_string(root) + " 0 R");
    return w.finish();
}

std::string rendered(const Result<std::vector<Page>>& pages) {
    if (!pages.ok()) return "error: " + pages.error().message();
    return render_json(pages.value()) + render_html(pages.value(), HtmlOptions{});
}

TEST(Threads, PagesOnManyThreadsGiveTheSequentialResult) {
    const std::string pdf = tagged_document(40);
    ExtractOptions one;
    auto sequential = extract_document_bytes(pdf, one);
    ASSERT_TRUE(sequential.ok());
    ASSERT_EQ(sequential.value().size(), 40u);
    for (const Page& page : sequential.value()) {
        // The tree's order, not the drawing order: the tree was read.
        ASSERT_TRUE(page.tagged) << page.number;
        ASSERT_GE(page.lines.size(), 2u);
        EXPECT_EQ(page.lines[0].text, "Bottom" + std::to_string(page.number));
    }
    const std::string want = rendered(sequential);
    struct Case {
        unsigned threads;
        std::vector<std::uint32_t> pages;
    };
    const std::vector<Case> cases = {
        {0, {}}, {2, {}}, {3, {}}, {64, {}}, {2, {5, 6, 7, 40}}, {0, {1}}, {2, {39, 40}},
    };
    for (const Case& c : cases) {
        ExtractOptions options;
        options.threads = c.threads;
        options.pages = c.pages;
        ExtractOptions alone = one;
        alone.pages = c.pages;
        const std::string expected = c.pages.empty() ? want : rendered(extract_document_bytes(pdf, alone));
        // Repeated: a race shows only now and then.
        for (int round = 0; round < 5; ++round)
            EXPECT_EQ(rendered(extract_document_bytes(pdf, options)), expected)
                << "threads " << c.threads << ", " << c.pages.size() << " page(s) asked, round " << round;
    }
}

TEST(Threads, CorpusDocumentsOnAllCoresMatchOneThread) {
    const std::string dir = test::corpus_dir();
    if (dir.empty()) GTEST_SKIP() << "the shared PDF corpus is not present";
    std::vector<std::string> files = corpus_files();
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(fs::path(dir) / "throughput", ec))
        if (e.path().extension() == ".pdf") files.push_back(e.path().string());
    for (const auto& e : fs::directory_iterator(fs::path(dir) / "broken", ec))
        if (e.path().extension() == ".pdf") files.push_back(e.path().string());
    ExtractOptions one, all;
    all.threads = 0;
    for (const std::string& f : files)
        EXPECT_EQ(rendered(extract_document(f, all)), rendered(extract_document(f, one))) << f;
}

TEST(Threads, ManyCallersShareOnePoolOfHelpers) {
    // Eight callers each ask for every core: the bodies run on the callers'
    // own threads and on at most available_cores() - 1 helpers in all.
    std::mutex mutex;
    std::set<std::thread::id> seen;
    std::vector<std::vector<int>> ran(thread_count, std::vector<int>(200, 0));
    std::vector<std::thread> callers;
    for (int t = 0; t < thread_count; ++t) {
        callers.emplace_back([&, t] {
            run_parallel(200, 0, [&](std::size_t i) {
                ++ran[t][i];
                std::lock_guard lock(mutex);
                seen.insert(std::this_thread::get_id());
            });
        });
    }
    for (auto& th : callers) th.join();
    for (int t = 0; t < thread_count; ++t)
        EXPECT_EQ(std::count(ran[t].begin(), ran[t].end(), 1), 200) << "caller " << t;
    EXPECT_LE(seen.size(), std::size_t(thread_count) + available_cores() - 1);
}

TEST(Threads, OneThreadRunsOnTheCaller) {
    std::vector<std::size_t> order;
    const auto caller = std::this_thread::get_id();
    bool elsewhere = false;
    run_parallel(50, 1, [&](std::size_t i) {
        order.push_back(i);
        elsewhere |= std::this_thread::get_id() != caller;
    });
    EXPECT_FALSE(elsewhere);
    ASSERT_EQ(order.size(), 50u);
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
}

TEST(Threads, ExtractionsOnEightThreadsEachUsingThePool) {
    // Callers that run documents on their own threads and let each use
    // every core: the pool's helpers serve all of them at once.
    const std::string pdf = tagged_document(12);
    const std::string want = rendered(extract_document_bytes(pdf, ExtractOptions{}));
    std::vector<int> mismatches(thread_count, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < thread_count; ++t) {
        threads.emplace_back([&, t] {
            ExtractOptions options;
            options.threads = 0;
            for (int r = 0; r < 6; ++r)
                if (rendered(extract_document_bytes(pdf, options)) != want) ++mismatches[t];
        });
    }
    for (auto& th : threads) th.join();
    for (int t = 0; t < thread_count; ++t) EXPECT_EQ(mismatches[t], 0) << "thread " << t;
}

}  // namespace
}  // namespace murvo
