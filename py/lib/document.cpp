// murvo.Document: runs the extraction once, in its constructor, and keeps
// the records for the renderings.
#include "core/extract/format.hpp"
#include "core/extract/pipeline.hpp"
#include "core/html/html.hpp"
#include "core/json/json.hpp"
#include "py/lib/binding.hpp"

namespace murvo::py {

namespace {

struct DocumentState {
    std::vector<Page> records;
    double confidence = 0;
};

struct DocumentObject {
    PyObject_HEAD
    DocumentState* state;
    PyObject* text;   // str
    PyObject* pages;  // tuple of Page
    PyObject* ocr;    // tuple of int
};

DocumentObject* as_doc(PyObject* self) { return reinterpret_cast<DocumentObject*>(self); }

void document_dealloc(PyObject* self) {
    DocumentObject* d = as_doc(self);
    delete d->state;
    Py_XDECREF(d->text);
    Py_XDECREF(d->pages);
    Py_XDECREF(d->ocr);
    free_instance(self);
}

// Builds the Python side of a document from its records (lock held).
bool fill(DocumentObject* d) {
    const auto& pages = d->state->records;
    d->text = str_from(document_text(pages));
    if (!d->text) return false;
    d->pages = PyTuple_New(Py_ssize_t(pages.size()));
    if (!d->pages) return false;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        PyObject* p = make_page(pages[i]);
        if (!p) return false;
        PyTuple_SetItem(d->pages, Py_ssize_t(i), p);
    }
    auto ocr = pages_needing_ocr(pages);
    d->ocr = PyTuple_New(Py_ssize_t(ocr.size()));
    if (!d->ocr) return false;
    for (std::size_t i = 0; i < ocr.size(); ++i) {
        PyObject* n = PyLong_FromUnsignedLong(ocr[i]);
        if (!n) return false;
        PyTuple_SetItem(d->ocr, Py_ssize_t(i), n);
    }
    d->state->confidence = document_confidence(pages);
    return true;
}

// Runs the engine on a path argument with the lock released.
bool run_extraction(PyObject* path_obj, std::vector<Page>& out) {
    std::string path;
    if (!path_argument(path_obj, "path", path)) return false;
    std::optional<Result<std::vector<Page>>> result;
    if (!without_gil([&] { result.emplace(extract_document(path)); })) return false;
    if (!result->ok()) {
        raise_extract_error(result->error());
        return false;
    }
    out = std::move(result->value());
    return true;
}

PyObject* document_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
    PyObject* path;
    if (!parse_args("Document.__new__()", args, kwargs, {{"path"}}, &path)) return nullptr;
    std::vector<Page> records;
    if (!run_extraction(path, records)) return nullptr;
    auto alloc = reinterpret_cast<allocfunc>(PyType_GetSlot(type, Py_tp_alloc));
    PyObject* self = alloc(type, 0);
    if (!self) return nullptr;
    DocumentObject* d = as_doc(self);
    d->state = new (std::nothrow) DocumentState{std::move(records), 0};
    if (!d->state) {
        Py_DECREF(self);
        return PyErr_NoMemory();
    }
    if (!fill(d)) {
        Py_DECREF(self);
        return nullptr;
    }
    return self;
}

PyObject* get_text(PyObject* self, void*) {
    Py_INCREF(as_doc(self)->text);
    return as_doc(self)->text;
}
PyObject* get_confidence(PyObject* self, void*) {
    return PyFloat_FromDouble(as_doc(self)->state->confidence);
}
PyObject* get_ocr(PyObject* self, void*) { return list_of(as_doc(self)->ocr); }
PyObject* get_pages(PyObject* self, void*) { return list_of(as_doc(self)->pages); }

PyObject* document_page(PyObject* self, PyObject* args, PyObject* kwargs) {
    PyObject* arg;
    if (!parse_args("Document.page()", args, kwargs, {{"number"}}, &arg)) return nullptr;
    PyObject* index = PyNumber_Index(arg);
    if (!index) {
        note_argument("number");
        return nullptr;
    }
    unsigned long long number = PyLong_AsUnsignedLongLong(index);
    Py_DECREF(index);
    if (PyErr_Occurred()) {
        note_argument("number");
        return nullptr;
    }
    if (number > 0xFFFFFFFFull) {
        PyErr_SetString(PyExc_OverflowError, "page number does not fit in 32 bits");
        note_argument("number");
        return nullptr;
    }
    const auto& records = as_doc(self)->state->records;
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (records[i].number == number) {
            PyObject* p = PyTuple_GetItem(as_doc(self)->pages, Py_ssize_t(i));
            Py_INCREF(p);
            return p;
        }
    }
    PyErr_Format(PyExc_IndexError, "no page %llu", number);
    return nullptr;
}

