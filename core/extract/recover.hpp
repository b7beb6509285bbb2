// core/extract/recover.hpp: reaching the pages of a damaged file.
//
// Used by the reader layer only (reader.cpp). Three kinds of damage that
// the reader gives up on still leave pages to read:
//  - a page tree with a loop: the tree is walked with a visited set and
//    the pages found on the way are kept;
//  - a missing or broken /Root: the page tree is found among the objects
//    (a catalog's /Pages, else a /Type /Pages node without a parent), or,
//    failing that, every /Type /Page object is taken in object-number order;
//  - no trailer, or cross-reference data with numbers out of range: the
//    file is handed to the reader again with its cross-reference data
//    made unusable, so that the reader rebuilds it from the objects, and
//    a trailer of last resort appended (which the reader takes only when
//    it finds no other).
// A file in which none of this finds a page keeps the reader's failure.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <qpdf/QPDFObjectHandle.hh>

class QPDF;

namespace murvo::pdf::recover {

// The document's pages in order: the reader's page list, or when the
// reader cannot list them (a loop, no catalog), the pages reached as said
// above. Throws what the reader threw when no page can be reached.
std::vector<QPDFObjectHandle> page_map(QPDF& qpdf);

// The bytes to give the reader for a second reading, when `failure` (the
// text of what the reader threw while parsing `bytes`) is one a rebuilt
// cross-reference table can help: no trailer found, or a number out of
// range. Absent otherwise. The copy keeps every byte offset.
std::optional<std::string> rebuilt_bytes(const std::string& bytes, std::string_view failure);

// A reader failure text in plain words: without the reader's function
// names and type conversions.
std::string plain_words(const std::string& failure);

}  // namespace murvo::pdf::recover
