// core/arabic/diagnostics.hpp: MURVO_DBG lines on standard error.
//
// The variable is looked up each time a diagnostic could be written; it is
// set when it exists, whatever its value (the empty string included).
// Each diagnostic is one line written with one call; a stream that cannot
// be written is ignored.
#pragma once

#include <string>
#include <string_view>

namespace murvo {

bool debug_enabled();

// Appends text between double quotes as UTF-8. A double quote or backslash
// gets a backslash before it; line feed, carriage return and tab are written
// \n, \r, \t and other control characters \u{hex}, so a diagnostic stays on
// one line.
void append_quoted(std::string& out, std::u32string_view text);

// Writes `line` and a line feed to standard error.
void write_diagnostic(std::string line);

}  // namespace murvo
