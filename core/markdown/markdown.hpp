// core/markdown/markdown.hpp: the extraction as Markdown, for retrieval
// pipelines that index text by its structure.
//
// Reads finished page records and changes nothing; cannot fail. Headings
// come from the same type-size analysis as the HTML page ("#" repeated
// level times); every text block is one paragraph, its lines joined with
// single spaces (a Latin word hyphenated across a line end is rejoined);
// tables are pipe tables whose first row is the header; decoded images are
// written as "![](p{page}-{file name})" when asked for, left out otherwise.
// Each page starts with the comment "<!-- page N -->"; a page needing OCR
// is the comment "<!-- page N: needs OCR (reasons) -->" and nothing else.
//
// Text keeps its logical order; no bidi control character is added. Only
// what Markdown would read as markup is escaped with a backslash: "\\",
// "`", "*", "_", "[", "]", "<", an "&" that would start an entity, "|" in
// table cells, and a line start that would open a heading, quote, list or
// rule. Blocks are separated by one blank line; the text ends with one
// line feed (empty for a document without pages).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/extract/records.hpp"

namespace murvo {

struct MarkdownOptions {
    bool include_images = false;
};

std::string render_markdown(const std::vector<Page>& pages, const MarkdownOptions& options);

// The file names images are saved under, as the command line's --images
// saves them: "p{page}-{file name}" with every character but ASCII letters,
// digits, '.', '_' and '-' replaced by '_', and "-2", "-3", ... before the
// extension when the name (compared without case) is taken already.
class ImageNames {
  public:
    std::string next(std::uint32_t page, std::string_view file_name);

  private:
    std::vector<std::string> taken_;  // lower-case
};

// Paragraph text: the lines joined with single spaces, except that a line
// ending in a Latin letter and '-' followed by a line starting with a
// lower-case Latin letter is joined without the hyphen and the space.
std::string joined_lines(const std::vector<Line>& lines);

// Appends inline text with the escapes above (not those of a line start);
// `cell` also escapes '|' and writes a line feed as "<br>".
void append_markdown_escaped(std::string& out, std::string_view text, bool cell);

}  // namespace murvo
