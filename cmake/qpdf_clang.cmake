# clang rejects qpdf's JSON.hh in C++20 mode (a vector of the class being
# defined is destroyed in an inline virtual destructor inside it; GCC
# accepts it). For clang builds (fuzzing) a copy of the header whose
# destructor is defined after the class is put ahead of the system one.
# The generated code is the same: the destructor stays inline and defaulted.
function(murvo_qpdf_clang_compat target)
  find_file(MURVO_QPDF_JSON_HH qpdf/JSON.hh HINTS ${QPDF_INCLUDE_DIRS} /usr/include)
  if(NOT MURVO_QPDF_JSON_HH)
    return()
  endif()
  file(READ "${MURVO_QPDF_JSON_HH}" json)
  string(REPLACE "virtual ~JSON_array() = default;" "virtual ~JSON_array();" json "${json}")
  string(FIND "${json}" "#endif" last REVERSE)
  string(SUBSTRING "${json}" 0 ${last} head)
  string(SUBSTRING "${json}" ${last} -1 tail)
  set(dir "${CMAKE_BINARY_DIR}/qpdf-clang-compat")
  file(WRITE "${dir}/qpdf/JSON.hh"
       "${head}inline JSON::JSON_array::~JSON_array() = default;\n\n${tail}")
  target_include_directories(${target} BEFORE PUBLIC "${dir}")
endfunction()
