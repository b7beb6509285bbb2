// Pretty-printed JSON of the page records, written straight into one buffer.
#include "core/json/json.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>

namespace murvo {

namespace {

// The characters of a JSON string literal, without the quotes.
void append_escaped(std::string& out, std::string_view text) {
    static const char hex[] = "0123456789abcdef";
    std::size_t run = 0;  // start of the bytes not yet copied
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would otherwise be
        // negative, compare below 0x20 and be escaped.
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        // Flushes the plain bytes before the special one in a single append, then starts the next
        // run after it. For a"b the quote is at i = 1: "a" is copied, run becomes 2, the escape is
        // written, and the append after the loop copies "b".
        out.append(text.data() + run, i - run);
        run = i + 1;
        out += '\\';
        switch (c) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '\b': out += 'b'; break;
            case '\t': out += 't'; break;
            case '\n': out += 'n'; break;
            case '\f': out += 'f'; break;
            case '\r': out += 'r'; break;
            default:
                out += "u00";
                out += hex[c >> 4];
                out += hex[c & 0xF];
        }
    }
    out.append(text.data() + run, text.size() - run);
}

// Writes objects and arrays with the fixed layout. Nesting is at most nine
// levels deep (document, pages, page, blocks, block, rows, row, cell, bbox),
// so the per-level "first member" flags live in a fixed array.
class Writer {
  public:
    // Keeps a reference and only appends, so the string must outlive the writer.
    explicit Writer(std::string& out) : out_(out) {}

    // The begin calls write no separator of their own. Inside a container, key() or element() must
    // come first, and each begin needs its matching end.
    void begin_object() { open('{'); }
    void end_object() { close('}'); }
    void begin_array() { open('['); }
    void end_array() { close(']'); }

    // Starts an object member: separator, indentation, the quoted key and ": ".
    void key(std::string_view name) {
        // Leaves the line open after the colon, so the caller must write exactly one value next.
        next_item();
        out_ += '"';
        out_ += name;  // keys are fixed ASCII names, nothing to escape
        out_ += "\": ";
    }
    // Starts an array element.
    void element() { next_item(); }

    void string(std::string_view s) { append_json_string(out_, s); }
    // The block text (line texts joined with line feeds) without building it first.
    void joined(const std::vector<Line>& lines) {
        out_ += '"';
        for (std::size_t i = 0; i < lines.size(); ++i) {
            // Writes the two-character escape, not a raw line feed. It bypasses append_escaped,
            // which would double the backslash. No lines at all give "".
            if (i) out_ += "\\n";
            append_escaped(out_, lines[i].text);
        }
        out_ += '"';
    }
    void number(double v) { append_json_number(out_, v); }
    void integer(std::uint64_t v) {
        // The largest 64-bit value has 20 digits, so the conversion cannot run out of room.
        // to_chars adds no terminating zero, hence the length taken from r.ptr.
        char buf[24];
        auto r = std::to_chars(buf, buf + sizeof buf, v);
        out_.append(buf, r.ptr);
    }
    void boolean(bool b) { out_ += b ? "true" : "false"; }

    void bbox(const BBox& b) {
        begin_array();
        for (double v : {b.x0, b.y0, b.x1, b.y1}) {
            element();
            number(v);
        }
        end_array();
    }

  private:
    static constexpr std::size_t max_depth = 16;

    void open(char bracket) {
        out_ += bracket;
        // Deeper nesting never happens with these records; stay in bounds anyway.
        if (depth_ + 1 < max_depth) ++depth_;
        // The slot may still hold false from an earlier container at the same depth, so it is set
        // again on each opening.
        first_[depth_] = true;
    }

    void close(char bracket) {
        // A flag still set means nothing was written inside, and the bracket follows directly,
        // giving {} or []. Otherwise the bracket gets its own line at the parent's indentation:
        // closing depth 2 indents by two spaces.
        if (!first_[depth_]) {
            out_ += '\n';
            indent(depth_ - 1);
        }
        if (depth_ > 0) --depth_;
        out_ += bracket;
    }

    void next_item() {
        // The comma is written when the next item starts, not when the previous one ends, so no
        // trailing comma can appear before a closing bracket.
        if (!first_[depth_]) out_ += ',';
        first_[depth_] = false;
        out_ += '\n';
        indent(depth_);
    }

    void indent(std::size_t level) { out_.append(2 * level, ' '); }

    std::string& out_;
    // Zero means outside the root value; the root's own members are at depth 1, indented two
    // spaces.
    std::size_t depth_ = 0;
    std::array<bool, max_depth> first_{};
};

void write_line(Writer& w, const Line& line, bool words) {
    w.begin_object();
    w.key("text");
    w.string(line.text);
    w.key("bbox");
    w.bbox(line.bbox);
    w.key("baseline");
    w.number(line.baseline);
    w.key("font");
    w.string(line.font);
    w.key("size");
    w.number(line.size);
    w.key("color");
    w.string(css_hex(line.colour));
    w.key("direction");
    w.string(line_direction(line));
    w.key("confidence");
    w.number(line_confidence(line));
    // With words requested, a line that has none still gets "words": [], so a missing key means
    // they were not asked for.
    if (words) {
        w.key("words");
        w.begin_array();
        for (const LineWord& word : line_words(line)) {
            w.element();
            w.begin_object();
            w.key("text");
            w.string(word.text);
            w.key("bbox");
            w.bbox(word.bbox);
            w.end_object();
        }
        w.end_array();
    }
    w.end_object();
}

