// The letter-bigram cost that tells text in a language from letters mapped
// at random.
//
// Input: bytes below 0x80 are those characters; 0x80..0xFD are U+0600 +
// (byte - 0x80), the Arabic block; 0xFE and two bytes are that BMP code
// point (presentation forms and the rest); 0xFF and three bytes are any
// 21-bit value (not always a scalar value).
#include <cmath>
#include <string>

#include "core/detect/language.hpp"
#include "fuzz/fuzz.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace murvo;
    std::u32string text;
    for (std::size_t i = 0; i < size;) {
        const std::uint8_t b = data[i++];
        if (b < 0x80) {
            text += char32_t(b);
        } else if (b < 0xFE) {
            text += char32_t(0x600 + (b - 0x80));
        } else if (b == 0xFE && i + 2 <= size) {
            text += char32_t(data[i] << 8 | data[i + 1]);
            i += 2;
        } else if (b == 0xFF && i + 3 <= size) {
            text += char32_t((data[i] << 16 | data[i + 1] << 8 | data[i + 2]) & 0x1FFFFF);
            i += 3;
        } else {
            break;
        }
    }
    const LetterBigramCost cost = letter_bigram_cost(text);
    // A ligature presentation form counts as all its letters (U+FDFA has 18).
    fuzz::check(cost.letters <= 18 * text.size());
    fuzz::check(std::isfinite(cost.bits) && cost.bits >= 0);
    if (cost.letters == 0) fuzz::check(cost.bits == 0);
    return 0;
}
