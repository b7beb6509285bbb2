// bench_content: content stream throughput on real text-heavy pages.
//
// For each PDF, every page's content bytes are taken through the reader
// layer, then split and run three ways over the same bytes:
//   split      murvo's lexer alone (operations only, nothing executed);
//   interpret  interpret_page(): lexer, dispatch and the glyph, span,
//              placement and ruling records, with the page's real fonts;
//   qpdf       qpdf's own content parser (QPDFObjectHandle::parseContentStream)
//              with callbacks that do nothing.
// Each is repeated until it has run for about a second; the best pass is
// reported as MB of content per second. The operation counts of the two
// parsers are printed side by side as a sanity check.
//
// Usage: bench_content [--only split|interpret|qpdf] [file.pdf ...]
// (default: a few corpus documents). With --only, just that method runs,
// a fixed number of passes (20, or MURVO_BENCH_PASSES), for profiling and
// CPU-time comparisons on a busy machine.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include "core/content/content.hpp"
#include "core/content/forms.hpp"
#include "core/content/lexer.hpp"
#include "core/extract/document.hpp"
#include "core/extract/reader.hpp"
#include "core/font/font.hpp"

namespace {

using namespace murvo;
using Clock = std::chrono::steady_clock;

struct PageInput {
    std::string content;
    std::vector<FontSummary> fonts;
    std::vector<FormXObject> forms;
    FontDecoders decoders;
};

std::string content_bytes(const pdf::Obj& page) {
    const pdf::Obj contents = page.get("/Contents");
    if (contents.is_stream()) return contents.decoded_partial();
    std::string out;
    for (const pdf::Obj& s : contents.items()) {
        if (!out.empty()) out.push_back('\n');
        out += s.decoded_partial();
    }
    return out;
}

class CountingCallbacks : public QPDFObjectHandle::ParserCallbacks {
  public:
    std::size_t operators = 0;
    void handleObject(QPDFObjectHandle obj) override {
        if (obj.isOperator()) ++operators;
    }
    void handleEOF() override {}
};

class IdleCallbacks : public QPDFObjectHandle::ParserCallbacks {
  public:
    void handleObject(QPDFObjectHandle) override {}
    void handleEOF() override {}
};

// Best seconds per pass of `pass`, repeated for about `budget` seconds.
template <class F>
double best_pass(F&& pass, double budget = 1.0) {
    double best = 1e300, total = 0;
    for (int reps = 0; reps < 3 || total < budget; ++reps) {
        const auto t0 = Clock::now();
        pass();
        const double s = std::chrono::duration<double>(Clock::now() - t0).count();
        best = std::min(best, s);
        total += s;
        if (reps > 1000) break;
    }
    return best;
}

std::string default_corpus() {
    if (const char* env = std::getenv("MURVO_CORPUS")) return env;
    const std::filesystem::path p = std::filesystem::path(MURVO_SOURCE_DIR) / ".." / "shared" / "corpus";
    return std::filesystem::exists(p) ? p.string() : "/work/shared/corpus";
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> files;
    std::string only;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--only" && i + 1 < argc) {
            only = argv[++i];
            continue;
        }
        files.push_back(arg);
    }
    if (files.empty()) {
        const std::string c = default_corpus();
        files = {c + "/generated/libreoffice/long100.pdf", c + "/real/naturalpdf_arabic.pdf",
                 c + "/generated/xelatex/plain.pdf", c + "/generated/chromium/twocol.pdf"};
    }

    std::printf("%-28s %5s %9s %8s %9s %9s %9s %9s %9s %7s\n", "file", "pages", "bytes", "glyphs",
                "ops", "ops(qpdf)", "split", "interpret", "qpdf", "speedup");
    std::printf("%-28s %5s %9s %8s %9s %9s %9s %9s %9s %7s\n", "", "", "", "", "", "", "MB/s", "MB/s",
                "MB/s", "");
    double all_bytes = 0, all_interpret = 0, all_qpdf = 0, all_split = 0;
    for (const std::string& path : files) {
        auto doc = open_document(path);
        if (!doc.ok()) {
            std::printf("%s: %s\n", path.c_str(), doc.error().message().c_str());
            continue;
        }
        std::vector<PageInput> pages;
        std::size_t bytes = 0;
        for (const PageEntry& entry : page_list(doc.value())) {
            PageInput in;
            in.content = content_bytes(entry.object);
            auto walk = walk_forms(doc.value(), entry.number);
            if (walk.ok()) {
                in.forms = form_table(walk.value());
                auto records = load_page_fonts(doc.value(), entry.number, walk.value());
                if (records.ok()) {
                    in.fonts = summaries(records.value());
                    in.decoders = build_decoders(records.value());
                }
            }
            bytes += in.content.size();
            pages.push_back(std::move(in));
        }

        // qpdf's parser over the same bytes, as unfiltered streams of a scratch document.
        QPDF scratch;
        scratch.emptyPDF();
        std::vector<QPDFObjectHandle> streams;
        for (const PageInput& p : pages) streams.push_back(QPDFObjectHandle::newStream(&scratch, p.content));

        std::size_t glyphs = 0, ops = 0, qpdf_ops = 0;
        for (const PageInput& p : pages) glyphs += interpret_page(p.content, p.fonts, p.forms, p.decoders).glyphs.size();
        content::LexBuffers buffers;
        for (const PageInput& p : pages) {
            content::Lexer lex(p.content, buffers);
            content::Operation op;
            while (lex.next(op) == content::Lexer::Step::operation) ++ops;
        }
        for (QPDFObjectHandle& s : streams) {
            CountingCallbacks cb;
            try {
                QPDFObjectHandle::parseContentStream(s, &cb);
            } catch (const std::exception&) {
            }
            qpdf_ops += cb.operators;
        }

        std::size_t sink = 0;
        auto split_pass = [&] {
            for (const PageInput& p : pages) {
                content::Lexer lex(p.content, buffers);
                content::Operation op;
                while (lex.next(op) == content::Lexer::Step::operation) sink += op.operand_count;
            }
        };
        auto interpret_pass = [&] {
            for (const PageInput& p : pages)
                sink += interpret_page(p.content, p.fonts, p.forms, p.decoders).glyphs.size();
        };
        auto qpdf_pass = [&] {
            IdleCallbacks cb;
            for (QPDFObjectHandle& s : streams) {
                try {
                    QPDFObjectHandle::parseContentStream(s, &cb);
                } catch (const std::exception&) {
                }
            }
        };
        if (!only.empty()) {
            const char* env = std::getenv("MURVO_BENCH_PASSES");
            const int passes = env ? std::atoi(env) : 20;
            for (int i = 0; i < passes; ++i) {
                if (only == "split") split_pass();
                else if (only == "interpret") interpret_pass();
                else if (only == "qpdf") qpdf_pass();
            }
            std::printf("%s: %zu\n", only.c_str(), sink);
            continue;
        }
        const double t_split = best_pass(split_pass);
        const double t_interpret = best_pass(interpret_pass);
        const double t_qpdf = best_pass(qpdf_pass);
        if (sink == 42) std::printf(" ");

        const double mb = double(bytes) / 1e6;
        std::printf("%-28s %5zu %9zu %8zu %9zu %9zu %9.1f %9.1f %9.1f %6.1fx\n",
                    std::filesystem::path(path).filename().string().substr(0, 28).c_str(), pages.size(),
                    bytes, glyphs, ops, qpdf_ops, mb / t_split, mb / t_interpret, mb / t_qpdf,
                    t_qpdf / t_interpret);
        all_bytes += mb;
        all_split += t_split;
        all_interpret += t_interpret;
        all_qpdf += t_qpdf;
    }
    if (all_bytes > 0)
        std::printf("%-28s %5s %9s %8s %9s %9s %9.1f %9.1f %9.1f %6.1fx\n", "all", "", "", "", "", "",
                    all_bytes / all_split, all_bytes / all_interpret, all_bytes / all_qpdf,
                    all_qpdf / all_interpret);
    return 0;
}
