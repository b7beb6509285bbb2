// The murvo extension module: its exception, extract_text and the classes.
#include "py/lib/binding.hpp"

namespace murvo::py {

// Sets up the importable module: creates the exceptions and types, stores them in the shared types
// table and publishes them with extract_text. The other files read that table to create instances,
// so it must be filled before a document is built. A failing step jumps to one exit that drops the
// module.
Types types;

// Defined next to the Document class; it has to stay outside the unnamed namespace to link.
PyObject* extract_text(PyObject* self, PyObject* args, PyObject* kwargs);

namespace {

PyMethodDef module_methods[] = {
    {"extract_text", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(extract_text)),
     METH_VARARGS | METH_KEYWORDS,
     "extract_text(path, *, order=\"auto\", threads=None, pages=None, password=None, annotations=True)\n--\n\nExtract a document's text in one call.\n\nEquivalent to "
     "`Document(path).text`, and the simplest way in."},
    {nullptr, nullptr, 0, nullptr},
};

// The -1 says that state lives in globals, not per module. The method slot is null because
// PyInit_murvo adds the functions itself.
PyModuleDef module_def = {
    PyModuleDef_HEAD_INIT,
    "murvo",
    "Arabic PDF text extraction without OCR.",
    -1,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

bool add_type(PyObject* module, const char* name, PyTypeObject*& slot, PyTypeObject* type) {
    if (!type) return false;
    slot = type;  // this reference stays with `types` for the life of the process
    // A second reference for the module: PyModule_AddObject takes one over, but only on success,
    // so the failure path returns it.
    Py_INCREF(reinterpret_cast<PyObject*>(type));
    if (PyModule_AddObject(module, name, reinterpret_cast<PyObject*>(type)) < 0) {
        Py_DECREF(reinterpret_cast<PyObject*>(type));
        return false;
    }
    return true;
}

}  // namespace

}  // namespace murvo::py

PyMODINIT_FUNC PyInit_murvo(void) {
    using namespace murvo::py;
    PyObject* m = PyModule_Create(&module_def);
    if (!m) return nullptr;
    // The exception class is made once and kept for the life of the interpreter.
    if (!types.error) {
        PyObject* dict = Py_BuildValue("{s:s}", "__doc__", "Raised when a PDF cannot be parsed.");
        if (!dict) goto fail;
        types.error = PyErr_NewException("murvo.MurvoError", PyExc_Exception, dict);
        Py_DECREF(dict);
        if (!types.error) goto fail;
    }
    Py_INCREF(types.error);
    if (PyModule_AddObject(m, "MurvoError", types.error) < 0) {
        Py_DECREF(types.error);
        goto fail;
    }
    if (!types.password_error) {
        PyObject* dict = Py_BuildValue(
            "{s:s}", "__doc__",
            "Raised when a PDF is encrypted and no password, or a wrong one, was given.");
        if (!dict) goto fail;
        // Derives from types.error, which must therefore exist first; catching MurvoError also
        // catches this one.
        types.password_error = PyErr_NewException("murvo.PasswordError", types.error, dict);
        Py_DECREF(dict);
        if (!types.password_error) goto fail;
    }
    Py_INCREF(types.password_error);
    if (PyModule_AddObject(m, "PasswordError", types.password_error) < 0) {
        Py_DECREF(types.password_error);
        goto fail;
    }
    if (!add_type(m, "Document", types.document, create_document_type(m))) goto fail;
    if (!add_type(m, "Page", types.page, create_page_type(m))) goto fail;
    if (!create_object_types(m)) goto fail;
    if (PyModule_AddFunctions(m, module_methods) < 0) goto fail;
    if (PyModule_AddStringConstant(m, "__version__", MURVO_VERSION) < 0) goto fail;
    {
        // Eleven "s" codes for eleven names: the counts must match. The enclosing block keeps the
        // goto statements above from jumping over this initialisation.
        PyObject* all = Py_BuildValue("[sssssssssss]", "Cell", "Document", "ImageBlock", "Line",
                                      "MurvoError", "Page", "PasswordError", "TableBlock",
                                      "TextBlock", "Word", "extract_text");
        if (!all) goto fail;
        if (PyModule_AddObject(m, "__all__", all) < 0) {
            Py_DECREF(all);
            goto fail;
        }
    }
    return m;
fail:
    // Drops the module only; references already stored in types remain.
    Py_DECREF(m);
    return nullptr;
}