Py_ssize_t document_len(PyObject* self) { return PyTuple_Size(as_doc(self)->pages); }

PyObject* document_iter(PyObject* self) {
    PyObject* list = list_of(as_doc(self)->pages);
    if (!list) return nullptr;
    PyObject* it = PyObject_GetIter(list);
    Py_DECREF(list);
    return it;
}

PyObject* document_repr(PyObject* self) {
    DocumentObject* d = as_doc(self);
    std::string s = "<Document " + std::to_string(PyTuple_Size(d->pages)) +
                    " page(s), confidence=" + format_fixed(d->state->confidence, 2) + ", " +
                    std::to_string(PyTuple_Size(d->ocr)) + " needing OCR>";
    return str_from(s);
}

// ---- renderings ------------------------------------------------------------------

PyObject* document_to_json(PyObject* self, PyObject* args, PyObject* kwargs) {
    if (!parse_args("Document.to_json()", args, kwargs, {}, nullptr)) return nullptr;
    const auto& records = as_doc(self)->state->records;
    std::string json;
    if (!without_gil([&] { json = render_json(records); })) return nullptr;
    return str_from(json);
}

// A keyword that must be an actual bool (not merely truthy).
bool bool_argument(PyObject* obj, const char* name, bool& out) {
    if (!obj) return true;
    if (!PyBool_Check(obj)) {
        PyObject* type_name = PyType_GetName(Py_TYPE(obj));
        if (type_name) {
            PyErr_Format(PyExc_TypeError, "%s must be a bool, not %U", name, type_name);
            Py_DECREF(type_name);
        }
        note_argument(name);
        return false;
    }
    out = obj == Py_True;
    return true;
}

// None (keep the default) or a str.
bool optional_str_argument(PyObject* obj, const char* name, std::string& out) {
    if (!obj || obj == Py_None) return true;
    if (!PyUnicode_Check(obj)) {
        PyObject* type_name = PyType_GetName(Py_TYPE(obj));
        if (type_name) {
            PyErr_Format(PyExc_TypeError, "%s must be None or a str, not %U", name, type_name);
            Py_DECREF(type_name);
        }
        note_argument(name);
        return false;
    }
    Py_ssize_t size = 0;
    const char* data = PyUnicode_AsUTF8AndSize(obj, &size);
    if (!data) {
        note_argument(name);
        return false;
    }
    out.assign(data, std::size_t(size));
    return true;
}

PyObject* document_to_html(PyObject* self, PyObject* args, PyObject* kwargs) {
    PyObject* argv[3];
    if (!parse_args("Document.to_html()", args, kwargs,
                    {{"include_images", ParamKind::keyword_only, false},
                     {"include_color", ParamKind::keyword_only, false},
                     {"title", ParamKind::keyword_only, false}},
                    argv))
        return nullptr;
    HtmlOptions options;
    if (!bool_argument(argv[0], "include_images", options.include_images)) return nullptr;
    if (!bool_argument(argv[1], "include_color", options.include_color)) return nullptr;
    if (!optional_str_argument(argv[2], "title", options.title)) return nullptr;
    const auto& records = as_doc(self)->state->records;
    std::string html;
    if (!without_gil([&] { html = render_html(records, options); })) return nullptr;
    return str_from(html);
}

PyObject* document_heading_sizes(PyObject* self, PyObject* args, PyObject* kwargs) {
    if (!parse_args("Document.heading_sizes()", args, kwargs, {}, nullptr)) return nullptr;
    const HeadingTable table = heading_table(as_doc(self)->state->records);
    const auto levels = heading_list(table);
    PyObject* list = PyList_New(Py_ssize_t(levels.size()));
    if (!list) return nullptr;
    for (std::size_t i = 0; i < levels.size(); ++i) {
        PyObject* pair = Py_BuildValue("(di)", levels[i].first, levels[i].second);
        if (!pair) {
            Py_DECREF(list);
            return nullptr;
        }
        PyList_SetItem(list, Py_ssize_t(i), pair);
    }
    PyObject* result = Py_BuildValue("(dN)", table.body_size, list);  // steals list
    return result;
}

