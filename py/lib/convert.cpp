// Record -> Python object conversions shared by the binding.
#include "py/lib/binding.hpp"

namespace murvo::py {

// Malformed UTF-8 turns into U+FFFD instead of raising, so odd text alone cannot fail a
// conversion.
PyObject* str_from(std::string_view utf8) {
    return PyUnicode_DecodeUTF8(utf8.data(), Py_ssize_t(utf8.size()), "replace");
}

PyObject* bbox_tuple(const BBox& box) {
    return Py_BuildValue("(dddd)", box.x0, box.y0, box.x1, box.y1);
}

PyObject* list_of(PyObject* tuple) {
    Py_ssize_t n = PyTuple_Size(tuple);
    PyObject* list = PyList_New(n);
    if (!list) return nullptr;
    for (Py_ssize_t i = 0; i < n; ++i) {
        PyObject* item = PyTuple_GetItem(tuple, i);
        // Reading the tuple borrows and filling the list steals, so the list needs its own
        // reference.
        Py_INCREF(item);
        PyList_SetItem(list, i, item);
    }
    return list;
}

void free_instance(PyObject* self) {
    // Read before the free, since the instance is gone when its type is released.
    PyTypeObject* tp = Py_TYPE(self);
    auto free = reinterpret_cast<freefunc>(PyType_GetSlot(tp, Py_tp_free));
    free(self);
    Py_DECREF(tp);
}

}  // namespace murvo::py
