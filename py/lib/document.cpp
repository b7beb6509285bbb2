// murvo.Document: runs the extraction once, in its constructor, and keeps
// the records for the renderings.
#include <algorithm>

#include "core/extract/format.hpp"
#include "core/driver/driver.hpp"
#include "core/html/html.hpp"
#include "core/json/json.hpp"
#include "core/markdown/markdown.hpp"
#include "py/lib/binding.hpp"

namespace murvo::py {

namespace {

// Turns Python arguments into extraction options, runs the engine once with the interpreter lock
// released, and serves the result as a Python object. document_new extracts before it allocates,
// then moves the records into a DocumentState and lets fill build the text, the page tuple and the
// OCR tuple. The state does not change after that, so getters hand out stored values and the
// renderers can read the records without the lock. extract_text shares the argument checks and the
// extraction but goes straight from records to text. A failure travels up as false or null with a
// Python exception set.
struct DocumentState {
    // The order matters: the page tuple is built from these one for one, and document_page uses an
    // index found here to read that tuple.
    std::vector<Page> records;
    // Stays 0 until the last step of fill, which computes it from the records.
    double confidence = 0;
    DocumentInfo info;
    // Changes the wording of the error in document_page, which then lists the pages held, since a
    // missing number may still exist in the file.
    bool selected = false;  // made with pages=: holds only those pages
};

// Page numbers (ascending) as runs: "1-3, 7".
std::string page_runs(const std::vector<Page>& pages) {
    std::string out;
    // The loop has no step of its own: i jumps past the run just written. For 1, 2, 3, 7 the first
    // pass takes i=0 to j=2 and writes "1-3", the second starts at i=3 and adds ", 7". An empty
    // vector gives an empty string.
    for (std::size_t i = 0; i < pages.size();) {
        std::size_t j = i;
        while (j + 1 < pages.size() && pages[j + 1].number == pages[j].number + 1) ++j;
        if (!out.empty()) out += ", ";
        out += std::to_string(pages[i].number);
        // A run of one page has j equal to i and is written as the bare number, not as "7-7".
        if (j > i) out += "-" + std::to_string(pages[j].number);
        i = j + 1;
    }
    return out;
}

struct DocumentObject {
    // Must stay first, since as_doc converts between PyObject* and DocumentObject* by a plain cast
    // of the address.
    PyObject_HEAD
    DocumentState* state;
    // The three Python members are owned references. They are null between allocation and fill,
    // and non-null in an object that Python code has received.
    PyObject* text;   // str
    PyObject* pages;  // tuple of Page
    PyObject* ocr;    // tuple of int
};

// Unchecked cast: the caller must already know that self is a Document, as the slots and methods
// of this type do.
DocumentObject* as_doc(PyObject* self) { return reinterpret_cast<DocumentObject*>(self); }

// Also runs on a half-built object when document_new gives up, so it accepts a null state and null
// members.
void document_dealloc(PyObject* self) {
    DocumentObject* d = as_doc(self);
    delete d->state;
    Py_XDECREF(d->text);
    Py_XDECREF(d->pages);
    Py_XDECREF(d->ocr);
    // Comes last because the members above live inside the memory of the instance.
    free_instance(self);
}

// Builds the Python side of a document from its records (lock held).
bool fill(DocumentObject* d) {
    // Needs d->state in place already. On failure the members made so far are left for
    // document_dealloc to release.
    const auto& pages = d->state->records;
    d->text = str_from(document_text(pages));
    if (!d->text) return false;
    d->pages = PyTuple_New(Py_ssize_t(pages.size()));
    if (!d->pages) return false;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        // make_page returns a new reference, and PyTuple_SetItem below takes it over, so the loop
        // releases nothing. If it fails, the tuple still has empty slots, which its deallocation
        // tolerates.
        PyObject* p = make_page(pages[i]);
        if (!p) return false;
        PyTuple_SetItem(d->pages, Py_ssize_t(i), p);
    }
    // Holds page numbers, not positions in the page tuple; the two differ when the document was
    // made with a selection such as pages=[5, 9].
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

// A keyword that must be an actual bool (not merely truthy).
bool bool_argument(PyObject* obj, const char* name, bool& out) {
    // An absent keyword arrives as a null pointer and leaves out untouched, so the default is
    // whatever the caller stored there before the call.
    if (!obj) return true;
    if (!PyBool_Check(obj)) {
        // If even the type name cannot be fetched, PyType_GetName has set an exception of its own,
        // and that one is reported instead.
        PyObject* type_name = PyType_GetName(Py_TYPE(obj));
        if (type_name) {
            PyErr_Format(PyExc_TypeError, "%s must be a bool, not %U", name, type_name);
            Py_DECREF(type_name);
        }
        note_argument(name);
        return false;
    }
    // Python has exactly one True object, so comparing addresses is enough once the type is known
    // to be bool.
    out = obj == Py_True;
    return true;
}

// None (keep the default) or a str.
bool optional_str_argument(PyObject* obj, const char* name, std::string& out) {
    // Leaves out as the caller set it, so None and an absent keyword have the same effect.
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
    // The buffer belongs to the str object, so the bytes are copied into out below. The call fails
    // for text with no UTF-8 form, such as a lone surrogate.
    const char* data = PyUnicode_AsUTF8AndSize(obj, &size);
    if (!data) {
        note_argument(name);
        return false;
    }
    // Copies by length, so a NUL character inside the text does not cut it short.
    out.assign(data, std::size_t(size));
    return true;
}

// The keyword-only options shared by Document() and extract_text().
constexpr std::initializer_list<Param> option_params = {
    {"order", ParamKind::keyword_only, false},   {"threads", ParamKind::keyword_only, false},
    {"pages", ParamKind::keyword_only, false},   {"password", ParamKind::keyword_only, false},
    {"annotations", ParamKind::keyword_only, false},
};
// Has to equal the length of option_params. Both entry points size argv as 1 + 5 slots, with the
// path in slot 0 and the options after it in list order.
constexpr std::size_t option_count = 5;

// Returns false in each case, so that a checker can write "return type_error(...)" and set the
// exception and its own result in one step.
bool type_error(PyObject* obj, const char* name, const char* wanted) {
    PyObject* type_name = PyType_GetName(Py_TYPE(obj));
    if (type_name) {
        PyErr_Format(PyExc_TypeError, "%s must be %s, not %U", name, wanted, type_name);
        Py_DECREF(type_name);
    }
    note_argument(name);
    return false;
}

// An absent keyword keeps the order already in out. None is not accepted here, unlike for threads,
// pages and password: it is not a str and raises TypeError.
bool order_argument(PyObject* obj, ReadingOrder& out) {
    if (!obj) return true;
    if (!PyUnicode_Check(obj)) return type_error(obj, "order", "a str");
    const char* s = PyUnicode_AsUTF8AndSize(obj, nullptr);
    if (!s) return false;
    const std::string_view v = s;
    // The comparison is exact and case-sensitive, so "Auto" ends in the ValueError below.
    if (v == "auto") out = ReadingOrder::automatic;
    else if (v == "structure") out = ReadingOrder::structure;
    else if (v == "layout") out = ReadingOrder::layout;
    else {
        PyErr_Format(PyExc_ValueError, "order must be 'auto', 'structure' or 'layout', not %R", obj);
        note_argument("order");
        return false;
    }
    return true;
}

// None (one thread per core) or a positive int.
bool threads_argument(PyObject* obj, unsigned& out) {
    // Written before the first return, so an absent keyword or None gives 0 whatever the options
    // held. An explicit 0 is refused further down, which keeps 0 free for this meaning.
    out = 0;
    if (!obj || obj == Py_None) return true;
    // bool is a subclass of int in Python, so without the first test threads=True would pass as
    // one thread.
    if (PyBool_Check(obj) || !PyLong_Check(obj)) return type_error(obj, "threads", "None or an int");
    long n = PyLong_AsLong(obj);
    // -1 is both a legal value and the error signal of PyLong_AsLong, so the pending exception
    // decides. A real -1 goes on to the check for values below 1.
    if (n == -1 && PyErr_Occurred()) {
        note_argument("threads");
        return false;
    }
    if (n < 1) {
        PyErr_SetString(PyExc_ValueError, "threads must be at least 1");
        note_argument("threads");
        return false;
    }
    // Large requests are capped, not refused: 5000 becomes 1024. The cap also keeps the value
    // within unsigned.
    out = n > 1024 ? 1024u : unsigned(n);
    return true;
}

// A range of step 1 as the span (first, last) it covers; false (no error)
// for anything else.
bool range_span(PyObject* obj, ExtractOptions& options, bool& failed) {
    // Tells apart the two meanings of a true result: with failed false the range was handled, with
    // failed true a Python exception is set and the caller must stop. It is reset here because
    // pages_argument reuses one flag for many items.
    failed = false;
    if (!PyObject_TypeCheck(obj, &PyRange_Type)) return false;
    long long bounds[3];
    const char* names[3] = {"start", "stop", "step"};
    for (int i = 0; i < 3; ++i) {
        PyObject* v = PyObject_GetAttrString(obj, names[i]);
        // The -1 for a missing attribute is just a filler: the exception check below catches that
        // case before the bound is used.
        bounds[i] = v ? PyLong_AsLongLong(v) : -1;
        Py_XDECREF(v);
        if (PyErr_Occurred()) {
            // The exception has to be cleared, since a false result promises the caller that none
            // is pending.
            PyErr_Clear();
            return false;  // past 64 bits: read item by item
        }
    }
    // A range such as range(1, 10, 2) is left to the caller, which iterates over it and collects
    // 1, 3, 5, 7 and 9.
    if (bounds[2] != 1) return false;
    // Adds no span but still counts as handled, so an empty range inside a list is skipped.
    // Whether anything at all was named is decided in pages_argument.
    if (bounds[1] <= bounds[0]) return true;  // names no page
    if (bounds[0] < 1 || bounds[0] > 0xFFFFFFFFll) {
        PyErr_Format(PyExc_ValueError, "page numbers start at 1 and fit in 32 bits, not %lld",
                     bounds[0]);
        note_argument("pages");
        failed = true;
        return true;
    }
    // A Python range leaves out its stop while a span includes its last page, hence the minus one:
    // range(1, 5) becomes (1, 4). A stop beyond 32 bits is cut to 4294967295, so only the start
    // can make a range invalid here.
    options.page_spans.emplace_back(std::uint32_t(bounds[0]),
                                    std::uint32_t(std::min(bounds[1] - 1, 0xFFFFFFFFll)));
    return true;
}

// None (every page), or a range or an iterable of 1-based page numbers and
// ranges; numbers are kept sorted and unique, ranges are clipped to the
// document as slices are.
bool pages_argument(PyObject* obj, ExtractOptions& options) {
    if (!obj || obj == Py_None) return true;
    bool failed = false;
    // A range given directly never fills options.pages unless its step is not 1 or a bound does
    // not fit, in which case control falls through to the item loop.
    if (range_span(obj, options, failed)) {
        if (failed) return false;
        // Reached with no span when the range was empty, such as range(3, 3). Accepting it would
        // leave the options looking as if no selection had been asked for.
        if (options.page_spans.empty()) {
            PyErr_SetString(PyExc_ValueError, "pages names no page");
            note_argument("pages");
            return false;
        }
        return true;
    }
    std::vector<std::uint32_t>& out = options.pages;
    // Both types are iterable, and bytes even yield ints, so b"12" would otherwise be read as the
    // page numbers 49 and 50.
    if (PyUnicode_Check(obj) || PyBytes_Check(obj))
        return type_error(obj, "pages", "None or an iterable of page numbers");
    PyObject* it = PyObject_GetIter(obj);
    if (!it) {
        // Replaces the exception of PyObject_GetIter with the message that names the argument.
        PyErr_Clear();
        return type_error(obj, "pages", "None or an iterable of page numbers");
    }
    while (PyObject* item = PyIter_Next(it)) {
        // Lets a list mix numbers and ranges: [2, range(5, 8)] gives page 2 and the span (5, 7).
        if (range_span(item, options, failed)) {
            Py_DECREF(item);
            if (!failed) continue;
            Py_DECREF(it);
            return false;
        }
        // The bool test comes first because True would otherwise pass as page 1.
        if (PyBool_Check(item) || !PyLong_Check(item)) {
            type_error(item, "page numbers", "int");
            Py_DECREF(item);
            Py_DECREF(it);
            return false;
        }
        long long n = PyLong_AsLongLong(item);
        // The value has been copied into n, so the item can be released before the range checks
        // and their early return.
        Py_DECREF(item);
        if (n == -1 && PyErr_Occurred()) {
            PyErr_Clear();
            // A number too large for 64 bits is replaced by 4294967296, one above the highest page
            // number, so that the check below rejects it by the same path as other out-of-range
            // numbers.
            n = 0x100000000ll;
        }
        if (n < 1 || n > 0xFFFFFFFFll) {
            Py_DECREF(it);
            PyErr_Format(PyExc_ValueError, "page numbers start at 1 and fit in 32 bits, not %lld", n);
            note_argument("pages");
            return false;
        }
        out.push_back(std::uint32_t(n));
    }
    Py_DECREF(it);
    // PyIter_Next returns null both at the end and when the iterator raised, so the loop alone
    // cannot tell them apart. Without this test an exception half way would pass as a shorter
    // list.
    if (PyErr_Occurred()) {
        note_argument("pages");
        return false;
    }
    // Catches an empty iterable and one made up of empty ranges.
    if (out.empty() && options.page_spans.empty()) {
        PyErr_SetString(PyExc_ValueError, "pages names no page");
        note_argument("pages");
        return false;
    }
    // Sorting has to come first, since std::unique drops only neighbours that are equal: 3, 1, 3
    // becomes 1, 3, 3 and then 1, 3. Spans are not merged with these numbers.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return true;
}

// Takes the five slots after the path, in the order of option_params; a change of order there must
// be repeated in these indexes. Checking stops at the first bad argument, so at most one error is
// reported.
bool options_from(PyObject* const* argv, ExtractOptions& options) {
    if (!order_argument(argv[0], options.order)) return false;
    if (!threads_argument(argv[1], options.threads)) return false;
    if (!pages_argument(argv[2], options)) return false;
    // Absent and None are filtered out here, so options.password is assigned only when the caller
    // gave a value.
    if (argv[3] && argv[3] != Py_None) {
        std::string password;
        if (!optional_str_argument(argv[3], "password", password)) return false;
        options.password = std::move(password);
    }
    return bool_argument(argv[4], "annotations", options.annotations);
}

// Runs the engine on a path, bytes or file argument with the lock released.
bool run_extraction(PyObject* path_obj, const ExtractOptions& options, std::vector<Page>& out,
                    DocumentInfo* info = nullptr) {
    // Filled while the lock is still held, because reading path_obj needs the interpreter. The
    // work below uses this C++ value and no Python object.
    Source source;
    if (!source_argument(path_obj, "path", source)) return false;
    // Optional because the result comes into being inside the lambda, and a Result has to be built
    // from a value or an error.
    std::optional<Result<std::vector<Page>>> result;
    if (!without_gil([&] {
            DocumentInfo unused;
            // The engine wants somewhere to write the document information; extract_text passes no
            // info, so it goes into a local that is dropped.
            DocumentInfo& into = info ? *info : unused;
            // Bytes take precedence when the source holds them, and are moved into the engine.
            // Otherwise the engine opens the path itself.
            result.emplace(source.bytes
                               ? extract_document_bytes(std::move(*source.bytes), options, into)
                               : extract_document(source.path, options, into));
        }))
        return false;
    // Runs after the lock is held again, which raising a Python exception requires.
    if (!result->ok()) {
        raise_extract_error(result->error());
        return false;
    }
    out = std::move(result->value());
    return true;
}

// Does the whole job of construction, so there is no separate __init__ step that could be skipped
// or run twice.
PyObject* document_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
    PyObject* argv[1 + option_count];
    if (!parse_args("Document.__new__()", args, kwargs,
                    {{"path"}, option_params.begin()[0], option_params.begin()[1],
                     option_params.begin()[2], option_params.begin()[3], option_params.begin()[4]},
                    argv))
        return nullptr;
    ExtractOptions options;
    if (!options_from(argv + 1, options)) return nullptr;
    std::vector<Page> records;
    DocumentInfo info;
    // Done before allocation, so a failed extraction leaves no Python object to take apart.
    if (!run_extraction(argv[0], options, records, &info)) return nullptr;
    // The allocator returns zeroed memory, and that is what lets document_dealloc run on an object
    // whose members were never set.
    auto alloc = reinterpret_cast<allocfunc>(PyType_GetSlot(type, Py_tp_alloc));
    PyObject* self = alloc(type, 0);
    if (!self) return nullptr;
    DocumentObject* d = as_doc(self);
    // The nothrow form gives null instead of an exception, which must not cross into the C code of
    // the interpreter.
    d->state = new (std::nothrow)
        DocumentState{std::move(records), 0, std::move(info), !options.pages.empty() || !options.page_spans.empty()};
    if (!d->state) {
        Py_DECREF(self);
        return PyErr_NoMemory();
    }
    // Dropping the one reference to self runs document_dealloc, which frees the state and those
    // members fill had finished.
    if (!fill(d)) {
        Py_DECREF(self);
        return nullptr;
    }
    return self;
}

// Returns the stored str itself with one more reference; a str cannot be changed, so sharing it is
// harmless.
PyObject* get_text(PyObject* self, void*) {
    Py_INCREF(as_doc(self)->text);
    return as_doc(self)->text;
}
PyObject* get_confidence(PyObject* self, void*) {
    return PyFloat_FromDouble(as_doc(self)->state->confidence);
}
// The tuple is turned into a list for the caller, who may change that list without affecting the
// document. The pages getter does the same.
PyObject* get_ocr(PyObject* self, void*) { return list_of(as_doc(self)->ocr); }
PyObject* get_pages(PyObject* self, void*) { return list_of(as_doc(self)->pages); }

// Gives a new reference in both cases, so callers release the result without asking which it was.
PyObject* optional_str(const std::optional<std::string>& s) {
    if (!s) Py_RETURN_NONE;
    return str_from(*s);
}

PyObject* get_metadata(PyObject* self, void*) {
    const DocumentInfo& info = as_doc(self)->state->info;
    PyObject* dict = PyDict_New();
    if (!dict) return nullptr;
    // Pairs of key and address: the texts stay in the state and are converted one by one below.
    const std::pair<const char*, const std::optional<std::string>*> fields[] = {
        {"title", &info.title},
        {"author", &info.author},
        {"subject", &info.subject},
        {"keywords", &info.keywords},
        {"creator", &info.creator},
        {"producer", &info.producer},
        {"creation_date", &info.creation_date},
        {"modification_date", &info.modification_date},
    };
    for (const auto& [key, value] : fields) {
        PyObject* v = optional_str(*value);
        // PyDict_SetItemString adds its own reference and does not take over v, so v is released
        // on the failure path here and after success below.
        if (!v || PyDict_SetItemString(dict, key, v) < 0) {
            Py_XDECREF(v);
            Py_DECREF(dict);
            return nullptr;
        }
        Py_DECREF(v);
    }
    return dict;
}

PyObject* get_outline(PyObject* self, void*) {
    const auto& outline = as_doc(self)->state->info.outline;
    PyObject* list = PyList_New(Py_ssize_t(outline.size()));
    if (!list) return nullptr;
    for (std::size_t i = 0; i < outline.size(); ++i) {
        const OutlineItem& item = outline[i];
        PyObject* title = str_from(item.title);
        // None is given a reference of its own so that page can be released in the same way as a
        // number. It stands for a bookmark without a page.
        PyObject* page = item.page ? PyLong_FromUnsignedLong(*item.page) : (Py_INCREF(Py_None), Py_None);
        // "O" adds references instead of taking them over, so title and page are released right
        // afterwards whether or not the tuple was made. The cast matches "k", which reads an
        // unsigned long from the variable arguments.
        PyObject* entry = title && page ? Py_BuildValue("(kOO)", (unsigned long)item.level, title, page) : nullptr;
        Py_XDECREF(title);
        Py_XDECREF(page);
        if (!entry) {
            Py_DECREF(list);
            return nullptr;
        }
        PyList_SetItem(list, Py_ssize_t(i), entry);
    }
    return list;
}

PyObject* document_page(PyObject* self, PyObject* args, PyObject* kwargs) {
    PyObject* arg;
    if (!parse_args("Document.page()", args, kwargs, {{"number"}}, &arg)) return nullptr;
    // Accepts any object with __index__, such as an integer from a numeric library, and refuses
    // floats and strings.
    PyObject* index = PyNumber_Index(arg);
    if (!index) {
        note_argument("number");
        return nullptr;
    }
    unsigned long long number = PyLong_AsUnsignedLongLong(index);
    Py_DECREF(index);
    // Negative numbers and those beyond 64 bits raise OverflowError in the conversion above.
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
    // Compares page numbers instead of using number - 1 as an index, because a document made with
    // a selection has gaps: with pages 1, 2, 3 and 7, number 7 is found at index 3. Zero matches
    // nothing and ends in an IndexError.
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (records[i].number == number) {
            // PyTuple_GetItem lends its reference, so one is added before the page is returned.
            // Asking twice for a page gives the same object.
            PyObject* p = PyTuple_GetItem(as_doc(self)->pages, Py_ssize_t(i));
            Py_INCREF(p);
            return p;
        }
    }
    if (as_doc(self)->state->selected) {
        // With pages 1, 2, 3 and 7 held, asking for 5 says "no page 5: this Document holds only
        // pages 1-3, 7".
        const std::string held = page_runs(records);
        PyErr_Format(PyExc_IndexError, "no page %llu: this Document holds only page%s %s", number,
                     records.size() == 1 ? "" : "s", held.c_str());
        return nullptr;
    }
    PyErr_Format(PyExc_IndexError, "no page %llu", number);
    return nullptr;
}