PyMethodDef document_methods[] = {
    {"page", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(document_page)),
     METH_VARARGS | METH_KEYWORDS,
     "page($self, number)\n--\n\nLook up a page by its 1-based number.\n\nRaises `IndexError` if "
     "there is no such page."},
    {"to_json", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(document_to_json)),
     METH_VARARGS | METH_KEYWORDS,
     "to_json($self)\n--\n\nSerialize the extracted document as pretty-printed JSON.\n\nThis is "
     "a presentation layer over the existing extraction model and\ndoes not rerun extraction or "
     "modify the extracted document."},
    {"to_html", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(document_to_html)),
     METH_VARARGS | METH_KEYWORDS,
     "to_html($self, *, include_images=True, include_color=True, title=None)\n--\n\nRender the "
     "document as a complete, standalone HTML page.\n\nReading order, headings inferred from type "
     "size, colour, tables with\ntheir direction stated, and images inlined as `data:` URIs.\n\n"
     "`include_images=False` leaves the pictures out, which for a\npicture-heavy document is the "
     "difference between a few kilobytes and a\nfew megabytes."},
    {"heading_sizes",
     reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(document_heading_sizes)),
     METH_VARARGS | METH_KEYWORDS,
     "heading_sizes($self)\n--\n\nThe type size the document's body text is set in, and the "
     "heading levels\ninferred from it.\n\nReturned as `(body_size, [(size, level), ...])`, "
     "largest first. A PDF\nnever says \"this is a heading\" \xE2\x80\x94 it says some text is "
     "larger \xE2\x80\x94 so this\nis a guess, and one worth being able to inspect. A document "
     "that signals\nheadings by weight or colour rather than size comes back with an empty\nlist: "
     "flat, not wrong."},
    {nullptr, nullptr, 0, nullptr},
};

PyGetSetDef document_getset[] = {
    {"text", get_text, nullptr,
     "The whole document's text, pages separated by a blank line.\n\n**Pages needing OCR "
     "contribute nothing.** A page whose text layer is\nmissing or unreadable must not quietly "
     "return plausible-looking garbage\nthat a caller mistakes for a result \xE2\x80\x94 see "
     "`pages_needing_ocr` for what\nwas left out, or read `page.text` to see it anyway.",
     nullptr},
    {"confidence", get_confidence, nullptr,
     "Mean per-page confidence, 0.0 to 1.0.\n\nPages needing OCR count as 0, so a document that "
     "is half scans scores\nabout 0.5 rather than a misleading 1.0.",
     nullptr},
    {"pages_needing_ocr", get_ocr, nullptr,
     "The 1-based numbers of the pages that `text` omitted. Hand these to an\nOCR engine.", nullptr},
    {"pages", get_pages, nullptr, "Every page, in document order.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyType_Slot document_slots[] = {
    {Py_tp_doc,
     const_cast<char*>("Document(path)\n--\n\nAn extracted PDF document.\n\nExtraction happens "
                       "once, when the object is constructed, so every property\nbelow is a plain "
                       "lookup that cannot fail.")},
    {Py_tp_new, reinterpret_cast<void*>(document_new)},
    {Py_tp_dealloc, reinterpret_cast<void*>(document_dealloc)},
    {Py_tp_methods, document_methods},
    {Py_tp_getset, document_getset},
    {Py_tp_repr, reinterpret_cast<void*>(document_repr)},
    {Py_tp_iter, reinterpret_cast<void*>(document_iter)},
    {Py_sq_length, reinterpret_cast<void*>(document_len)},
    {Py_mp_length, reinterpret_cast<void*>(document_len)},
    {0, nullptr},
};

PyType_Spec document_spec = {
    "murvo.Document",
    sizeof(DocumentObject),
    0,
    Py_TPFLAGS_DEFAULT | Py_TPFLAGS_IMMUTABLETYPE,
    document_slots,
};

}  // namespace

PyTypeObject* create_document_type(PyObject* module) {
    return reinterpret_cast<PyTypeObject*>(
        PyType_FromModuleAndSpec(module, &document_spec, nullptr));
}

// extract_text(path): the document text without building page objects.
PyObject* extract_text(PyObject*, PyObject* args, PyObject* kwargs) {
    PyObject* path;
    if (!parse_args("extract_text()", args, kwargs, {{"path"}}, &path)) return nullptr;
    std::vector<Page> records;
    if (!run_extraction(path, records)) return nullptr;
    return str_from(document_text(records));
}

}  // namespace murvo::py