void write_cell(Writer& w, const Cell& cell) {
    w.begin_object();
    w.key("text");
    w.string(cell.text);
    w.key("row");
    w.integer(cell.row);
    w.key("column");
    w.integer(cell.column);
    // Both spans are written as soon as either exceeds 1, so a cell one row high and three columns
    // wide still states row_span 1.
    if (cell.row_span > 1 || cell.col_span > 1) {
        w.key("row_span");
        w.integer(cell.row_span);
        w.key("col_span");
        w.integer(cell.col_span);
    }
    w.key("bbox");
    w.bbox(cell.bbox);
    w.end_object();
}

// Call it straight after begin_object so these keys lead every kind of block. A null bbox leaves
// that key out.
void write_head(Writer& w, std::uint64_t reading_index, const BBox* bbox, const char* type) {
    w.key("reading_index");
    w.integer(reading_index);
    if (bbox) {
        w.key("bbox");
        w.bbox(*bbox);
    }
    w.key("type");
    w.string(type);
}

void write_block(Writer& w, const Block& block, bool words) {
    w.begin_object();
    if (const auto* t = std::get_if<TextBlock>(&block)) {
        write_head(w, t->reading_index, &t->bbox, "text");
        w.key("text");
        w.joined(t->lines);
        w.key("confidence");
        w.number(t->confidence);
        w.key("lines");
        w.begin_array();
        for (const Line& line : t->lines) {
            w.element();
            write_line(w, line, words);
        }
        w.end_array();
    } else if (const auto* t = std::get_if<TableBlock>(&block)) {
        write_head(w, t->reading_index, &t->bbox, "table");
        w.key("confidence");
        w.number(t->confidence);
        w.key("row_count");
        w.integer(table_row_count(*t));
        w.key("column_count");
        w.integer(table_column_count(*t));
        // Written only when true; readers must take a missing key as false.
        if (t->continues) {
            w.key("continues");
            w.boolean(true);
        }
        w.key("rows");
        w.begin_array();
        for (const auto& row : t->rows) {
            w.element();
            w.begin_array();
            for (const Cell& cell : row) {
                w.element();
                write_cell(w, cell);
            }
            w.end_array();
        }
        w.end_array();
    } else if (const auto* im = std::get_if<ImageBlock>(&block)) {
        // The box is tested before it is dereferenced; the pointer refers into the block, which
        // outlives the call.
        write_head(w, im->reading_index, im->bbox ? &*im->bbox : nullptr, "image");
        w.key("is_background");
        w.boolean(im->is_background);
        const ImageOutcome& o = im->outcome;
        // Decides between two disjoint sets of keys: picture details, or only the reason. The file
        // name is dereferenced without a test, so decoded must imply that image_file_name yields
        // one.
        if (o.decoded) {
            w.key("width");
            w.integer(o.width);
            w.key("height");
            w.integer(o.height);
            w.key("format");
            w.string(image_format_text(o.format));
            w.key("file_name");
            w.string(*image_file_name(o));
            w.key("dropped_transparency");
            w.boolean(o.dropped_transparency);
        } else {
            w.key("unsupported_reason");
            w.string(o.reason);
        }
    }
    w.end_object();
}

void write_page(Writer& w, const Page& page, bool words) {
    w.begin_object();
    w.key("number");
    w.integer(page.number);
    w.key("width");
    w.number(page.width);
    w.key("height");
    w.number(page.height);
    w.key("rotation");
    // Quarter turns are reduced to one full turn and written in degrees: 3 gives 270, 5 gives 90.
    w.integer(std::uint64_t(page.rotation % 4) * 90);
    w.key("verdict");
    w.string(verdict_text(page.assessment.verdict));
    w.key("confidence");
    w.number(page.assessment.confidence);
    w.key("reasons");
    w.begin_array();
    for (const std::string& reason : page.assessment.reasons) {
        w.element();
        w.string(reason);
    }
    w.end_array();
    w.key("tagged");
    w.boolean(page.tagged);
    w.key("blocks");
    w.begin_array();
    for (const Block& block : page.blocks) {
        w.element();
        write_block(w, block, words);
    }
    w.end_array();
    w.end_object();
}

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
    out += '"';
    append_escaped(out, text);
    out += '"';
}

void append_json_number(std::string& out, double value) {
    // JSON has no literal for NaN or infinity, and to_chars would write nan or inf, which parsers
    // reject.
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    // The shortest form of a double takes at most 24 characters, as in -2.2250738585072014e-308,
    // so the result needs no error check.
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, value);
    std::string_view s(buf, std::size_t(r.ptr - buf));
    out += s;
    // Keeps whole values recognisable as floating point: 12 becomes 12.0, while 0.5 and 1e+30 stay
    // as they are.
    if (s.find_first_of(".e") == std::string_view::npos) out += ".0";
}

std::string render_json(const std::vector<Page>& pages, bool words) {
    std::string out;
    out.reserve(128);
    Writer w(out);
    // The root is opened without element(): the flag at depth 0 starts false, so a separator there
    // would put a comma before the document. An empty page list gives a page_count of 0 and
    // "pages": [].
    w.begin_object();
    w.key("page_count");
    w.integer(pages.size());
    w.key("pages");
    w.begin_array();
    for (const Page& page : pages) {
        w.element();
        write_page(w, page, words);
    }
    w.end_array();
    w.end_object();
    return out;
}

}  // namespace murvo
