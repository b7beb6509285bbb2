// core/json/json.hpp: the extraction as pretty-printed JSON.
//
// A presentation layer over finished page records: reads them, changes
// nothing, cannot fail. The layout (two-space indents, key orders, optional
// keys left out, shortest round-trip numbers) is fixed; image bytes are
// never written.
//
// Layout: every object and array puts one member or element per line,
// indented two spaces per level, members separated by "," at the end of the
// line; "{}" and "[]" stand for empty ones; no line feed after the final
// "}". Text is written as UTF-8 as the records hold it, with only '"',
// '\\' and the characters below U+0020 escaped.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/extract/records.hpp"

namespace murvo {

// The whole document: {"page_count": N, "pages": [...]}. Built in one
// growing buffer. With `words`, each line object ends with "words": an
// array of {"text", "bbox"} objects, the line's words in text order.
std::string render_json(const std::vector<Page>& pages, bool words = false);

// Appends `text` as a JSON string literal: quotes around it, '"' and '\\'
// escaped with a backslash, U+0008/9/A/C/D as \b \t \n \f \r, every other
// byte below 0x20 as \u00xx (lower-case hex); everything else as itself.
void append_json_string(std::string& out, std::string_view text);

// Appends the shortest decimal text that reads back as `value`, with ".0"
// added when it has no fraction or exponent; "null" when not finite.
void append_json_number(std::string& out, double value);

}  // namespace murvo
