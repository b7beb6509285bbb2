# murvo_embed(OUT SYMBOL FILE): generates a C++ source defining
#   extern const char SYMBOL[]; extern const std::size_t SYMBOL_size;
# holding the bytes of FILE, so data ships inside the library.
function(murvo_embed out symbol file)
  set(gen "${CMAKE_CURRENT_BINARY_DIR}/${symbol}.cpp")
  add_custom_command(
    OUTPUT "${gen}"
    COMMAND "${CMAKE_COMMAND}" -DIN=${file} -DOUT=${gen} -DSYMBOL=${symbol}
            -P "${PROJECT_SOURCE_DIR}/cmake/embed_file.cmake"
    DEPENDS "${file}" "${PROJECT_SOURCE_DIR}/cmake/embed_file.cmake"
    VERBATIM)
  set(${out} "${gen}" PARENT_SCOPE)
endfunction()