// Counts the pages held, not those of the file. Python also uses it for truth tests, so a document
// without pages is false.
Py_ssize_t document_len(PyObject* self) { return PyTuple_Size(as_doc(self)->pages); }

PyObject* document_iter(PyObject* self) {
    // Iterates over a list made for this call, so two loops over one document do not disturb each
    // other.
    PyObject* list = list_of(as_doc(self)->pages);
    if (!list) return nullptr;
    PyObject* it = PyObject_GetIter(list);
    // The iterator holds its own reference to the list, so this one can go. If the iterator could
    // not be made, the list is freed here.
    Py_DECREF(list);
    return it;
}

PyObject* document_repr(PyObject* self) {
    DocumentObject* d = as_doc(self);
    // For two pages, one of them needing OCR, and a confidence of 0.5 the result reads "<Document
    // 2 page(s), confidence=0.50, 1 needing OCR>".
    std::string s = "<Document " + std::to_string(PyTuple_Size(d->pages)) +
                    " page(s), confidence=" + format_fixed(d->state->confidence, 2) + ", " +
                    std::to_string(PyTuple_Size(d->ocr)) + " needing OCR>";
    return str_from(s);
}

// ---- renderings ------------------------------------------------------------------

PyObject* document_to_json(PyObject* self, PyObject* args, PyObject* kwargs) {
    PyObject* argv[1];
    if (!parse_args("Document.to_json()", args, kwargs,
                    {{"words", ParamKind::keyword_only, false}}, argv))
        return nullptr;
    // The default when the keyword is absent; it has to agree with the signature in the method's
    // docstring.
    bool words = false;
    if (!bool_argument(argv[0], "words", words)) return nullptr;
    const auto& records = as_doc(self)->state->records;
    std::string json;
    // The records can be read without the lock because nothing changes them after construction,
    // and the caller's reference to self keeps them alive. The lambda touches no Python object.
    if (!without_gil([&] { json = render_json(records, words); })) return nullptr;
    return str_from(json);
}

