// py/lib/binding.hpp: shared pieces of the Python binding.
//
// The binding is thin: it parses arguments, releases the interpreter lock
// around the engine, and turns finished records into Python objects in one
// place (convert.cpp). No engine logic lives here and no PyObject* leaves
// py/lib.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/extract/records.hpp"

namespace murvo::py {

// The heap types and the exception class, created once at import.
struct Types {
    PyObject* error = nullptr;  // murvo.MurvoError
    PyObject* password_error = nullptr;  // murvo.PasswordError, a MurvoError
    PyTypeObject* document = nullptr;
    PyTypeObject* page = nullptr;
    PyTypeObject* line = nullptr;
    PyTypeObject* text_block = nullptr;
    PyTypeObject* image_block = nullptr;
    PyTypeObject* table_block = nullptr;
    PyTypeObject* cell = nullptr;
    PyTypeObject* word = nullptr;
};
extern Types types;

// ---- argument parsing (args.cpp) -------------------------------------------

enum class ParamKind { positional_or_keyword, keyword_only };

struct Param {
    const char* name;
    ParamKind kind = ParamKind::positional_or_keyword;
    bool required = true;
};

// Binds args/kwargs to `params` in order, writing borrowed references (or
// nullptr for an absent optional) to `out`. Raises TypeError with the
// call-error texts and returns false. `callable` is "Document.page()" style.
bool parse_args(const char* callable, PyObject* args, PyObject* kwargs,
                std::initializer_list<Param> params, PyObject** out);

// Adds the note "while processing '<name>'" to the pending exception
// (silently keeps the exception as it is when adding the note fails).
void note_argument(const char* name);

// A path argument through the file-system-path protocol, as file-system
// bytes. Raises (with the argument note) and returns false on failure.
bool path_argument(PyObject* obj, const char* name, std::string& out);

// What Document() and extract_text() read: a path, or the PDF's bytes
// (from a bytes-like object or a binary file object's read()). `name` is
// what stands for the input in messages: "<bytes>", the file object's
// `name`, or empty for a path.
struct Source {
    std::string path;
    std::optional<std::string> bytes;
    std::string name;
};

// A path, a bytes-like object or an object with read(). Raises (with the
// argument note) and returns false on failure. Nothing is written to disk.
bool source_argument(PyObject* obj, const char* name, Source& out);

// Raises the Python exception for an engine error.
void raise_extract_error(const ExtractError& error);

// Runs `f` (engine work) with the interpreter lock released, turning a C++
// exception into MemoryError / MurvoError. Returns false with the exception set.
template <class F>
bool without_gil(F&& f) {
    bool ok = true;
    bool oom = false;
    std::string what;
    Py_BEGIN_ALLOW_THREADS
    try {
        f();
    } catch (const std::bad_alloc&) {
        ok = false;
        oom = true;
    } catch (const std::exception& e) {
        ok = false;
        what = e.what();
    } catch (...) {
        ok = false;
        what = "internal error";
    }
    Py_END_ALLOW_THREADS
    if (!ok) {
        if (oom)
            PyErr_NoMemory();
        else
            PyErr_SetString(types.error, what.c_str());
    }
    return ok;
}

// ---- conversions (convert.cpp) ----------------------------------------------

PyObject* str_from(std::string_view utf8);
PyObject* bbox_tuple(const BBox& box);
// One Page object from its record; nullptr with an exception set on failure.
PyObject* make_page(const Page& page);
// The block objects of one record (TextBlock, ImageBlock, TableBlock).
PyObject* make_line(const Line& line);
PyObject* make_block(const Block& block);
// Where a Line object stands: its index in the page's lines and the index
// of the text block holding it (-1 for none); its words carry both.
void set_line_position(PyObject* line, long line_index, long block_index);
// A TextBlock's tuple of Line objects (borrowed).
PyObject* text_block_line_tuple(PyObject* block);
// Appends the line's Word objects to `list`; false with an exception set.
bool append_line_words(PyObject* list, PyObject* line);
// A new list holding the items of `tuple`.
PyObject* list_of(PyObject* tuple);

// A tuple of the objects `make` builds for each item; nullptr with an
// exception set when one fails.
template <class T, class F>
PyObject* tuple_of(const std::vector<T>& items, F make) {
    PyObject* t = PyTuple_New(Py_ssize_t(items.size()));
    if (!t) return nullptr;
    for (std::size_t i = 0; i < items.size(); ++i) {
        PyObject* o = make(items[i]);
        if (!o) {
            Py_DECREF(t);
            return nullptr;
        }
        PyTuple_SetItem(t, Py_ssize_t(i), o);
    }
    return t;
}

// ---- type creation -----------------------------------------------------------

PyTypeObject* create_document_type(PyObject* module);
PyTypeObject* create_page_type(PyObject* module);
// Line, TextBlock, ImageBlock, TableBlock, Cell, Word; false with an exception set.
bool create_object_types(PyObject* module);

// Frees an instance of a heap type and drops the type reference it holds.
void free_instance(PyObject* self);

}  // namespace murvo::py
