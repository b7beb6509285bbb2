// core/extract/records.hpp: what the engine hands back for one PDF.
//
// extract_document() returns a list of Page records. Each Page owns its
// lines, its typed blocks (TextBlock, ImageBlock, TableBlock) and its
// assessment. Records are plain values: they own their strings and lists
// outright, are moved (never aliased) from the stage that builds them into
// the page, and never change once the page list is returned. Every derived
// value (line direction, block text, page text, file name, ...) is a free
// function of the stored fields and is never stored twice.
//
// Geometry is in PDF points in the page's default user space: x grows to
// the right, y upwards; the media box origin is not subtracted and /Rotate
// is reported, never applied. A BBox is x0, y0, x1, y1 (left, bottom,
// right, top). Text is UTF-8.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace murvo {

struct BBox {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool operator==(const BBox&) const = default;
};

// A paint colour as the content stream set it. Components the kind does
// not use are 0.
enum class ColourKind : std::uint8_t { Gray, Rgb, Cmyk, Unspecified };

struct Colour {
    ColourKind kind = ColourKind::Gray;
    std::array<float, 4> c{};  // 1 (Gray), 3 (Rgb), 4 (Cmyk) or 0 used

    static Colour gray(float g) { return {ColourKind::Gray, {g, 0, 0, 0}}; }
    static Colour rgb(float r, float g, float b) { return {ColourKind::Rgb, {r, g, b, 0}}; }
    static Colour cmyk(float c, float m, float y, float k) { return {ColourKind::Cmyk, {c, m, y, k}}; }
    static Colour unspecified() { return {ColourKind::Unspecified, {}}; }
};

// Number of components a colour kind uses (1, 3, 4 or 0).
int colour_components(ColourKind kind);

// The 24-bit RGB value of a colour, 0xRRGGBB: each channel is
// round(clamp(v, 0, 1) * 255), halves away from zero; CMYK converts as
// (1-c)(1-k), (1-m)(1-k), (1-y)(1-k); Unspecified is black. NaN counts as 0.
std::uint32_t colour_rgb(const Colour& colour);

// "#rrggbb" in lower-case hex: Gray 0.5 gives "#808080", Unspecified "#000000".
std::string css_hex(const Colour& colour);

enum class Verdict : std::uint8_t { ok = 0, degraded = 1, needs_ocr = 2 };
const char* verdict_text(Verdict v);  // "ok", "degraded", "needs_ocr"

struct Line {
    std::string text;            // logical order, normalised; never empty
    std::string font;            // dominant font key (qualified resource name)
    double size = 0;             // effective type size in points
    Colour colour;
    double baseline = 0;         // y of the baseline
    BBox bbox;
    std::uint64_t unresolved = 0;  // glyphs whose code resolved to nothing, or to a text holding U+FFFD
    std::uint64_t glyphs = 0;      // glyphs in the line
    bool rtl = false;              // reordered with a right-to-left base direction
    // The box of each word of `text` (its parts between single spaces), in
    // text order, as the glyphs drew them; empty when the line builder
    // could not tell its words apart on the page.
    std::vector<BBox> word_boxes;
};
const char* line_direction(const Line& line);   // "rtl" or "ltr"
double line_confidence(const Line& line);       // 1 - unresolved/glyphs; 1.0 without glyphs

// One word of a line: its text exactly as in the line, and its box.
struct LineWord {
    std::string text;
    BBox bbox;
};
// The line's words in text order. Boxes come from word_boxes when it has
// one box per word; otherwise the line's box is shared out along its
// direction (right to left for a right-to-left line) by word length, spaces
// counted.
std::vector<LineWord> line_words(const Line& line);

struct Cell {
    std::string text;  // texts of the lines in the cell, joined with single spaces
    BBox bbox;
    std::uint64_t row = 0;     // 0 = top row
    std::uint64_t column = 0;  // reading order: 0 is rightmost on a right-to-left table
    // A merged cell covers row_span rows from `row` down and col_span
    // columns from `column` on in reading order; the positions it covers
    // hold no cell of their own.
    std::uint64_t row_span = 1;
    std::uint64_t col_span = 1;
};

struct TextBlock {
    std::vector<Line> lines;
    BBox bbox;
    std::uint64_t reading_index = 0;
    double confidence = 1.0;  // 1 - sum(unresolved)/sum(glyphs); 1.0 without glyphs
};
std::string block_text(const TextBlock& block);  // lines joined with "\n"

enum class ImageFormat : std::uint8_t { jpg = 0, jp2 = 1, png = 2 };
const char* image_format_text(ImageFormat f);  // "jpg", "jp2", "png"

// Outcome of decoding one image: a complete image file, or the reason it
// could not be made. An undecoded image is never dropped.
struct ImageOutcome {
    bool decoded = false;
    // Decoded case.
    std::string name;  // the image's resource name, e.g. "Im0"
    std::string data;  // bytes of a complete image file
    std::uint32_t width = 0, height = 0;
    ImageFormat format = ImageFormat::png;
    bool dropped_transparency = false;  // declared an /SMask or /Mask we did not composite
    // Undecoded case.
    std::string reason;

    static ImageOutcome undecoded(std::string why) {
        ImageOutcome o;
        o.reason = std::move(why);
        return o;
    }
};
// name + "." + format text when decoded ("Im0.jpg"); absent otherwise.
std::optional<std::string> image_file_name(const ImageOutcome& outcome);