PyObject* document_to_html(PyObject* self, PyObject* args, PyObject* kwargs) {
    PyObject* argv[3];
    if (!parse_args("Document.to_html()", args, kwargs,
                    {{"include_images", ParamKind::keyword_only, false},
                     {"include_color", ParamKind::keyword_only, false},
                     {"title", ParamKind::keyword_only, false}},
                    argv))
        return nullptr;
    // Absent keywords keep the defaults of HtmlOptions, since the checkers leave their target
    // alone. The indexes below follow the order of the parameter list above.
    HtmlOptions options;
    if (!bool_argument(argv[0], "include_images", options.include_images)) return nullptr;
    if (!bool_argument(argv[1], "include_color", options.include_color)) return nullptr;
    if (!optional_str_argument(argv[2], "title", options.title)) return nullptr;
    const auto& records = as_doc(self)->state->records;
    std::string html;
    // The rendering ends up in a C++ string, and the Python str is made after the lock is held
    // again.
    if (!without_gil([&] { html = render_html(records, options); })) return nullptr;
    return str_from(html);
}

PyObject* document_to_markdown(PyObject* self, PyObject* args, PyObject* kwargs) {
    PyObject* argv[1];
    if (!parse_args("Document.to_markdown()", args, kwargs,
                    {{"include_images", ParamKind::keyword_only, false}}, argv))
        return nullptr;
    // As for HTML, an absent keyword keeps the default held in this struct.
    MarkdownOptions options;
    if (!bool_argument(argv[0], "include_images", options.include_images)) return nullptr;
    const auto& records = as_doc(self)->state->records;
    std::string markdown;
    if (!without_gil([&] { markdown = render_markdown(records, options); })) return nullptr;
    return str_from(markdown);
}

