// Times opening a large PDF and listing its pages (media box and rotation),
// with and without an inherited media box, on a generated 1,000-page file.
//
//   bench_open_pages [pages]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "core/extract/document.hpp"

namespace {

// Object numbers follow push order: 1 is the catalog, 2 the page tree, and page i takes 3 + 2i
// with its content stream at 4 + 2i. Page 0 is thus objects 3 and 4, and page 999 is 2001 and
// 2002. Changing the push order breaks the references.
std::string make_pdf(int pages, bool inherited_box) {
    std::vector<std::string> objs;  // objs[i] is object i + 1
    objs.emplace_back("<< /Type /Catalog /Pages 2 0 R >>");
    std::string kids;
    for (int i = 0; i < pages; ++i) kids += std::to_string(3 + 2 * i) + " 0 R ";
    objs.emplace_back("<< /Type /Pages /Count " + std::to_string(pages) + " /Kids [" + kids + "]" +
                      (inherited_box ? " /MediaBox [0 0 612 792]" : "") + " >>");
    for (int i = 0; i < pages; ++i) {
        std::string content = "BT /F1 12 Tf 72 720 Td (Page " + std::to_string(i + 1) + ") Tj ET";
        objs.push_back("<< /Type /Page /Parent 2 0 R /Contents " + std::to_string(4 + 2 * i) +
                       " 0 R" + (inherited_box ? "" : " /MediaBox [0 0 595 842] /Rotate 90") + " >>");
        // The length counts the content alone; the newline before endstream stays outside it.
        objs.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
                       "\nendstream");
    }
    std::string out = "%PDF-1.7\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objs.size(); ++i) {
        // Recorded before the object is appended, so the offset lands on the first digit of its "N
        // 0 obj" header.
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + objs[i] + "\nendobj\n";
    }
    std::size_t xref = out.size();
    // The count includes the free entry for object 0: 1,000 pages make 2,002 objects and 2,003
    // entries.
    out += "xref\n0 " + std::to_string(objs.size() + 1) + "\n0000000000 65535 f \n";
    for (std::size_t off : offsets) {
        char line[32];
        // Cross-reference entries have a fixed width of 20 bytes, which the space before the
        // newline completes.
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
        out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(objs.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    int pages = argc > 1 ? std::atoi(argv[1]) : 1000;
    for (bool inherited_box : {false, true}) {
        std::string path = "/tmp/murvo-bench-open-" + std::to_string(inherited_box) + ".pdf";
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before the timed loop opens it.
        std::ofstream(path, std::ios::binary) << make_pdf(pages, inherited_box);
        double best = 1e9;
        std::size_t listed = 0;
        for (int run = 0; run < 5; ++run) {
            auto t0 = std::chrono::steady_clock::now();
            auto doc = murvo::open_document(path);
            if (!doc.ok()) {
                std::fprintf(stderr, "%s\n", doc.error().message().c_str());
                return 1;
            }
            auto list = murvo::page_list(doc.value());
            auto t1 = std::chrono::steady_clock::now();
            listed = list.size();
            // The fastest run is kept, so a run slowed by other work does not raise the figure.
            best = std::min(best, std::chrono::duration<double>(t1 - t0).count());
        }
        std::printf("open + page list, %zu pages, %s media box: %.1f ms (best of 5)\n", listed,
                    inherited_box ? "inherited" : "own", best * 1000);
        std::remove(path.c_str());
    }
    return 0;
}
