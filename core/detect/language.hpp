// core/detect/language.hpp: does a page's Arabic-script text read as a
// language at all?
//
// A font whose character map sends every letter to another letter yields
// text that looks fine letter by letter but whose letters follow each other
// as in no language. letter_bigram_cost() measures that: the average cost,
// in bits, of each letter (and word end) given the one before it, under
// letter-bigram models of Arabic, Persian and Urdu built from word
// frequencies (data/arabic-bigrams.txt, embedded; the best of the three
// models counts). Real text of any of the three costs about 3.5 to 4.5 bits,
// text through a permuted map 5.5 to 8.5 bits (7 on average).
//
// Letters are folded as the models were built: alef forms, the kaf, yeh and
// heh variants, teh marbuta forms and waw with hamza are one letter each;
// presentation forms count as the letters they stand for; vowel marks,
// tatweel and format characters other than the zero-width non-joiner are
// skipped; every other character ends a word.
#pragma once

#include <cstddef>
#include <string_view>

namespace murvo {

struct LetterBigramCost {
    std::size_t letters = 0;  // Arabic-script letters scored
    double bits = 0;          // average cost per bigram; 0 when letters is 0
};

LetterBigramCost letter_bigram_cost(std::u32string_view text);

}  // namespace murvo
