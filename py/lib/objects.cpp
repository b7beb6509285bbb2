// Line, TextBlock, ImageBlock, TableBlock and Cell: not built yet.
#include "py/lib/binding.hpp"

namespace murvo::py {

bool create_object_types(PyObject*) { return true; }

PyObject* make_line(const Line&) {
    PyErr_SetString(PyExc_NotImplementedError, "line objects are not available yet");
    return nullptr;
}

PyObject* make_block(const Block&) {
    PyErr_SetString(PyExc_NotImplementedError, "block objects are not available yet");
    return nullptr;
}

}  // namespace murvo::py
