// murvo.Line, TextBlock, ImageBlock, TableBlock and Cell: read-only views of
// values copied from the page records when the Document is built.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <unicode/uchar.h>

#include "core/extract/format.hpp"
#include "core/extract/unicode.hpp"
#include "py/lib/binding.hpp"

namespace murvo::py {

namespace {

// ---- reprs -------------------------------------------------------------------

// Printable as Python's str.isprintable() judges it: everything except the
// general categories Cc, Cf, Cs, Co, Cn, Zl, Zp and Zs, the ASCII space
// excepted. So a no-break space, a zero-width non-joiner or a directional
// mark shows up as an escape instead of vanishing from the repr.
bool printable(char32_t c) {
    // Comes before the switch because the ASCII space is itself a space separator and would be
    // rejected there.
    if (c == U' ') return true;
    switch (u_charType(UChar32(c))) {
        case U_CONTROL_CHAR:
        case U_FORMAT_CHAR:
        case U_SURROGATE:
        case U_PRIVATE_USE_CHAR:
        case U_UNASSIGNED:
        case U_SPACE_SEPARATOR:
        case U_LINE_SEPARATOR:
        case U_PARAGRAPH_SEPARATOR: return false;
        default: return true;
    }
}

// Appends the first `limit` characters of `utf8` as a quoted literal: '"'
// and '\' behind a backslash, \t \r \n \0, and every character that is not
// printable or is a combining mark (Grapheme_Extend, e.g. the Arabic short
// vowels) as \u{hex}. Returns true when characters were left out.
bool append_quoted(std::string& out, std::string_view utf8, std::size_t limit) {
    static const char hex[] = "0123456789abcdef";
    // Decoded to code points so that the limit counts characters; cutting the UTF-8 bytes could
    // split an Arabic letter, which takes two.
    const std::u32string text = from_utf8(utf8);
    // With all_chars as the limit this is the full length of the text.
    const std::size_t n = std::min(limit, text.size());
    out += '"';
    for (std::size_t i = 0; i < n; ++i) {
        const char32_t c = text[i];
        switch (c) {
            // Inside the switch, continue moves on to the next character of the for loop, so an
            // escaped character never reaches the printable test below.
            case U'"': out += "\\\""; continue;
            case U'\\': out += "\\\\"; continue;
            case U'\t': out += "\\t"; continue;
            case U'\r': out += "\\r"; continue;
            case U'\n': out += "\\n"; continue;
            case U'\0': out += "\\0"; continue;
            default: break;
        }
        // A combining mark is printable but would be drawn on top of the character before it, even
        // on the opening quote, so it is escaped as well.
        if (printable(c) && !u_hasBinaryProperty(UChar32(c), UCHAR_GRAPHEME_EXTEND)) {
            append_utf8(out, c);
            continue;
        }
        out += "\\u{";
        int shift = 28;
        while (shift > 0 && ((c >> shift) & 0xF) == 0) shift -= 4;
        for (; shift >= 0; shift -= 4) out += hex[(c >> shift) & 0xF];
        out += '}';
    }
    out += '"';
    return text.size() > n;
}

// Limit for lines and text blocks, whose text can be long. Words and cells are shown whole.
constexpr std::size_t repr_chars = 30;
// The largest size_t, so the minimum in append_quoted always picks the length of the text.
constexpr std::size_t all_chars = std::size_t(-1);
constexpr const char* ellipsis = "\xE2\x80\xA6";  // U+2026

// The UTF-8 of a str made from record text (valid, so this does not fail).
std::string_view utf8_of(PyObject* str) {
    Py_ssize_t size = 0;
    // The bytes are held by the str object itself, so the view is valid only as long as that
    // object lives.
    const char* data = PyUnicode_AsUTF8AndSize(str, &size);
    if (!data) {
        // Leaves no exception pending, so a repr goes on with an empty text in place of the failed
        // one.
        PyErr_Clear();
        return {};
    }
    return {data, std::size_t(size)};
}

// ---- shared helpers ----------------------------------------------------------

template <class T>
T* as(PyObject* self) {
    // Unchecked: the caller must know the type of self. It works because PyObject_HEAD opens each
    // of these structs.
    return reinterpret_cast<T*>(self);
}

// Gives a new reference to zeroed memory, or null with an exception set. The make functions rely
// on the zeros: pointers they have not reached yet are null, which the dealloc functions accept,
// and flags they skip read as false.
template <class T>
T* alloc_instance(PyTypeObject* type) {
    auto alloc = reinterpret_cast<allocfunc>(PyType_GetSlot(type, Py_tp_alloc));
    return reinterpret_cast<T*>(alloc(type, 0));
}

// For returning a stored object from a getter, where the caller receives a reference of its own.
PyObject* new_ref(PyObject* o) {
    Py_INCREF(o);
    return o;
}

PyObject* u64(std::uint64_t v) { return PyLong_FromUnsignedLongLong(v); }

// Converts a function that takes keywords to the two-argument PyCFunction type. The table entry
// must carry METH_KEYWORDS, or the interpreter would call it with too few arguments.
template <class F>
PyCFunction as_method(F f) {
    return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(f));
}

// A new list of new lists from a tuple of tuples, same items.
PyObject* nested_lists(PyObject* rows) {
    const Py_ssize_t n = PyTuple_Size(rows);
    PyObject* list = PyList_New(n);
    if (!list) return nullptr;
    for (Py_ssize_t i = 0; i < n; ++i) {
        // The inner tuple is only borrowed from rows; list_of makes the new list that goes into
        // the result.
        PyObject* row = list_of(PyTuple_GetItem(rows, i));
        if (!row) {
            Py_DECREF(list);
            return nullptr;
        }
        // Takes over the reference to row, so on a later failure releasing list frees the rows
        // already placed.
        PyList_SetItem(list, i, row);
    }
    return list;
}

// ---- Line --------------------------------------------------------------------

struct LineObject {
    // Has to come first, so that a LineObject* and a PyObject* hold the same address.
    PyObject_HEAD
    PyObject* text;  // str
    // Owned like text. make_line sets both, so neither is null in a finished line.
    PyObject* font;  // str
    double baseline;
    double size;
    // Computed once in make_line; the glyph counts behind it are not kept.
    double confidence;
    // Read by the direction getter and also needed when the words are split, since they are worked
    // out from a rebuilt line.
    bool rtl;
    char color[8];  // "#rrggbb"
    // Stored as plain numbers; the bbox getter makes a new tuple on each access.
    double x0, y0, x1, y1;
    std::vector<BBox>* word_boxes;  // Line::word_boxes until the words are made; null when empty
    // Null until the first request. Once it is set, word_boxes has been freed, so the two are not
    // held together after a successful split.
    PyObject* word_objects;        // tuple of Word, made on first use
    // Set by set_line_position after the line is made. It must be right before the words are first
    // asked for, because they copy it.
    long line_index;               // in the page's lines
    long block_index;              // of the text block holding it; -1 for none
};

// ---- Word ----------------------------------------------------------------------

struct WordObject {
    // First member, as the casts require. A word owns its text and copies its numbers, so it holds
    // no reference to its line and can outlive it.
    PyObject_HEAD
    PyObject* text;  // str
    double x0, y0, x1, y1;
    long line_index;   // -1 for none
    long block_index;  // -1 for none
};

// Accepts a null text, which happens when line_word_tuple could not make the str.
void word_dealloc(PyObject* self) {
    Py_XDECREF(as<WordObject>(self)->text);
    free_instance(self);
}

PyObject* word_text(PyObject* self, void*) { return new_ref(as<WordObject>(self)->text); }
PyObject* word_str(PyObject* self) { return new_ref(as<WordObject>(self)->text); }
// Builds a new tuple from the stored corners for each call.
PyObject* word_bbox(PyObject* self, void*) {
    auto* w = as<WordObject>(self);
    return bbox_tuple({w->x0, w->y0, w->x1, w->y1});
}
PyObject* word_line(PyObject* self, void*) {
    const long l = as<WordObject>(self)->line_index;
    // A negative index stands for no line and is shown to Python as None, never as -1.
    return l < 0 ? new_ref(Py_None) : PyLong_FromLong(l);
}
PyObject* word_block(PyObject* self, void*) {
    const long b = as<WordObject>(self)->block_index;
    // -1 is used here because 0 is a real block, the first one on the page.
    return b < 0 ? new_ref(Py_None) : PyLong_FromLong(b);
}

PyObject* word_repr(PyObject* self) {
    std::string s = "<Word ";
    // The result of append_quoted is ignored because nothing can be left out at this limit. A word
    // abc gives <Word "abc">.
    append_quoted(s, utf8_of(as<WordObject>(self)->text), all_chars);
    s += '>';
    return str_from(s);
}

// Without setters the attributes are read-only.
PyGetSetDef word_getset[] = {
    {"text", word_text, nullptr, "The word exactly as it stands in its line's text.", nullptr},
    {"bbox", word_bbox, nullptr,
     "`(x0, y0, x1, y1)` in PDF points from the bottom-left of the page.", nullptr},
    {"line", word_line, nullptr, "Index of the word's line in `Page.lines`.", nullptr},
    {"block", word_block, nullptr,
     "Index in `Page.blocks` of the text block holding the word's line, or\n`None` when the "
     "line is in no text block (a table took it).",
     nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// str() gives the bare text, while repr() gives the quoted form with escapes.
PyType_Slot word_slots[] = {
    {Py_tp_doc, const_cast<char*>("One word of a line, with its box on the page.")},
    {Py_tp_dealloc, reinterpret_cast<void*>(word_dealloc)},
    {Py_tp_getset, word_getset},
    {Py_tp_str, reinterpret_cast<void*>(word_str)},
    {Py_tp_repr, reinterpret_cast<void*>(word_repr)},
    {0, nullptr},
};

// The line's Word objects, made once (a borrowed tuple; nullptr with an
// exception set on failure).
PyObject* line_word_tuple(PyObject* self) {
    auto* l = as<LineObject>(self);
    // Later calls return the same tuple, so asking twice for a line's words gives the same Word
    // objects.
    if (l->word_objects) return l->word_objects;
    // The words come from the line as the record held it.
    Line line;
    // Only the members the splitting is given are filled in: text, box, direction and word boxes.
    // The others keep their defaults.
    line.text = utf8_of(l->text);
    line.bbox = {l->x0, l->y0, l->x1, l->y1};
    line.rtl = l->rtl;
    // A null pointer means the record had no word boxes, and the rebuilt line then has an empty
    // vector as the record did.
    if (l->word_boxes) line.word_boxes = *l->word_boxes;
    const std::vector<LineWord> words = murvo::line_words(line);
    // The callback returns a new reference for each word, or null with an exception set to stop
    // the building of the tuple.
    PyObject* t = tuple_of(words, [&](const LineWord& word) -> PyObject* {
        auto* w = alloc_instance<WordObject>(types.word);
        if (!w) return nullptr;
        w->text = str_from(word.text);
        w->x0 = word.bbox.x0;
        w->y0 = word.bbox.y0;
        w->x1 = word.bbox.x1;
        w->y1 = word.bbox.y1;
        // Copied at this moment. A later set_line_position would change the line but not words
        // that already exist.
        w->line_index = l->line_index;
        w->block_index = l->block_index;
        // Tested after the numbers are set; by then the instance is complete enough for
        // word_dealloc to take it apart.
        if (!w->text) {
            Py_DECREF(reinterpret_cast<PyObject*>(w));
            return nullptr;
        }
        return reinterpret_cast<PyObject*>(w);
    });
    // The boxes are still in place here, so after a failure the next call can try again from the
    // same data.
    if (!t) return nullptr;
    l->word_objects = t;
    // The tuple now carries the boxes inside its words, so the copy taken from the record is no
    // longer needed.
    delete l->word_boxes;
    l->word_boxes = nullptr;
    return t;
}

// A line may be freed before or after its words were made. In the first case word_objects is null,
// in the second word_boxes is, and both releases accept null.
void line_dealloc(PyObject* self) {
    auto* l = as<LineObject>(self);
    Py_XDECREF(l->text);
    Py_XDECREF(l->font);
    Py_XDECREF(l->word_objects);
    delete l->word_boxes;
    free_instance(self);
}

PyObject* line_bbox(PyObject* self, void*) {
    auto* l = as<LineObject>(self);
    return bbox_tuple({l->x0, l->y0, l->x1, l->y1});
}
PyObject* line_words(PyObject* self, void*) {
    PyObject* t = line_word_tuple(self);
    // The list is new but its items are the cached words, so changing the list leaves the line
    // alone.
    return t ? list_of(t) : nullptr;
}

PyObject* line_text(PyObject* self, void*) { return new_ref(as<LineObject>(self)->text); }
PyObject* line_str(PyObject* self) { return new_ref(as<LineObject>(self)->text); }
PyObject* line_baseline(PyObject* self, void*) {
    return PyFloat_FromDouble(as<LineObject>(self)->baseline);
}
PyObject* line_direction(PyObject* self, void*) {
    // The flag is turned into a word here; nothing else is possible, since a line keeps only this
    // one bit about its direction.
    return PyUnicode_FromString(as<LineObject>(self)->rtl ? "rtl" : "ltr");
}
PyObject* line_font(PyObject* self, void*) { return new_ref(as<LineObject>(self)->font); }
PyObject* line_size(PyObject* self, void*) { return PyFloat_FromDouble(as<LineObject>(self)->size); }
PyObject* line_color(PyObject* self, void*) {
    // Seven characters: the "#" and six hex digits. The eighth byte of the array is the terminator
    // and stays out.
    return PyUnicode_FromStringAndSize(as<LineObject>(self)->color, 7);
}
PyObject* line_confidence(PyObject* self, void*) {
    return PyFloat_FromDouble(as<LineObject>(self)->confidence);
}

PyObject* line_repr(PyObject* self) {
    auto* l = as<LineObject>(self);
    std::string s = "<Line " + format_fixed(l->size, 1) + "pt ";
    // The ellipsis appears only if characters were cut: a text of 31 characters shows 30 and the
    // mark after the closing quote, one of 30 is shown whole.
    if (append_quoted(s, utf8_of(l->text), repr_chars)) s += ellipsis;
    s += '>';
    return str_from(s);
}

// Reading words is the one getter here that changes the object, since it fills the cache on first
// use. The others convert or share stored values.
PyGetSetDef line_getset[] = {
    {"text", line_text, nullptr,
     "The text, in logical order and normalised \xE2\x80\x94 base letters, not\npresentation "
     "forms.",
     nullptr},
    {"baseline", line_baseline, nullptr,
     "The y coordinate of the line's baseline, in PDF points from the bottom\nof the page.",
     nullptr},
    {"direction", line_direction, nullptr,
     "`\"rtl\"` or `\"ltr\"`: the base direction this line was reordered with.", nullptr},
    {"font", line_font, nullptr, "The font resource name most of the line was set in.", nullptr},
    {"size", line_size, nullptr,
     "Effective type size in points \xE2\x80\x94 composed from the text matrix, not the\n`Tf` "
     "operand, which is often a meaningless 1.",
     nullptr},
    {"color", line_color, nullptr, "The line's colour as a CSS hex string, e.g. `\"#04684b\"`.",
     nullptr},
    {"confidence", line_confidence, nullptr,
     "Fraction of this line's glyphs that resolved to characters, 0.0 to 1.0.", nullptr},
    {"bbox", line_bbox, nullptr, "`(x0, y0, x1, y1)` in PDF points.", nullptr},
    {"words", line_words, nullptr,
     "The line's words in text order, each with its box on the page.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyType_Slot line_slots[] = {
    {Py_tp_doc, const_cast<char*>("One line of extracted text, with its geometry and styling.")},
    {Py_tp_dealloc, reinterpret_cast<void*>(line_dealloc)},
    {Py_tp_getset, line_getset},
    {Py_tp_str, reinterpret_cast<void*>(line_str)},
    {Py_tp_repr, reinterpret_cast<void*>(line_repr)},
    {0, nullptr},
};

// ---- TextBlock ---------------------------------------------------------------

struct TextBlockObject {
    // The text is stored beside the lines although it can be derived from them, so the getter only
    // adds a reference.
    PyObject_HEAD
    std::uint64_t reading_index;
    double x0, y0, x1, y1;
    double confidence;
    PyObject* text;   // str
    // Owned, and also lent out by text_block_line_tuple.
    PyObject* lines;  // tuple of Line
};

// Releases the tuple, not the lines directly: a line that Python code still holds lives on after
// its block.
void text_block_dealloc(PyObject* self) {
    auto* b = as<TextBlockObject>(self);
    Py_XDECREF(b->text);
    Py_XDECREF(b->lines);
    free_instance(self);
}

// A constant that ignores self; it must stay different from the kinds of the other blocks, as
// callers sort by it.
PyObject* text_block_kind(PyObject*, void*) { return PyUnicode_FromString("text"); }
PyObject* text_block_reading_index(PyObject* self, void*) {
    return u64(as<TextBlockObject>(self)->reading_index);
}
PyObject* text_block_bbox(PyObject* self, void*) {
    auto* b = as<TextBlockObject>(self);
    return bbox_tuple({b->x0, b->y0, b->x1, b->y1});
}
PyObject* text_block_text(PyObject* self, void*) { return new_ref(as<TextBlockObject>(self)->text); }
PyObject* text_block_str(PyObject* self) { return new_ref(as<TextBlockObject>(self)->text); }
PyObject* text_block_confidence(PyObject* self, void*) {
    return PyFloat_FromDouble(as<TextBlockObject>(self)->confidence);
}
// Gives a new list over the same Line objects that the block holds.
PyObject* text_block_lines(PyObject* self, void*) { return list_of(as<TextBlockObject>(self)->lines); }

PyObject* text_block_repr(PyObject* self) {
    auto* b = as<TextBlockObject>(self);
    std::string s = "<TextBlock " + std::to_string(b->reading_index) + " ";
    append_quoted(s, utf8_of(b->text), repr_chars);
    s += ellipsis;
    s += '>';
    return str_from(s);
}

PyGetSetDef text_block_getset[] = {
    {"kind", text_block_kind, nullptr,
     "Always `\"text\"`. Lets a caller sort a mixed list of blocks without\nreaching for "
     "`isinstance`.",
     nullptr},
    {"reading_index", text_block_reading_index, nullptr,
     "Position in the page's reading order, counting from 0.", nullptr},
    {"bbox", text_block_bbox, nullptr, "`(x0, y0, x1, y1)` in PDF points.", nullptr},
    {"text", text_block_text, nullptr, "The block's text, lines joined with newlines.", nullptr},
    {"confidence", text_block_confidence, nullptr,
     "Fraction of the block's glyphs that resolved, 0.0 to 1.0.", nullptr},
    {"lines", text_block_lines, nullptr, "The block's lines, in reading order.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// str() is the full text of the block, with no quotes and no limit.
PyType_Slot text_block_slots[] = {
    {Py_tp_doc, const_cast<char*>("A run of text: a paragraph, a heading, one card's contents.")},
    {Py_tp_dealloc, reinterpret_cast<void*>(text_block_dealloc)},
    {Py_tp_getset, text_block_getset},
    {Py_tp_str, reinterpret_cast<void*>(text_block_str)},
    {Py_tp_repr, reinterpret_cast<void*>(text_block_repr)},
    {0, nullptr},
};

// ---- ImageBlock --------------------------------------------------------------

struct ImageBlockObject {
    // Two flags say which members mean anything: has_bbox covers the corners, and decoded
    // separates the size, format, name and data from the reason.
    PyObject_HEAD
    std::uint64_t reading_index;
    // Needed because a zeroed box would look like a real one at the page origin.
    bool has_bbox;
    double x0, y0, x1, y1;
    bool is_background;
    bool decoded;
    // Filled in for decoded images only; for the others it keeps the false of the zeroed memory.
    bool dropped_transparency;
    std::uint32_t width, height;
    // Not owned: image_block_dealloc does not free it, so it must point to text that outlives the
    // object.
    const char* format;   // "jpg", "jp2", "png" (decoded only)
    PyObject* file_name;  // str, decoded only
    PyObject* data;       // bytes, decoded only
    // Non-null exactly when decoded is false, since make_image_block sets either this or the name
    // and the data.
    PyObject* reason;     // str, undecoded only
};

// One group of these pointers is null in every image, decoded or not, hence the null-tolerant
// releases.
void image_block_dealloc(PyObject* self) {
    auto* b = as<ImageBlockObject>(self);
    Py_XDECREF(b->file_name);
    Py_XDECREF(b->data);
    Py_XDECREF(b->reason);
    free_instance(self);
}

// Turns an unset member into None, so the getters for name, data and reason need not look at the
// decoded flag.
PyObject* or_none(PyObject* o) { return new_ref(o ? o : Py_None); }

PyObject* image_block_kind(PyObject*, void*) { return PyUnicode_FromString("image"); }
PyObject* image_block_reading_index(PyObject* self, void*) {
    return u64(as<ImageBlockObject>(self)->reading_index);
}
PyObject* image_block_bbox(PyObject* self, void*) {
    auto* b = as<ImageBlockObject>(self);
    // The corners were never written in this case, so they must not be shown.
    if (!b->has_bbox) return new_ref(Py_None);
    return bbox_tuple({b->x0, b->y0, b->x1, b->y1});
}
PyObject* image_block_is_background(PyObject* self, void*) {
    return PyBool_FromLong(as<ImageBlockObject>(self)->is_background);
}
PyObject* image_block_width(PyObject* self, void*) {
    auto* b = as<ImageBlockObject>(self);
    // An undecoded image has 0 in width and height; None keeps that from being taken for a
    // measured size.
    return b->decoded ? PyLong_FromUnsignedLong(b->width) : new_ref(Py_None);
}
PyObject* image_block_height(PyObject* self, void*) {
    auto* b = as<ImageBlockObject>(self);
    return b->decoded ? PyLong_FromUnsignedLong(b->height) : new_ref(Py_None);
}
PyObject* image_block_format(PyObject* self, void*) {
    auto* b = as<ImageBlockObject>(self);
    // The flag must be tested first, because format is null for an undecoded image.
    return b->decoded ? PyUnicode_FromString(b->format) : new_ref(Py_None);
}
PyObject* image_block_file_name(PyObject* self, void*) {
    return or_none(as<ImageBlockObject>(self)->file_name);
}
PyObject* image_block_unsupported_reason(PyObject* self, void*) {
    return or_none(as<ImageBlockObject>(self)->reason);
}
PyObject* image_block_dropped_transparency(PyObject* self, void*) {
    return PyBool_FromLong(as<ImageBlockObject>(self)->dropped_transparency);
}
PyObject* image_block_data(PyObject* self, void*) { return or_none(as<ImageBlockObject>(self)->data); }
PyObject* image_block_text(PyObject*, void*) { return PyUnicode_FromStringAndSize("", 0); }

PyObject* image_block_repr(PyObject* self) {
    auto* b = as<ImageBlockObject>(self);
    std::string s = "<ImageBlock " + std::to_string(b->reading_index);
    // The branch follows the ownership rule of the struct: file_name exists only in the first case
    // and reason only in the second. The results look like <ImageBlock 2 Im0.jpg 640x480> or
    // <ImageBlock 2 undecoded: ...>.
    if (b->decoded) {
        s += ' ';
        s += utf8_of(b->file_name);
        s += ' ' + std::to_string(b->width) + "x" + std::to_string(b->height);
    } else {
        s += " undecoded: ";
        s += utf8_of(b->reason);
    }
    s += '>';
    return str_from(s);
}

// Writes all of `data` to a new or truncated file; false with errno set.
bool write_file(const std::string& path, const char* data, std::size_t size) {
    // An existing file is emptied at once, so its old content is gone even if a later write fails.
    // O_CLOEXEC keeps the descriptor from programs started meanwhile, and the umask reduces the
    // 0666 permissions.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    std::size_t done = 0;
    // write may accept fewer bytes than asked. If 4096 of 10000 are taken, the next call starts at
    // offset 4096 with 5904 left. With size 0 the loop is skipped and an empty file results.
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n < 0) {
            // A signal arrived before any byte was written, so the same range is tried again.
            if (errno == EINTR) continue;
            // close can overwrite errno, so the cause of the failed write is saved and put back
            // for the caller's message.
            const int err = errno;
            ::close(fd);
            errno = err;
            return false;
        }
        done += std::size_t(n);
    }
    // A delayed write error (a full disk on a network file system) shows here.
    return ::close(fd) == 0;
}

PyObject* image_block_save(PyObject* self, PyObject* args, PyObject* kwargs) {
    PyObject* arg;
    if (!parse_args("ImageBlock.save()", args, kwargs, {{"path"}}, &arg)) return nullptr;
    std::string path;
    // Turns the Python argument into a path string, or leaves an exception set.
    if (!path_argument(arg, "path", path)) return nullptr;
    auto* b = as<ImageBlockObject>(self);
    // Tested before the file is opened, so a refused save neither creates a file nor empties an
    // existing one.
    if (!b->decoded) {
        // The stored reason becomes the message of the ValueError, the same text that
        // unsupported_reason returns.
        PyErr_SetObject(PyExc_ValueError, b->reason);
        return nullptr;
    }
    char* data = nullptr;
    Py_ssize_t size = 0;
    // Lends the bytes of b->data without copying; they stay valid because the block holds its
    // reference during the call.
    if (PyBytes_AsStringAndSize(b->data, &data, &size) < 0) return nullptr;
    if (!write_file(path, data, std::size_t(size))) {
        // OSError itself whatever the error number, carrying the system's text.
        char buf[256];
        // This form of strerror_r returns the message, which may lie outside buf, so the returned
        // pointer is used and not the buffer. errno is read before another call can change it.
        const char* text = strerror_r(errno, buf, sizeof buf);
        PyErr_SetString(PyExc_OSError, text ? text : "unknown error");
        return nullptr;
    }
    return new_ref(Py_None);
}

PyGetSetDef image_block_getset[] = {
    {"kind", image_block_kind, nullptr, "Always `\"image\"`.", nullptr},
    {"reading_index", image_block_reading_index, nullptr, "Position in the page's reading order.",
     nullptr},
    {"bbox", image_block_bbox, nullptr,
     "`(x0, y0, x1, y1)` in PDF points, or `None` when we never saw the image\ndrawn \xE2\x80\x94 "
     "the page lists it among its resources but neither its\ncontent nor a form it draws paints "
     "it. Not proof it is absent from the page.",
     nullptr},
    {"is_background", image_block_is_background, nullptr,
     "True when the image covers most of the page: a background, not a figure.", nullptr},
    {"width", image_block_width, nullptr, "Pixel width, or `None` if the image could not be decoded.",
     nullptr},
    {"height", image_block_height, nullptr, "Pixel height.", nullptr},
    {"format", image_block_format, nullptr,
     "`\"jpg\"`, `\"jp2\"` or `\"png\"`, or `None` if undecoded.", nullptr},
    {"file_name", image_block_file_name, nullptr,
     "A conventional file name such as `\"Im0.jpg\"`.", nullptr},
    {"unsupported_reason", image_block_unsupported_reason, nullptr,
     "Why the image could not be decoded, or `None` when it was.\n\nAlways one or the other: an "
     "undecodable image is reported with its\nreason rather than dropped.",
     nullptr},
    {"dropped_transparency", image_block_dropped_transparency, nullptr,
     "True when the image declared an `/SMask` we did not composite.\n\nStronger than it sounds: "
     "a logo is routinely stored as a *blank* image\nwhose whole shape lives in the mask, so the "
     "extraction can be\nbyte-correct and visually empty.",
     nullptr},
    {"data", image_block_data, nullptr, "The encoded image file's bytes, ready to write to disk.",
     nullptr},
    {"text", image_block_text, nullptr,
     "Always empty: a picture contributes no text.\n\nPresent so that every block kind answers "
     "`text`, and a caller walking\n`page.blocks` never has to special-case one.",
     nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// The signature line ends at "--"; Python takes it as the text signature and shows the rest as
// help.
PyMethodDef image_block_methods[] = {
    {"save", as_method(image_block_save), METH_VARARGS | METH_KEYWORDS,
     "save($self, path)\n--\n\nWrite the image to a file.\n\nRaises `ValueError` for an image "
     "that could not be decoded \xE2\x80\x94 the bytes\nsimply do not exist, and writing an empty "
     "file would hide that."},
    {nullptr, nullptr, 0, nullptr},
};

// There is no str slot, so str() of an image falls back to its repr, not to its empty text
// attribute.
PyType_Slot image_block_slots[] = {
    {Py_tp_doc, const_cast<char*>("A picture drawn on the page.")},
    {Py_tp_dealloc, reinterpret_cast<void*>(image_block_dealloc)},
    {Py_tp_getset, image_block_getset},
    {Py_tp_methods, image_block_methods},
    {Py_tp_repr, reinterpret_cast<void*>(image_block_repr)},
    {0, nullptr},
};

// ---- TableBlock --------------------------------------------------------------

struct TableBlockObject {
    // Holds the table in three prepared forms: Cell objects, flat text and a grid of strings. They
    // are made together in make_table_block, so the getters do no table work.
    PyObject_HEAD
    std::uint64_t reading_index;
    double x0, y0, x1, y1;
    double confidence;
    // Taken from the record by table_row_count and table_column_count, not from the lengths of the
    // tuples below.
    std::uint64_t row_count, column_count;
    // Backs the rows attribute. A merged cell appears once here, with its spans, while grid also
    // has entries for the positions it covers.
    PyObject* rows;  // tuple of tuples of Cell
    PyObject* text;  // str
    PyObject* grid;  // tuple of tuples of str: row_count x column_count texts
    bool continues;
};

// make_table_block builds the members in the order text, rows, grid and may stop between them, so
// later ones can be null here.
void table_block_dealloc(PyObject* self) {
    auto* t = as<TableBlockObject>(self);
    Py_XDECREF(t->rows);
    Py_XDECREF(t->text);
    Py_XDECREF(t->grid);
    free_instance(self);
}

PyObject* table_block_kind(PyObject*, void*) { return PyUnicode_FromString("table"); }
PyObject* table_block_reading_index(PyObject* self, void*) {
    return u64(as<TableBlockObject>(self)->reading_index);
}
PyObject* table_block_bbox(PyObject* self, void*) {
    auto* t = as<TableBlockObject>(self);
    return bbox_tuple({t->x0, t->y0, t->x1, t->y1});
}
PyObject* table_block_confidence(PyObject* self, void*) {
    return PyFloat_FromDouble(as<TableBlockObject>(self)->confidence);
}
PyObject* table_block_row_count(PyObject* self, void*) {
    return u64(as<TableBlockObject>(self)->row_count);
}
PyObject* table_block_column_count(PyObject* self, void*) {
    return u64(as<TableBlockObject>(self)->column_count);
}
PyObject* table_block_rows(PyObject* self, void*) {
    // Copies both levels, so a caller can reorder or edit the lists while the stored tuples stay
    // as they are. The Cell objects are shared.
    return nested_lists(as<TableBlockObject>(self)->rows);
}
PyObject* table_block_text(PyObject* self, void*) { return new_ref(as<TableBlockObject>(self)->text); }

PyObject* table_block_continues(PyObject* self, void*) {
    return PyBool_FromLong(as<TableBlockObject>(self)->continues);
}

PyObject* table_block_to_rows(PyObject* self, PyObject* args, PyObject* kwargs) {
    if (!parse_args("TableBlock.to_rows()", args, kwargs, {}, nullptr)) return nullptr;
    // Reads the grid, not the cells, so each position of the table has a string, including those
    // under a merged cell.
    return nested_lists(as<TableBlockObject>(self)->grid);
}

// The rows of to_rows() written by Python's csv module (RFC 4180: CRLF
// line ends, fields quoted when needed), after a byte order mark.
PyObject* table_block_to_csv(PyObject* self, PyObject* args, PyObject* kwargs) {
    if (!parse_args("TableBlock.to_csv()", args, kwargs, {}, nullptr)) return nullptr;
    // Goes through the Python method to get the lists of strings, which the csv writer can take
    // row by row.
    PyObject* rows = PyObject_CallMethod(self, "to_rows", nullptr);
    if (!rows) return nullptr;
    PyObject* io = PyImport_ImportModule("io");
    // From here on each step runs only if the one before it succeeded. A failure leaves null in
    // every later variable and its exception pending, so one block of releases at the end serves
    // both outcomes.
    PyObject* csv = io ? PyImport_ImportModule("csv") : nullptr;
    // A StringIO made without arguments does not translate line ends, so the CRLF from the csv
    // writer reaches the result unchanged. io is not null here, because csv could not be set
    // without it.
    PyObject* buffer = csv ? PyObject_CallMethod(io, "StringIO", nullptr) : nullptr;
    PyObject* writer = buffer ? PyObject_CallMethod(csv, "writer", "O", buffer) : nullptr;
    // writerows returns an object of no interest; it is kept only to detect failure and to be
    // released.
    PyObject* done = writer ? PyObject_CallMethod(writer, "writerows", "O", rows) : nullptr;
    PyObject* body = done ? PyObject_CallMethod(buffer, "getvalue", nullptr) : nullptr;
    // Three bytes in UTF-8 but a single character, U+FEFF, in the str. Encoding the result as
    // UTF-8 turns it back into the three bytes at the start of the file.
    PyObject* bom = body ? PyUnicode_FromString("\xEF\xBB\xBF") : nullptr;
    // Makes a new string and takes over neither operand, so both are released below.
    PyObject* out = bom ? PyUnicode_Concat(bom, body) : nullptr;
    Py_XDECREF(bom);
    Py_XDECREF(body);
    Py_XDECREF(done);
    Py_XDECREF(writer);
    Py_XDECREF(buffer);
    Py_XDECREF(csv);
    Py_XDECREF(io);
    // Known to be non-null since the check above, unlike the others.
    Py_DECREF(rows);
    return out;
}

PyObject* table_block_repr(PyObject* self) {
    auto* t = as<TableBlockObject>(self);
    // Rows come before columns: a table of 3 rows and 4 columns with confidence 0.5 reads
    // "<TableBlock 0 3x4 confidence=0.50>".
    std::string s = "<TableBlock " + std::to_string(t->reading_index) + " " +
                    std::to_string(t->row_count) + "x" + std::to_string(t->column_count) +
                    " confidence=" + format_fixed(t->confidence, 2) + ">";
    return str_from(s);
}

// Both rows and text come from data prepared at construction; rows copies it into lists, text
// shares the stored str.
PyGetSetDef table_block_getset[] = {
    {"kind", table_block_kind, nullptr, "Always `\"table\"`.", nullptr},
    {"reading_index", table_block_reading_index, nullptr, "Position in the page's reading order.",
     nullptr},
    {"bbox", table_block_bbox, nullptr, "`(x0, y0, x1, y1)` in PDF points.", nullptr},
    {"confidence", table_block_confidence, nullptr,
     "How much of the grid was actually drawn, 0.0 to 1.0.\n\nReconstruction is best-effort; "
     "this says how much to trust it.",
     nullptr},
    {"row_count", table_block_row_count, nullptr, "Number of rows.", nullptr},
    {"column_count", table_block_column_count, nullptr, "Number of columns.", nullptr},
    {"rows", table_block_rows, nullptr,
     "The cells, by row and then by column in reading order.", nullptr},
    {"continues", table_block_continues, nullptr,
     "True when this table carries on the last table of the previous page.\n\nSame columns, at "
     "the top of this page, the other at the bottom of its own;\n`Document.tables()` joins the "
     "parts.",
     nullptr},
    {"text", table_block_text, nullptr,
     "The table flattened: cells joined by tabs, rows by newlines.\n\nEvery block kind exposes "
     "`text`, so a caller can walk `page.blocks` and\njoin them without asking what each one is "
     "\xE2\x80\x94 which is exactly what\n`page.text` does.",
     nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// Neither method takes arguments, but both are declared with keywords so that parse_args can name
// the method when it rejects some.
PyMethodDef table_block_methods[] = {
    {"to_rows", as_method(table_block_to_rows), METH_VARARGS | METH_KEYWORDS,
     "to_rows($self)\n--\n\nThe table as a list of rows of strings \xE2\x80\x94 the shape "
     "`csv.writer` wants.\n\nAlways rectangular: a merged cell's text stands at its top-left "
     "position\n(the first in reading order) and the positions it covers hold \"\"."},
    {"to_csv", as_method(table_block_to_csv), METH_VARARGS | METH_KEYWORDS,
     "to_csv($self)\n--\n\nThe table as CSV text: the rows of `to_rows()` quoted as RFC 4180 "
     "says\n(CRLF line ends), after a byte order mark, so that a spreadsheet\nprogram opening "
     "the file written as UTF-8 reads Arabic right."},
    {nullptr, nullptr, 0, nullptr},
};

// As with images, there is no str slot, so str() shows the repr and the flat text is reached
// through the text attribute.
PyType_Slot table_block_slots[] = {
    {Py_tp_doc, const_cast<char*>("A table reconstructed from the lines ruled around it.")},
    {Py_tp_dealloc, reinterpret_cast<void*>(table_block_dealloc)},
    {Py_tp_getset, table_block_getset},
    {Py_tp_methods, table_block_methods},
    {Py_tp_repr, reinterpret_cast<void*>(table_block_repr)},
    {0, nullptr},
};

// ---- Cell --------------------------------------------------------------------

struct CellObject {
    // First member, for the casts. A cell copies its values from the record and keeps no link to
    // its table.
    PyObject_HEAD
    PyObject* text;  // str
    // Position of the cell's first row and first column. With row 1, column 0 and a col_span of 2
    // it covers columns 0 and 1 of that row.
    std::uint64_t row, column;
    double x0, y0, x1, y1;
    std::uint64_t row_span, col_span;
};

// Accepts a null text, the state make_cell leaves when the str could not be made.
void cell_dealloc(PyObject* self) {
    Py_XDECREF(as<CellObject>(self)->text);
    free_instance(self);
}

// Shared by the text attribute and str(), whose slots have different signatures.
PyObject* cell_text_of(PyObject* cell) { return new_ref(as<CellObject>(cell)->text); }
PyObject* cell_text(PyObject* self, void*) { return cell_text_of(self); }
PyObject* cell_str(PyObject* self) { return cell_text_of(self); }
PyObject* cell_row(PyObject* self, void*) { return u64(as<CellObject>(self)->row); }
PyObject* cell_column(PyObject* self, void*) { return u64(as<CellObject>(self)->column); }
PyObject* cell_row_span(PyObject* self, void*) { return u64(as<CellObject>(self)->row_span); }
PyObject* cell_col_span(PyObject* self, void*) { return u64(as<CellObject>(self)->col_span); }
PyObject* cell_bbox(PyObject* self, void*) {
    auto* c = as<CellObject>(self);
    return bbox_tuple({c->x0, c->y0, c->x1, c->y1});
}

PyObject* cell_repr(PyObject* self) {
    auto* c = as<CellObject>(self);
    std::string s = "<Cell r" + std::to_string(c->row) + " c" + std::to_string(c->column) + " ";
    // The text is not shortened, so the ignored result would be false. Row 0, column 1 with the
    // text abc gives <Cell r0 c1 "abc">.
    append_quoted(s, utf8_of(c->text), all_chars);
    s += '>';
    return str_from(s);
}

PyGetSetDef cell_getset[] = {
    {"text", cell_text, nullptr, "The cell's text, its lines joined with spaces.", nullptr},
    {"row", cell_row, nullptr, "Row index, counting from the top.", nullptr},
    {"column", cell_column, nullptr,
     "Column index **in reading order** \xE2\x80\x94 0 is the rightmost cell on an\nArabic page, "
     "the leftmost on a Latin one.",
     nullptr},
    {"bbox", cell_bbox, nullptr,
     "`(x0, y0, x1, y1)` in PDF points from the bottom-left of the page.", nullptr},
    {"row_span", cell_row_span, nullptr,
     "Rows the cell covers, its own included: above 1 for a cell merged\ndown over the rows "
     "below it.",
     nullptr},
    {"col_span", cell_col_span, nullptr,
     "Columns the cell covers, its own included: above 1 for a cell merged\nacross the columns "
     "after it in reading order.",
     nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// str() returns the bare text, which lets a cell be formatted or joined after a plain str() call.
PyType_Slot cell_slots[] = {
    {Py_tp_doc, const_cast<char*>("One cell of a reconstructed table.")},
    {Py_tp_dealloc, reinterpret_cast<void*>(cell_dealloc)},
    {Py_tp_getset, cell_getset},
    {Py_tp_str, reinterpret_cast<void*>(cell_str)},
    {Py_tp_repr, reinterpret_cast<void*>(cell_repr)},
    {0, nullptr},
};

// ---- type specs and construction ----------------------------------------------

constexpr unsigned int object_flags =
    Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION | Py_TPFLAGS_IMMUTABLETYPE;

// The part of the name after the dot becomes the attribute name in the module. The flags bar
// construction from Python, so instances come only from the code here, and getters may rely on
// members that it has set.
PyType_Spec line_spec = {"murvo.Line", sizeof(LineObject), 0, object_flags, line_slots};
PyType_Spec text_block_spec = {"murvo.TextBlock", sizeof(TextBlockObject), 0, object_flags,
                               text_block_slots};
PyType_Spec image_block_spec = {"murvo.ImageBlock", sizeof(ImageBlockObject), 0, object_flags,
                                image_block_slots};
PyType_Spec table_block_spec = {"murvo.TableBlock", sizeof(TableBlockObject), 0, object_flags,
                                table_block_slots};
PyType_Spec cell_spec = {"murvo.Cell", sizeof(CellObject), 0, object_flags, cell_slots};
// Words have no make function of their own; line_word_tuple creates them through types.word.
PyType_Spec word_spec = {"murvo.Word", sizeof(WordObject), 0, object_flags, word_slots};

PyObject* make_cell(const Cell& cell) {
    // Needs types.cell, so create_object_types must have run before the first document is built.
    auto* c = alloc_instance<CellObject>(types.cell);
    if (!c) return nullptr;
    PyObject* self = reinterpret_cast<PyObject*>(c);
    c->row = cell.row;
    c->column = cell.column;
    c->row_span = cell.row_span;
    c->col_span = cell.col_span;
    c->x0 = cell.bbox.x0;
    c->y0 = cell.bbox.y0;
    c->x1 = cell.bbox.x1;
    c->y1 = cell.bbox.y1;
    // The only step after allocation that can fail. It comes last, and releasing self then runs
    // cell_dealloc with a null text.
    c->text = str_from(cell.text);
    if (!c->text) {
        Py_DECREF(self);
        return nullptr;
    }
    return self;
}

// A failed cell makes the whole row null, and that failure passes up through the table in the same
// way.
PyObject* make_row(const std::vector<Cell>& row) { return tuple_of(row, make_cell); }

PyObject* make_text_block(const TextBlock& block) {
    // The new object belongs to this function until it is returned, so the failure path below must
    // release it.
    auto* b = alloc_instance<TextBlockObject>(types.text_block);
    if (!b) return nullptr;
    PyObject* self = reinterpret_cast<PyObject*>(b);
    b->reading_index = block.reading_index;
    b->x0 = block.bbox.x0;
    b->y0 = block.bbox.y0;
    b->x1 = block.bbox.x1;
    b->y1 = block.bbox.y1;
    b->confidence = block.confidence;
    b->text = str_from(block_text(block));
    // The lines are attempted only if the text was made, so a single test of lines covers both.
    // make_line does not know the line's place on the page; set_line_position adds that
    // afterwards.
    b->lines = b->text ? tuple_of(block.lines, make_line) : nullptr;
    if (!b->lines) {
        Py_DECREF(self);
        return nullptr;
    }
    return self;
}

PyObject* make_image_block(const ImageBlock& image) {
    auto* b = alloc_instance<ImageBlockObject>(types.image_block);
    if (!b) return nullptr;
    PyObject* self = reinterpret_cast<PyObject*>(b);
    b->reading_index = image.reading_index;
    // Set apart from the corners, which are written only if the record has a box.
    b->has_bbox = image.bbox.has_value();
    if (image.bbox) {
        b->x0 = image.bbox->x0;
        b->y0 = image.bbox->y0;
        b->x1 = image.bbox->x1;
        b->y1 = image.bbox->y1;
    }
    b->is_background = image.is_background;
    const ImageOutcome& o = image.outcome;
    b->decoded = o.decoded;
    // Exactly one side of this branch runs, which keeps the rule that an image has either its data
    // or a reason.
    if (o.decoded) {
        b->dropped_transparency = o.dropped_transparency;
        b->width = o.width;
        b->height = o.height;
        b->format = image_format_text(o.format);
        // The name is dereferenced without a test, so image_file_name must yield one for each
        // decoded outcome.
        b->file_name = str_from(*image_file_name(o));
        // Copies the encoded image into a bytes object, so the block does not depend on the
        // record. The length is passed on because image data contains NUL bytes.
        b->data = PyBytes_FromStringAndSize(o.data.data(), Py_ssize_t(o.data.size()));
        // Both conversions are tried before the test; image_block_dealloc releases whichever of
        // them succeeded.
        if (!b->file_name || !b->data) {
            Py_DECREF(self);
            return nullptr;
        }
    } else {
        // Kept as a Python str because save hands it directly to the exception.
        b->reason = str_from(o.reason);
        if (!b->reason) {
            Py_DECREF(self);
            return nullptr;
        }
    }
    return self;
}

PyObject* make_table_block(const TableBlock& table) {
    // Fills the plain numbers first, then the three Python members, which are the steps that can
    // fail.
    auto* t = alloc_instance<TableBlockObject>(types.table_block);
    if (!t) return nullptr;
    PyObject* self = reinterpret_cast<PyObject*>(t);
    t->reading_index = table.reading_index;
    t->x0 = table.bbox.x0;
    t->y0 = table.bbox.y0;
    t->x1 = table.bbox.x1;
    t->y1 = table.bbox.y1;
    t->confidence = table.confidence;
    t->row_count = table_row_count(table);
    t->column_count = table_column_count(table);
    t->continues = table.continues;
    t->text = str_from(table_text(table));
    // Each member depends on the one before it, so testing grid below is enough. It also avoids
    // calling Python functions while an exception is pending.
    t->rows = t->text ? tuple_of(table.rows, make_row) : nullptr;
    // The outer callback turns a row into a tuple and the inner one a text into a str. Tuples keep
    // the stored grid fixed, while to_rows gives out list copies.
    t->grid = t->rows ? tuple_of(table_rows(table), [](const std::vector<std::string>& row) {
        return tuple_of(row, [](const std::string& text) { return str_from(text); });
    }) : nullptr;
    if (!t->grid) {
        Py_DECREF(self);
        return nullptr;
    }
    return self;
}

bool add_object_type(PyObject* module, PyType_Spec* spec, PyTypeObject*& slot) {
    PyObject* type = PyType_FromModuleAndSpec(module, spec, nullptr);
    if (!type) return false;
    // "murvo.Line" gives "Line". A name without a dot would be used whole.
    const char* dot = std::strrchr(spec->name, '.');
    // Unlike PyModule_AddObject, this call takes its own reference on success, so the one from
    // creating the type is left for slot.
    if (PyModule_AddObjectRef(module, dot ? dot + 1 : spec->name, type) < 0) {
        Py_DECREF(type);
        return false;
    }
    // Written only after the type is in the module, so a failed call leaves slot unchanged.
    slot = reinterpret_cast<PyTypeObject*>(type);  // kept for the life of the process
    return true;
}

}  // namespace

bool create_object_types(PyObject* module) {
    // The && chain stops at the first failure with its exception set. Types registered before it
    // stay in their slots.
    return add_object_type(module, &line_spec, types.line) &&
           add_object_type(module, &text_block_spec, types.text_block) &&
           add_object_type(module, &image_block_spec, types.image_block) &&
           add_object_type(module, &table_block_spec, types.table_block) &&
           add_object_type(module, &cell_spec, types.cell) &&
           add_object_type(module, &word_spec, types.word);
}

// Call it before the line's words are first made, since they copy both indexes and are then
// cached. Pass -1 as block_index for a line outside the text blocks.
void set_line_position(PyObject* line, long line_index, long block_index) {
    as<LineObject>(line)->line_index = line_index;
    as<LineObject>(line)->block_index = block_index;
}

// Lends the stored tuple without adding a reference, so it is valid only while the block lives and
// must not be released by the caller.
PyObject* text_block_line_tuple(PyObject* block) { return as<TextBlockObject>(block)->lines; }

bool append_line_words(PyObject* list, PyObject* line) {
    // Borrowed from the line, so it is not released here. The call may create the words, after
    // which the line's position can no longer reach them.
    PyObject* words = line_word_tuple(line);
    if (!words) return false;
    for (Py_ssize_t i = 0, n = PyTuple_Size(words); i < n; ++i)
        if (PyList_Append(list, PyTuple_GetItem(words, i)) < 0) return false;
    // PyList_Append adds its own reference to each word, so the list and the line share the same
    // objects. After a failure the words already appended remain in the list.
    return true;
}

PyObject* make_line(const Line& line) {
    auto* l = alloc_instance<LineObject>(types.line);
    if (!l) return nullptr;
    PyObject* self = reinterpret_cast<PyObject*>(l);
    l->baseline = line.baseline;
    l->size = line.size;
    // Qualified to reach the function for records; the getter in this file has the same name but
    // takes other arguments.
    l->confidence = murvo::line_confidence(line);
    l->rtl = line.rtl;
    const std::string color = css_hex(line.colour);
    // Copies eight bytes: "#", six hex digits and the terminating NUL of c_str(). It relies on
    // css_hex returning seven characters.
    std::memcpy(l->color, color.c_str(), 8);
    l->x0 = line.bbox.x0;
    l->y0 = line.bbox.y0;
    l->x1 = line.bbox.x1;
    l->y1 = line.bbox.y1;
    // Zeroed memory would say block 0, the first block of the page, so "no block" has to be
    // written explicitly. line_index stays 0 until set_line_position is called.
    l->block_index = -1;
    // Without boxes the pointer stays null, which saves an allocation and is how line_word_tuple
    // recognises the case.
    if (!line.word_boxes.empty()) {
        // The nothrow form covers the vector object itself and gives null, which becomes a Python
        // MemoryError below.
        l->word_boxes = new (std::nothrow) std::vector<BBox>(line.word_boxes);
        if (!l->word_boxes) {
            Py_DECREF(self);
            return PyErr_NoMemory();
        }
    }
    l->text = str_from(line.text);
    // Skipped when the text failed, so the test of font below covers both strings.
    l->font = l->text ? str_from(line.font) : nullptr;
    if (!l->font) {
        Py_DECREF(self);
        return nullptr;
    }
    return self;
}

PyObject* make_block(const Block& block) {
    // get_if returns null when the block holds another kind, so the tests can be tried in turn.
    if (const auto* t = std::get_if<TextBlock>(&block)) return make_text_block(*t);
    if (const auto* i = std::get_if<ImageBlock>(&block)) return make_image_block(*i);
    // The last kind is taken without a test; std::get would throw for a kind not handled here, so
    // a new kind of block needs a branch above.
    return make_table_block(std::get<TableBlock>(block));
}

}  // namespace murvo::py