PyObject* document_heading_sizes(PyObject* self, PyObject* args, PyObject* kwargs) {
    if (!parse_args("Document.heading_sizes()", args, kwargs, {}, nullptr)) return nullptr;
    // Worked out from the records on each call; nothing is cached in the document.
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
    // The list's reference goes into the tuple, so there is nothing to release after this call.
    PyObject* result = Py_BuildValue("(dN)", table.body_size, list);  // steals list
    return result;
}

PyObject* document_tables(PyObject* self, PyObject* args, PyObject* kwargs) {
    if (!parse_args("Document.tables()", args, kwargs, {}, nullptr)) return nullptr;
    // Argument-dependent lookup on the record type finds the function that takes the records; this
    // method has the same name but other parameters.
    const auto tables = document_tables(as_doc(self)->state->records);
    PyObject* out = PyList_New(Py_ssize_t(tables.size()));
    if (!out) return nullptr;
    for (std::size_t t = 0; t < tables.size(); ++t) {
        PyObject* rows = PyList_New(Py_ssize_t(tables[t].size()));
        if (!rows) {
            Py_DECREF(out);
            return nullptr;
        }
        // The still empty row list is attached to out at once, and the same is done with rows
        // below. From then on releasing out frees the whole structure, so the error paths need
        // only one release.
        PyList_SetItem(out, Py_ssize_t(t), rows);
        for (std::size_t r = 0; r < tables[t].size(); ++r) {
            PyObject* row = PyList_New(Py_ssize_t(tables[t][r].size()));
            if (!row) {
                Py_DECREF(out);
                return nullptr;
            }
            PyList_SetItem(rows, Py_ssize_t(r), row);
            for (std::size_t c = 0; c < tables[t][r].size(); ++c) {
                PyObject* text = str_from(tables[t][r][c]);
                if (!text) {
                    Py_DECREF(out);
                    return nullptr;
                }
                PyList_SetItem(row, Py_ssize_t(c), text);
            }
        }
    }
    return out;
}

