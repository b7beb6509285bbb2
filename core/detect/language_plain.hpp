// core/detect/language_plain.hpp: the letter-bigram cost read character by
// character, each model's total apart (internal to core/detect).
// letter_bigram_cost() gives the same letters and bits, faster.
#pragma once

#include <string_view>

#include "core/detect/language.hpp"

namespace murvo::detect {

LetterBigramCost letter_bigram_cost_plain(std::u32string_view text);

}  // namespace murvo::detect
