// tests/support/pdf_writer.hpp: builds small PDFs for engine tests.
//
//   PdfWriter w;
//   int font = w.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
//   int content = w.add_stream("<< >>", "BT /F1 12 Tf 100 700 Td (Hi) Tj ET");
//   w.add_page("/Resources << /Font << /F1 5 0 R >> >> /Contents 6 0 R");
//   std::string pdf = w.finish();
//
// Object numbers are handed out in order starting at 1; reserve() gives a
// number to fill later with set(). add_page() objects hang under one /Pages
// node (object 2 when pages are used); the catalog is object 1.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace murvo::test {

class PdfWriter {
  public:
    PdfWriter();
    int reserve();
    void set(int num, const std::string& body);
    int add(const std::string& body);
    // A stream object; /Length is added to `dict` (which must be "<< ... >>").
    int add_stream(const std::string& dict, const std::string& data);
    // A page under the shared /Pages node; `entries` are extra page dictionary entries.
    int add_page(const std::string& entries);
    // Extra entries for the catalog (e.g. "/StructTreeRoot 9 0 R").
    void catalog_entries(const std::string& entries) { catalog_extra_ = entries; }
    // Extra entries for the /Pages node (e.g. "/MediaBox [0 0 612 792]").
    void pages_entries(const std::string& entries) { pages_extra_ = entries; }
    // The whole body of object 2, the top of the page tree, in place of the
    // one made from add_page()'s pages (for trees built object by object).
    void page_tree(const std::string& body) { page_tree_ = body; }
    std::string finish();

  private:
    std::map<int, std::string> objects_;
    std::vector<int> pages_;
    std::string catalog_extra_, pages_extra_, page_tree_;
    int next_ = 3;
};

// Writes bytes to a fresh temporary file and returns its path.
std::string temp_file(const std::string& bytes, const std::string& suffix = ".pdf");

// zlib-compresses data (for FlateDecode test streams).
std::string deflate(const std::string& data);

// The shared corpus directory, or "" when it is not present.
std::string corpus_dir();

}  // namespace murvo::test