// The text before "--" in each docstring is what Python shows as the signature, so a changed
// parameter or default must be changed there too. The casts store functions with a third, keyword
// argument as PyCFunction; METH_KEYWORDS makes the interpreter call them with all three.
PyMethodDef document_methods[] = {
    {"page", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(document_page)),
     METH_VARARGS | METH_KEYWORDS,
     "page($self, number)\n--\n\nLook up a page by its 1-based number.\n\nRaises `IndexError` if "
     "there is no such page."},
    {"to_json", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(document_to_json)),
     METH_VARARGS | METH_KEYWORDS,
     "to_json($self, *, words=False)\n--\n\nSerialize the extracted document as pretty-printed "
     "JSON.\n\nThis is a presentation layer over the existing extraction model and\ndoes not "
     "rerun extraction or modify the extracted document."},
    {"to_html", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(document_to_html)),
     METH_VARARGS | METH_KEYWORDS,
     "to_html($self, *, include_images=True, include_color=True, title=None)\n--\n\nRender the "
     "document as a complete, standalone HTML page.\n\nReading order, headings inferred from type "
     "size, colour, tables with\ntheir direction stated, and images inlined as `data:` URIs.\n\n"
     "`include_images=False` leaves the pictures out, which for a\npicture-heavy document is the "
     "difference between a few kilobytes and a\nfew megabytes."},
    {"to_markdown",
     reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(document_to_markdown)),
     METH_VARARGS | METH_KEYWORDS,
     "to_markdown($self, *, include_images=False)\n--\n\nRender the document as Markdown, the "
     "form retrieval pipelines index.\n\nHeadings from the heading sizes, one paragraph per text "
     "block, tables\nas pipe tables with the first row as header, and a comment\n"
     "`<!-- page N -->` before each page. A page needing OCR is only the\ncomment "
     "`<!-- page N: needs OCR (reasons) -->`.\n\n`include_images=True` links each decoded "
     "image as `![](pN-NAME.EXT)`,\nthe name the command line's `--images` saves it under."},
    {"tables", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(document_tables)),
     METH_VARARGS | METH_KEYWORDS,
     "tables($self)\n--\n\nThe document's tables as lists of rows of strings, as `to_rows()` "
     "gives\nthem, with a table continued over several pages joined into one: the\nparts that "
     "`TableBlock.continues` marks follow the first, leaving out\nthe header rows they repeat."},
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

