// core/arabic/logical_order.hpp: a line's visual string into logical order.
//
// The bidirectional algorithm (UAX #9) runs with the paragraph level fixed
// (1 when `rtl`, else 0); each paragraph of the string is reordered for
// display as one line (rules L1 and L2) and the paragraphs are kept in
// order. A paragraph's separator stays at its end (it would otherwise move
// to the front of a right-to-left paragraph and the words on either side
// of it would run together once whitespace is collapsed). Characters are
// only moved: no mirroring, marks are not kept with their bases, bidi
// controls stay. Applied to text in visual order this gives the logical
// order. In a left-to-right line, a combining mark standing in front of a
// right-to-left character is resolved as a right-to-left letter, so that
// the mark of a right-to-left word's last letter (placed in front of it,
// at the word's visual left edge) is reversed with the word instead of
// staying outside it. In a right-to-left line, a number whose digits a "-"
// or "+" joins at the line's logical start (its visual right end) reads
// as one left-to-right run, as it does in the text it was laid out from,
// although an Arabic letter stands left of it in the visual string. The
// ICU objects are made once per thread and reused.
#pragma once

#include <string>
#include <string_view>

namespace murvo {

// `out` receives the reordered text, as long as `visual`. A text whose
// every character resolves to the paragraph level by its class alone (no
// strong character against the base direction, no number in a
// right-to-left line, no Arabic number, no explicit control, one paragraph,
// no surrogate, nothing for the shadow copies to change) is copied, or
// reversed at level 1, without running the algorithm.
void logical_order_utf16(std::u16string_view visual, bool rtl, std::u16string& out);
// The same, always through the algorithm.
void logical_order_utf16_by_algorithm(std::u16string_view visual, bool rtl, std::u16string& out);

std::u32string logical_order(std::u32string_view visual, bool rtl);

// Brackets drawn mirrored in right-to-left text whose map names the drawn
// shape come out of the reordering closing-before-opening: ")يناير(". Per
// bracket kind ( ), [ ], { }, « »: a closing bracket that closes nothing,
// followed later by an opening bracket that nothing closes, with a
// right-to-left letter between them, are swapped for their mirror images.
// Balanced text is left alone. Returns whether anything changed.
bool mirror_reversed_brackets(std::u16string& text);

// In a right-to-left line a producer may draw "87.5%" with the percent sign
// on the left of the number ("%87.5"), which the reordering gives back as
// written. A "%" that stands directly before a number (ASCII or extended
// Arabic-Indic digits, with "." or "," between digits) and right after
// something that is not part of a number is moved after the number: "%87.5"
// becomes "87.5%". Returns whether anything changed.
bool percent_after_number(std::u16string& text);

}  // namespace murvo
