// murvo.Page: one page's values, built once from its record.
#include <algorithm>
#include <cmath>
#include <tuple>

#include "core/extract/format.hpp"
#include "py/lib/binding.hpp"

namespace murvo::py {

namespace {

// Instance layout of murvo.Page. The six PyObject fields are strong references owned by the page.
// A finished page has all of them set; they are null only while make_page is still building the
// object or giving it up, so the getters pass them on without a null test.
struct PageObject {
    PyObject_HEAD
    std::uint32_t number;
    double width, height;
    int rotation;  // degrees
    // Not freed by page_dealloc, so the string stored here has to outlive the page.
    const char* verdict;
    double confidence;
    bool tagged;
    PyObject* text;     // str
    PyObject* reasons;  // tuple of str
    PyObject* lines;    // tuple of Line
    PyObject* blocks;   // tuple of blocks
    PyObject* images;   // tuple, the ImageBlocks among blocks
    PyObject* tables;   // tuple, the TableBlocks among blocks
};

PageObject* as_page(PyObject* self) { return reinterpret_cast<PageObject*>(self); }

// Also runs on half-built pages that make_page drops, where some fields are still null; hence
// Py_XDECREF rather than Py_DECREF. A new owned field needs its release here, before the instance
// memory goes.
void page_dealloc(PyObject* self) {
    PageObject* p = as_page(self);
    Py_XDECREF(p->text);
    Py_XDECREF(p->reasons);
    Py_XDECREF(p->lines);
    Py_XDECREF(p->blocks);
    Py_XDECREF(p->images);
    Py_XDECREF(p->tables);
    free_instance(self);
}

PyObject* get_number(PyObject* self, void*) { return PyLong_FromUnsignedLong(as_page(self)->number); }
PyObject* get_width(PyObject* self, void*) { return PyFloat_FromDouble(as_page(self)->width); }
PyObject* get_height(PyObject* self, void*) { return PyFloat_FromDouble(as_page(self)->height); }
PyObject* get_rotation(PyObject* self, void*) { return PyLong_FromLong(as_page(self)->rotation); }
PyObject* get_verdict(PyObject* self, void*) { return PyUnicode_FromString(as_page(self)->verdict); }
// Derived from the verdict on each access, so the two cannot disagree. The string_view makes this
// a comparison of characters, not of pointers.
PyObject* get_needs_ocr(PyObject* self, void*) {
    return PyBool_FromLong(std::string_view(as_page(self)->verdict) == "needs_ocr");
}
PyObject* get_confidence(PyObject* self, void*) { return PyFloat_FromDouble(as_page(self)->confidence); }
PyObject* get_tagged(PyObject* self, void*) { return PyBool_FromLong(as_page(self)->tagged); }
// A getter has to return a new reference. Sharing the stored object is fine because a str is
// immutable.
PyObject* get_text(PyObject* self, void*) {
    Py_INCREF(as_page(self)->text);
    return as_page(self)->text;
}
PyObject* get_reasons(PyObject* self, void*) { return list_of(as_page(self)->reasons); }
PyObject* get_lines(PyObject* self, void*) { return list_of(as_page(self)->lines); }
PyObject* get_blocks(PyObject* self, void*) { return list_of(as_page(self)->blocks); }
PyObject* get_images(PyObject* self, void*) { return list_of(as_page(self)->images); }
PyObject* get_tables(PyObject* self, void*) { return list_of(as_page(self)->tables); }
// Builds a new list on each access by walking the lines in order; nothing is cached on the page.
// If one line fails, the partial list is dropped and the error goes to the caller.
PyObject* get_words(PyObject* self, void*) {
    PyObject* lines = as_page(self)->lines;
    PyObject* list = PyList_New(0);
    if (!list) return nullptr;
    for (Py_ssize_t i = 0, n = PyTuple_Size(lines); i < n; ++i) {
        if (!append_line_words(list, PyTuple_GetItem(lines, i))) {
            Py_DECREF(list);
            return nullptr;
        }
    }
    return list;
}

PyObject* page_str(PyObject* self) { return get_text(self, nullptr); }

// Width and height are rounded to whole points first, with halves going away from zero: 595.28 by
// 841.89 reads 595x842pt, and a width of 612.5 reads 613.
PyObject* page_repr(PyObject* self) {
    PageObject* p = as_page(self);
    std::string s = "<Page " + std::to_string(p->number) + " " +
                    format_fixed(std::round(p->width), 0) + "x" +
                    format_fixed(std::round(p->height), 0) + "pt " + p->verdict +
                    " confidence=" + format_fixed(p->confidence, 2) + ">";
    return str_from(s);
}

// The null setters make every attribute read-only, and the all-null entry ends the table.
PyGetSetDef page_getset[] = {
    {"number", get_number, nullptr, "1-based page number.", nullptr},
    {"width", get_width, nullptr, "Page width in points.", nullptr},
    {"height", get_height, nullptr, "Page height in points.", nullptr},
    {"rotation", get_rotation, nullptr, "Display rotation in degrees clockwise: 0, 90, 180 or 270.",
     nullptr},
    {"text", get_text, nullptr,
     "The page's text, lines joined with newlines.\n\nReturned whatever the verdict \xE2\x80\x94 a "
     "caller who has checked `needs_ocr` may\nstill want to inspect degraded text. It is "
     "`Document.text` that declines\nto hand back the untrustworthy pages.",
     nullptr},
    {"verdict", get_verdict, nullptr, "`\"ok\"`, `\"degraded\"` or `\"needs_ocr\"`.", nullptr},
    {"needs_ocr", get_needs_ocr, nullptr,
     "True when this page has no usable text layer and should go to OCR.", nullptr},
    {"confidence", get_confidence, nullptr,
     "How far the extracted text can be trusted, 0.0 to 1.0.", nullptr},
    {"reasons", get_reasons, nullptr,
     "Human-readable reasons behind the verdict; empty when the page is clean.", nullptr},
    {"tagged", get_tagged, nullptr,
     "True when this page's reading order came from the document's own\nstructure tree rather "
     "than from geometry.\n\nThe lucky case: the writer stated the order and we followed it. "
     "`False`\nmeans we reconstructed it, which is best-effort.",
     nullptr},
    {"lines", get_lines, nullptr,
     "The page's lines, in reading order \xE2\x80\x94 columns already resolved.", nullptr},
    {"blocks", get_blocks, nullptr,
     "The page's content as typed blocks, in reading order.\n\nA mixed list of `TextBlock`, "
     "`ImageBlock` and `TableBlock`. Each carries\na `kind` of `\"text\"`, `\"image\"` or "
     "`\"table\"`, so a caller can branch on\nthat rather than on `isinstance`.",
     nullptr},
    {"images", get_images, nullptr, "Just the images on this page.", nullptr},
    {"tables", get_tables, nullptr, "Just the tables on this page.", nullptr},
    {"words", get_words, nullptr,
     "Every word of the page with its box, in reading order: the words of\n`lines`, line by "
     "line, each word's text exactly as in its line.",
     nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyType_Slot page_slots[] = {
    {Py_tp_doc, const_cast<char*>("One page of a document.")},
    {Py_tp_dealloc, reinterpret_cast<void*>(page_dealloc)},
    {Py_tp_getset, page_getset},
    {Py_tp_str, reinterpret_cast<void*>(page_str)},
    {Py_tp_repr, reinterpret_cast<void*>(page_repr)},
    {0, nullptr},
};

// Python code cannot call Page(): such an instance would hold null fields that the getters
// dereference. Without Py_TPFLAGS_BASETYPE the type cannot be subclassed either.
PyType_Spec page_spec = {
    "murvo.Page",
    sizeof(PageObject),
    0,
    Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION | Py_TPFLAGS_IMMUTABLETYPE,
    page_slots,
};

// Gives every Line object its index in the page's lines and the index of
// the text block that holds an equal line (same box and text).
void place_lines(const Page& page, PyObject* lines, PyObject* blocks) {
    // Orders boxes by x0, then y0, x1 and y1. The sort and the binary search below must both use
    // this order, or the search would miss lines.
    auto box_less = [](const BBox& a, const BBox& b) {
        return std::tie(a.x0, a.y0, a.x1, a.y1) < std::tie(b.x0, b.y0, b.x1, b.y1);
    };
    // Page line indices by box; each is matched at most once.
    std::vector<std::size_t> by_box(page.lines.size());
    for (std::size_t i = 0; i < by_box.size(); ++i) by_box[i] = i;
    // Equal boxes are ordered by index, so duplicates are later handed out in page order.
    std::sort(by_box.begin(), by_box.end(), [&](std::size_t a, std::size_t b) {
        return box_less(page.lines[a].bbox, page.lines[b].bbox) ||
               (page.lines[a].bbox == page.lines[b].bbox && a < b);
    });
    std::vector<bool> taken(page.lines.size(), false);
    // Start with no block (-1) everywhere. Lines that no text block claims, such as those found
    // only in a table, keep this value.
    for (std::size_t i = 0; i < page.lines.size(); ++i)
        set_line_position(PyTuple_GetItem(lines, Py_ssize_t(i)), long(i), -1);
    // b counts blocks of every kind, so the stored number is a position in the whole blocks list,
    // not among text blocks alone.
    for (std::size_t b = 0; b < page.blocks.size(); ++b) {
        const auto* text = std::get_if<TextBlock>(&page.blocks[b]);
        if (!text) continue;
        PyObject* block_lines = text_block_line_tuple(PyTuple_GetItem(blocks, Py_ssize_t(b)));
        for (std::size_t j = 0; j < text->lines.size(); ++j) {
            const Line& line = text->lines[j];
            // Finds the first page line with this box; any others with the same box follow it
            // directly in by_box.
            auto it = std::lower_bound(by_box.begin(), by_box.end(), line.bbox,
                                       [&](std::size_t i, const BBox& box) {
                                           return box_less(page.lines[i].bbox, box);
                                       });
            long index = -1;
            for (; it != by_box.end() && page.lines[*it].bbox == line.bbox; ++it) {
                // The box alone is not enough: lines can share a box yet differ in text, so keep
                // looking among the equal boxes.
                if (taken[*it] || page.lines[*it].text != line.text) continue;
                taken[*it] = true;
                index = long(*it);
                // The page's Line object and the block's own Line object both receive the same
                // pair of positions, this one here and the other after the search.
                set_line_position(PyTuple_GetItem(lines, Py_ssize_t(index)), index, long(b));
                break;
            }
            // Runs without a match too: the block's line then knows its block but has -1 as its
            // page index.
            set_line_position(PyTuple_GetItem(block_lines, Py_ssize_t(j)), index, long(b));
        }
    }
}

// The items of `blocks` whose record is of kind `index`, same objects.
PyObject* blocks_of_kind(const Page& page, PyObject* blocks, std::size_t index) {
    // The number of matches is unknown until the scan ends, so they are gathered in a list and
    // turned into a tuple afterwards.
    PyObject* list = PyList_New(0);
    if (!list) return nullptr;
    for (std::size_t i = 0; i < page.blocks.size(); ++i) {
        // Compares positions in the block variant, so reordering its alternatives would change
        // what the callers' numbers select.
        if (page.blocks[i].index() != index) continue;
        // PyTuple_GetItem lends its reference and PyList_Append takes its own, so nothing has to
        // be released per item.
        if (PyList_Append(list, PyTuple_GetItem(blocks, Py_ssize_t(i))) < 0) {
            Py_DECREF(list);
            return nullptr;
        }
    }
    // A failed conversion gives null, which is returned as it is; the list is released either way.
    PyObject* t = PyList_AsTuple(list);
    Py_DECREF(list);
    return t;
}

}  // namespace

// Returns a new reference, or null with an exception set. make_page allocates from types.page, so
// the type has to be stored there before the first page is made.
PyTypeObject* create_page_type(PyObject* module) {
    return reinterpret_cast<PyTypeObject*>(PyType_FromModuleAndSpec(module, &page_spec, nullptr));
}

// Converts a record into a new Page reference, or returns null on failure. Plain values are copied
// first, then the Python objects are made, and last come the steps that need finished lines and
// blocks.
PyObject* make_page(const Page& page) {
    auto alloc = reinterpret_cast<allocfunc>(PyType_GetSlot(types.page, Py_tp_alloc));
    // The inherited allocator zero-fills the instance. Dropping it early depends on that, because
    // fields not yet reached must be null in page_dealloc.
    PyObject* self = alloc(types.page, 0);
    if (!self) return nullptr;
    PageObject* p = as_page(self);
    p->number = page.number;
    p->width = page.width;
    p->height = page.height;
    // The record counts quarter turns: 1 becomes 90 and 3 becomes 270.
    p->rotation = page.rotation * 90;
    p->verdict = verdict_text(page.assessment.verdict);
    p->confidence = page.assessment.confidence;
    p->tagged = page.tagged;
    p->text = str_from(page_text(page));
    p->reasons = tuple_of(page.assessment.reasons, [](const std::string& s) { return str_from(s); });
    p->lines = tuple_of(page.lines, make_line);
    p->blocks = tuple_of(page.blocks, make_block);
    // One check covers the four conversions above. It must come before place_lines, which indexes
    // both tuples; the DECREF frees whatever was built.
    if (!p->text || !p->reasons || !p->lines || !p->blocks) {
        Py_DECREF(self);
        return nullptr;
    }
    place_lines(page, p->lines, p->blocks);
    // 1 and 2 are the variant positions of image and table blocks. Both tuples share their objects
    // with blocks, so a block reached either way is the same Python object.
    p->images = blocks_of_kind(page, p->blocks, 1);
    p->tables = blocks_of_kind(page, p->blocks, 2);
    if (!p->images || !p->tables) {
        Py_DECREF(self);
        return nullptr;
    }
    return self;
}

}  // namespace murvo::py
