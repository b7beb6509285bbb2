/*
 * Collects PDF object bodies as text keyed by object number, then serialises them in one pass,
 * recording each byte offset for the cross-reference table. Bodies are written verbatim, so
 * malformed objects reach the reader under test unchanged. Free helpers write bytes to disk,
 * compress stream data and locate the corpus.
 */
#include "tests/support/pdf_writer.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include <unistd.h>
#include <zlib.h>

namespace murvo::test {

PdfWriter::PdfWriter() = default;

int PdfWriter::reserve() { return next_++; }

void PdfWriter::set(int num, const std::string& body) { objects_[num] = body; }

int PdfWriter::add(const std::string& body) {
    int n = reserve();
    set(n, body);
    return n;
}

int PdfWriter::add_stream(const std::string& dict, const std::string& data) {
    std::string d = dict;
    // The last ">>" closes the outer dictionary, so nested ones stay intact: "<< >>" with 5 data
    // bytes becomes "<<  /Length 5 >>".
    auto close = d.rfind(">>");
    d.insert(close, " /Length " + std::to_string(data.size()) + " ");
    return add(d + "\nstream\n" + data + "\nendstream");
}

int PdfWriter::add_page(const std::string& entries) {
    int n = add("<< /Type /Page /Parent 2 0 R " + entries + " >>");
    pages_.push_back(n);
    return n;
}

std::string PdfWriter::finish() {
    std::string kids;
    for (int p : pages_) kids += std::to_string(p) + " 0 R ";
    // Objects 1 and 2 are rebuilt on each call, replacing anything set() stored under those
    // numbers.
    objects_[1] = "<< /Type /Catalog /Pages 2 0 R " + catalog_extra_ + " >>";
    objects_[2] = !page_tree_.empty() ? page_tree_
                                      : "<< /Type /Pages /Kids [" + kids + "] /Count " +
                                            std::to_string(pages_.size()) + " " + pages_extra_ + " >>";
    std::string out = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
    int max = next_ - 1;
    // Sized by the numbers handed out, so set() must be given only numbers from reserve(). Zero
    // marks a number without a body, since the header already occupies offset 0.
    std::vector<std::size_t> offsets(std::size_t(max) + 1, 0);
    for (auto& [num, body] : objects_) {
        offsets[std::size_t(num)] = out.size();
        out += std::to_string(num) + " 0 obj\n" + body + "\nendobj\n";
    }
    std::size_t xref = out.size();
    out += "xref\n0 " + std::to_string(max + 1) + "\n0000000000 65535 f \n";
    for (int i = 1; i <= max; ++i) {
        // Each entry is exactly 20 bytes, as the format demands; reserved but unset numbers are
        // listed as free.
        char line[32];
        if (offsets[std::size_t(i)])
            std::snprintf(line, sizeof line, "%010zu 00000 n \n", offsets[std::size_t(i)]);
        else
            std::snprintf(line, sizeof line, "0000000000 65535 f \n");
        out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(max + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return out;
}

std::string temp_file(const std::string& bytes, const std::string& suffix) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "murvo-test-XXXXXX").string() + suffix;
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    // mkstemps fills in the X's in place, hence the writable, terminated copy; the suffix length
    // tells it where they end.
    int fd = mkstemps(name.data(), int(suffix.size()));
    if (fd < 0) throw std::runtime_error("mkstemps failed");
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) break;
        done += std::size_t(n);
    }
    close(fd);
    return name.data();
}

std::string deflate(const std::string& data) {
    uLongf len = compressBound(uLong(data.size()));
    std::string out(len, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &len,
              reinterpret_cast<const Bytef*>(data.data()), uLong(data.size()), 6);
    // compressBound gave the worst case; compress2 has since stored the real length in len.
    out.resize(len);
    return out;
}

std::string corpus_dir() {
    namespace fs = std::filesystem;
    std::vector<fs::path> candidates;
    if (const char* env = std::getenv("MURVO_CORPUS")) candidates.emplace_back(env);
#ifdef MURVO_SOURCE_DIR
    candidates.push_back(fs::path(MURVO_SOURCE_DIR) / ".." / "shared" / "corpus");
#endif
    candidates.emplace_back("/work/shared/corpus");
    for (const auto& c : candidates) {
        // The error_code overload makes an unreadable candidate count as absent instead of
        // throwing.
        std::error_code ec;
        if (fs::is_directory(c / "generated", ec)) return fs::canonical(c, ec).string();
    }
    return {};
}

}  // namespace murvo::test
