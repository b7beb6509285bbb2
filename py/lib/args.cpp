// Argument parsing with the module's own call-error texts, argument notes,
// and the mapping of engine errors to Python exceptions.
#include "py/lib/binding.hpp"

#include <cerrno>
#include <cstring>

namespace murvo::py {

namespace {

const char* was_were(Py_ssize_t n) { return n == 1 ? "was" : "were"; }

}  // namespace

// The array needs one slot per parameter. Positional arguments fill it by index and keywords by
// name, and a slot still null afterwards is an absent argument. Positional parameters must come
// before keyword-only ones in the list, since argument i goes straight to slot i. The borrowed
// references stay valid only while the caller holds args and kwargs.
bool parse_args(const char* callable, PyObject* args, PyObject* kwargs,
                std::initializer_list<Param> params, PyObject** out) {
    const Param* ps = params.begin();
    const Py_ssize_t np = Py_ssize_t(params.size());
    Py_ssize_t max_positional = 0, min_positional = 0;
    for (Py_ssize_t i = 0; i < np; ++i) {
        out[i] = nullptr;
        if (ps[i].kind == ParamKind::positional_or_keyword) {
            ++max_positional;
            // Ends up as the position of the last required one: a required then an optional
            // parameter give 1, so the message reads "from 1 to 2".
            if (ps[i].required) min_positional = max_positional;
        }
    }
    Py_ssize_t given = args ? PyTuple_Size(args) : 0;
    if (given > max_positional) {
        if (min_positional == max_positional)
            PyErr_Format(PyExc_TypeError, "%s takes %zd positional arguments but %zd %s given",
                         callable, max_positional, given, was_were(given));
        else
            PyErr_Format(PyExc_TypeError,
                         "%s takes from %zd to %zd positional arguments but %zd %s given", callable,
                         min_positional, max_positional, given, was_were(given));
        return false;
    }
    for (Py_ssize_t i = 0; i < given; ++i) out[i] = PyTuple_GetItem(args, i);

    if (kwargs && PyDict_Size(kwargs) > 0) {
        PyObject *key, *value;
        Py_ssize_t pos = 0;
        while (PyDict_Next(kwargs, &pos, &key, &value)) {
            if (!PyUnicode_Check(key)) {
                PyErr_Format(PyExc_TypeError, "%s keywords must be strings", callable);
                return false;
            }
            Py_ssize_t match = -1;
            for (Py_ssize_t i = 0; i < np; ++i) {
                if (PyUnicode_CompareWithASCIIString(key, ps[i].name) == 0) {
                    match = i;
                    break;
                }
            }
            if (match < 0) {
                PyErr_Format(PyExc_TypeError, "%s got an unexpected keyword argument '%U'",
                             callable, key);
                return false;
            }
            // A filled slot means the same parameter was already given by position.
            if (out[match]) {
                PyErr_Format(PyExc_TypeError, "%s got multiple values for argument '%s'", callable,
                             ps[match].name);
                return false;
            }
            out[match] = value;
        }
    }

    // Missing required parameters, positional ones first.
    for (ParamKind kind : {ParamKind::positional_or_keyword, ParamKind::keyword_only}) {
        std::vector<const char*> missing;
        for (Py_ssize_t i = 0; i < np; ++i)
            if (ps[i].kind == kind && ps[i].required && !out[i]) missing.push_back(ps[i].name);
        if (missing.empty()) continue;
        std::string names;
        for (std::size_t i = 0; i < missing.size(); ++i) {
            // Two names join as 'a' and 'b', three as 'a', 'b', and 'c': the comma before "and"
            // appears only with more than two.
            if (i) names += (i + 1 == missing.size()) ? (missing.size() > 2 ? ", and " : " and ") : ", ";
            names += "'";
            names += missing[i];
            names += "'";
        }
        PyErr_Format(PyExc_TypeError, "%s missing %zd required %s %s: %s", callable,
                     Py_ssize_t(missing.size()),
                     kind == ParamKind::keyword_only ? "keyword" : "positional",
                     missing.size() == 1 ? "argument" : "arguments", names.c_str());
        // Returning inside the loop means missing keyword-only arguments are reported only when no
        // positional one is missing.
        return false;
    }
    return true;
}

// The pending exception is taken out first because a method must not be called with one set, and
// normalised because its value may not be an exception object yet. Fetching hands over the
// references and restoring gives them back, so they need no release here. With nothing pending,
// nothing happens.
void note_argument(const char* name) {
    PyObject *type, *value, *tb;
    PyErr_Fetch(&type, &value, &tb);
    if (!type) return;
    PyErr_NormalizeException(&type, &value, &tb);
    if (value) {
        PyObject* r = PyObject_CallMethod(value, "add_note", "s",
                                          (std::string("while processing '") + name + "'").c_str());
        if (r)
            Py_DECREF(r);
        else
            PyErr_Clear();
    }
    PyErr_Restore(type, value, tb);
}

bool path_argument(PyObject* obj, const char* name, std::string& out) {
    PyObject* fs = PyOS_FSPath(obj);
    if (!fs) {
        note_argument(name);
        return false;
    }
    PyObject* bytes = nullptr;
    if (PyUnicode_Check(fs)) {
        bytes = PyUnicode_EncodeFSDefault(fs);
    } else {
        bytes = fs;
        // The extra reference lets both branches share the release of fs below.
        Py_INCREF(bytes);
    }
    Py_DECREF(fs);
    if (!bytes) {
        note_argument(name);
        return false;
    }
    char* data;
    Py_ssize_t len;
    if (PyBytes_AsStringAndSize(bytes, &data, &len) < 0) {
        Py_DECREF(bytes);
        note_argument(name);
        return false;
    }
    // The data pointer leads into the bytes object, so the copy must precede its release.
    out.assign(data, std::size_t(len));
    Py_DECREF(bytes);
    // Asking for the length lets NUL bytes through above; they are refused here because a C path
    // string would end at the first one. The output has been overwritten by then, so it means
    // nothing after this failure.
    if (out.find('\0') != std::string::npos) {
        PyErr_SetString(PyExc_ValueError, "embedded null byte");
        note_argument(name);
        return false;
    }
    return true;
}

namespace {

// Copies a bytes-like object's bytes; false (no exception) when `obj` has no buffer.
bool copy_buffer(PyObject* obj, std::string& out) {
    if (!PyObject_CheckBuffer(obj)) return false;
    Py_buffer view;
    // Some objects support buffers but cannot give a plain contiguous one, such as a strided
    // memoryview; clearing the error lets the caller try other readings.
    if (PyObject_GetBuffer(obj, &view, PyBUF_SIMPLE) < 0) {
        PyErr_Clear();
        return false;
    }
    out.assign(static_cast<const char*>(view.buf), std::size_t(view.len));
    PyBuffer_Release(&view);
    return true;
}

// The `name` of a file object when it is a str, else "<file>".
std::string file_name(PyObject* obj) {
    std::string out = "<file>";
    PyObject* n = PyObject_GetAttrString(obj, "name");
    if (!n) {
        PyErr_Clear();
        return out;
    }
    // The attribute can be something else, such as the integer descriptor of a file opened from
    // one.
    if (PyUnicode_Check(n)) {
        Py_ssize_t size = 0;
        if (const char* data = PyUnicode_AsUTF8AndSize(n, &size))
            out.assign(data, std::size_t(size));
        else
            PyErr_Clear();
    }
    Py_DECREF(n);
    return out;
}

}  // namespace

bool source_argument(PyObject* obj, const char* name, Source& out) {
    // A str or path-like object is a path, whatever else it offers.
    if (PyUnicode_Check(obj) || PyObject_HasAttrString(obj, "__fspath__"))
        return path_argument(obj, name, out.path);
    // Buffers are tried before read(), so an object offering both, such as an mmap, is taken whole
    // and not from its current position.
    std::string data;
    if (copy_buffer(obj, data)) {
        out.bytes = std::move(data);
        out.name = "<bytes>";
        return true;
    }
    if (PyObject_HasAttrString(obj, "read")) {
        out.name = file_name(obj);
        PyObject* got = PyObject_CallMethod(obj, "read", nullptr);
        if (!got) {
            note_argument(name);
            return false;
        }
        // A file opened in text mode fails here, as str has no buffer. The type name is fetched
        // while the result is still held; if that fetch fails, its own exception stands instead.
        const bool ok = copy_buffer(got, data);
        if (!ok) {
            PyObject* type_name = PyType_GetName(Py_TYPE(got));
            if (type_name) {
                PyErr_Format(PyExc_TypeError, "read() of %s returned %U, not bytes",
                             out.name.c_str(), type_name);
                Py_DECREF(type_name);
            }
        }
        Py_DECREF(got);
        if (!ok) {
            note_argument(name);
            return false;
        }
        out.bytes = std::move(data);
        return true;
    }
    // Nothing else matched, so the path conversion is called for its TypeError and argument note.
    return path_argument(obj, name, out.path);
}

void raise_extract_error(const ExtractError& error) {
    PyObject* kind = types.error;
    switch (error.kind) {
        case ExtractError::Kind::unreadable:
            // The system error number picks the closest built-in exception; any other value gives
            // plain OSError.
            if (error.os_errno == ENOENT)
                kind = PyExc_FileNotFoundError;
            else if (error.os_errno == EISDIR)
                kind = PyExc_IsADirectoryError;
            else if (error.os_errno == EACCES || error.os_errno == EPERM)
                kind = PyExc_PermissionError;
            else
                kind = PyExc_OSError;
            break;
        case ExtractError::Kind::malformed: kind = types.error; break;
        case ExtractError::Kind::missing_page: kind = PyExc_IndexError; break;
        case ExtractError::Kind::password: kind = types.password_error; break;
    }
    PyObject* msg = str_from(error.message());
    if (!msg) return;
    // The exception takes its own reference to the message. Built from one string, the OSError
    // kinds carry the text but leave errno unset.
    PyErr_SetObject(kind, msg);
    Py_DECREF(msg);
}

}  // namespace murvo::py