// The null in the setter position makes an attribute read-only.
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
    {"metadata", get_metadata, nullptr,
     "What the document says about itself: a dict with the keys `title`,\n`author`, `subject`, "
     "`keywords`, `creator`, `producer`,\n`creation_date` and `modification_date`, each a str "
     "or `None`.\n\nDates are as written in the file (`\"D:20240131120000+03'00'\"`).",
     nullptr},
    {"outline", get_outline, nullptr,
     "The bookmarks, in document order: `(level, title, page)` tuples,\nlevel 1 at the top, "
     "page the 1-based page number or `None` when\nthe bookmark points at no page of this "
     "document.",
     nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// The length function fills both the sequence and the mapping slot. There is no item slot, so
// doc[0] is not supported and page() is the way to a single page.
PyType_Slot document_slots[] = {
    {Py_tp_doc,
     const_cast<char*>("Document(path, *, order=\"auto\", threads=None, pages=None, password=None, annotations=True)\n--\n\nAn extracted PDF document.\n\nExtraction happens "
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

// Without the base type flag Python code cannot subclass Document, so document_new is called for
// this type alone. The immutable flag stops attributes from being set on the class.
PyType_Spec document_spec = {
    "murvo.Document",
    sizeof(DocumentObject),
    0,
    Py_TPFLAGS_DEFAULT | Py_TPFLAGS_IMMUTABLETYPE,
    document_slots,
};

}  // namespace

// Returns a new reference, or null with an exception set; add_type checks for the null.
PyTypeObject* create_document_type(PyObject* module) {
    return reinterpret_cast<PyTypeObject*>(
        PyType_FromModuleAndSpec(module, &document_spec, nullptr));
}

// extract_text(path): the document text without building page objects.
PyObject* extract_text(PyObject*, PyObject* args, PyObject* kwargs) {
    // Same layout as in document_new: the path in slot 0, the five options from slot 1.
    PyObject* argv[1 + option_count];
    if (!parse_args("extract_text()", args, kwargs,
                    {{"path"}, option_params.begin()[0], option_params.begin()[1],
                     option_params.begin()[2], option_params.begin()[3], option_params.begin()[4]},
                    argv))
        return nullptr;
    ExtractOptions options;
    if (!options_from(argv + 1, options)) return nullptr;
    std::vector<Page> records;
    if (!run_extraction(argv[0], options, records)) return nullptr;
    // Uses the same document_text as fill, so the result equals the text attribute of a Document
    // made with the same arguments.
    return str_from(document_text(records));
}

}  // namespace murvo::py
