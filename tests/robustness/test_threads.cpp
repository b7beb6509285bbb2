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
#include <string>
#include <thread>
#include <vector>

#include "core/driver/driver.hpp"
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

}  // namespace
}  // namespace murvo