struct ImageBlock {
    std::optional<BBox> bbox;  // absent when the image was never seen drawn
    std::uint64_t reading_index = 0;
    bool is_background = false;
    ImageOutcome outcome;
};

struct TableBlock {
    std::vector<std::vector<Cell>> rows;  // by row from the top, cells in reading order
    BBox bbox;
    double confidence = 0;  // how much of the grid was actually drawn
    std::uint64_t reading_index = 0;
    // The table carries on one that ended the previous page (same columns,
    // at the top of this page, the other at the bottom of its own).
    bool continues = false;
};
std::uint64_t table_row_count(const TableBlock& t);
// Columns spanned by the cells of the first row (its cell count when no
// cell is merged).
std::uint64_t table_column_count(const TableBlock& t);
// The table as rows of strings. With merged cells, row_count rows of
// column_count strings: each cell's text at its own row and column, "" at
// the positions a merged cell covers. Without, each row's cell texts in
// order.
std::vector<std::vector<std::string>> table_rows(const TableBlock& t);
// table_rows() with cells joined by "\t", rows by "\n".
std::string table_text(const TableBlock& t);

using Block = std::variant<TextBlock, ImageBlock, TableBlock>;
const char* block_kind(const Block& b);  // "text", "image", "table"
std::string block_text(const Block& b);  // "" for an image
std::uint64_t block_reading_index(const Block& b);

struct PageAssessment {
    Verdict verdict = Verdict::ok;
    double confidence = 0;
    std::vector<std::string> reasons;
    std::uint32_t page_number = 0;
    std::uint64_t glyphs = 0;
    std::uint64_t unresolved = 0;
    std::uint64_t fonts = 0;
    std::uint64_t fonts_without_unicode = 0;
    std::uint64_t invisible = 0;
    std::uint64_t presentation_forms = 0;
    std::uint64_t replacement_chars = 0;
    std::uint64_t chars = 0;
    bool mixed_grouping = false;
};

struct Page {
    std::uint32_t number = 0;
    double width = 0, height = 0;
    std::uint8_t rotation = 0;  // quarter turns clockwise, 0..3
    bool tagged = false;
    std::vector<Line> lines;
    std::vector<Block> blocks;
    PageAssessment assessment;
};
bool page_needs_ocr(const Page& p);
// Texts of the page's non-empty blocks joined with "\n"; the same whatever the verdict.
std::string page_text(const Page& p);
std::vector<const ImageBlock*> page_images(const Page& p);
std::vector<const TableBlock*> page_tables(const Page& p);

// Document-level values: text of the pages not needing OCR joined by a
// blank line; mean page confidence (0.0 without pages); numbers of the
// pages needing OCR, ascending.
std::string document_text(const std::vector<Page>& pages);
double document_confidence(const std::vector<Page>& pages);
std::vector<std::uint32_t> pages_needing_ocr(const std::vector<Page>& pages);
// The document's tables as read: a table that continues one on the
// previous page is joined to it, leaving out its leading rows that repeat
// the first rows of the joined table (a repeated header), each table as
// table_rows() gives it.
std::vector<std::vector<std::vector<std::string>>> document_tables(const std::vector<Page>& pages);

// What a document says about itself: its /Info entries as written (dates
// in their PDF form, "D:2024..."), absent when missing or not a string, and
// its outline (bookmarks) in document order, depth first.
struct OutlineItem {
    std::uint32_t level = 1;                 // 1 for a top-level entry
    std::string title;
    std::optional<std::uint32_t> page;       // 1-based; absent when the target is no page
};
struct DocumentInfo {
    std::optional<std::string> title, author, subject, keywords, creator, producer,
        creation_date, modification_date;
    std::vector<OutlineItem> outline;
};

// The engine's one error type. Only these kinds end an extraction.
struct ExtractError {
    enum class Kind : std::uint8_t { unreadable, malformed, missing_page, password };
    Kind kind = Kind::malformed;
    std::string path;         // unreadable: the path as given (for display)
    int os_errno = 0;         // unreadable: the operating-system error number
    std::string os_text;      // unreadable: the system's description of it
    std::string reader_text;  // malformed: the PDF reader's error text
    std::uint32_t page = 0;   // missing page: the number asked for
    std::optional<std::uint32_t> page_count;  // missing page: the document's pages, when known

    static ExtractError unreadable(std::string path, int err);
    static ExtractError malformed(std::string text);
    static ExtractError missing(std::uint32_t page);
    // An encrypted file that no password given opens; `given` tells a wrong
    // password from none. The password itself is never kept.
    static ExtractError password(bool given);
    static ExtractError missing(std::uint32_t page, std::uint32_t page_count);

    // "could not read `PATH`: TEXT", "malformed PDF: TEXT",
    // "page N does not exist in this document" (followed by " (it has C
    // pages)" when the page count is known), "this PDF is encrypted: a
    // password is needed" or "...: the password is wrong".
    std::string message() const;
};

// A value or an ExtractError. Check ok() before value().
template <class T>
class [[nodiscard]] Result {
  public:
    Result(T value) : v_(std::move(value)) {}
    Result(ExtractError error) : v_(std::move(error)) {}
    bool ok() const { return v_.index() == 0; }
    T& value() { return std::get<0>(v_); }
    const T& value() const { return std::get<0>(v_); }
    const ExtractError& error() const { return std::get<1>(v_); }

  private:
    std::variant<T, ExtractError> v_;
};

}  // namespace murvo
