// Letter-bigram cost of Arabic-script text under the embedded language models.
#include "core/detect/language.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <string>
#include <vector>

#include "core/detect/language_plain.hpp"
#include "core/font/equivalence.hpp"

namespace murvo {

extern const char arabic_bigrams_text[];
extern const std::size_t arabic_bigrams_text_size;

namespace {

constexpr char32_t zwnj = 0x200C;
constexpr char32_t tatweel = 0x0640;

// The models as read from the table: symbol 0 is the word boundary, the
// last symbol every Arabic-script letter outside the alphabet.
struct Models {
    // Symbol of each code point of U+0600..U+077F, the only letters the
    // models see (0: not in the alphabet); and whether it is a letter.
    std::array<std::uint8_t, 0x180> symbol{};
    std::array<bool, 0x180> letter{};
    std::size_t size = 0;  // number of symbols
    // Costs (bits * 8) of the `models` models pair by pair: the cost of
    // bigram (a, b) under each model side by side at (a * size + b) *
    // models, so that a step of the text reads one short row.
    std::size_t models = 0;
    std::vector<std::uint8_t> by_pair;
    // What the text reader does with each code point below U+0780 (every
    // letter the models see, and most of what stands between them): step
    // to that symbol (0: the word boundary), or skip it.
    std::array<std::uint8_t, 0x780> step_of{};
    // The costs of a pair under up to three models in one word, 21 bits
    // each (models.size() <= packed_models), so that a step is one add.
    std::vector<std::uint64_t> packed;
};

constexpr std::uint8_t skip_step = 0xFF;
constexpr std::size_t packed_models = 3;
constexpr unsigned packed_bits = 21;
constexpr std::uint64_t packed_mask = (std::uint64_t(1) << packed_bits) - 1;
// Steps a packed sum takes before its fields could carry into each other
// (every cost is below 256).
constexpr std::uint32_t packed_steps = (std::uint32_t(1) << packed_bits) / 256;

bool is_skipped(char32_t c);

std::string_view next_line(std::string_view all, std::size_t& pos) {
    std::size_t end = all.find('\n', pos);
    if (end == std::string_view::npos) end = all.size();
    std::string_view line = all.substr(pos, end - pos);
    pos = end + 1;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
    return line;
}

// Space-separated tokens of a line.
std::vector<std::string_view> tokens(std::string_view line) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && line[i] == ' ') ++i;
        std::size_t j = i;
        while (j < line.size() && line[j] != ' ') ++j;
        if (j > i) out.push_back(line.substr(i, j - i));
        i = j;
    }
    return out;
}

// A number of the table, written out in digits alone (no sign or space).
unsigned long parse_number(std::string_view digits, int base) {
    unsigned long value = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
    return value;
}

Models read_models() {
    Models m;
    std::string_view all(arabic_bigrams_text, arabic_bigrams_text_size);
    std::size_t pos = 0;
    std::vector<std::vector<std::uint8_t>> costs;  // per model, size * size
    std::vector<std::uint8_t>* model = nullptr;
    while (pos < all.size()) {
        std::string_view line = next_line(all, pos);
        if (line.empty() || line[0] == '#') continue;
        const auto t = tokens(line);
        if (t[0] == "letters") {
            for (std::size_t s = 1; s < t.size(); ++s) {
                std::string_view group = t[s];
                std::size_t at = 0;
                while (at < group.size()) {
                    std::size_t plus = group.find('+', at);
                    if (plus == std::string_view::npos) plus = group.size();
                    const unsigned long c = parse_number(group.substr(at, plus - at), 16);
                    if (c >= 0x0600 && c < 0x0600 + m.symbol.size() && m.symbol[c - 0x0600] == 0)
                        m.symbol[c - 0x0600] = std::uint8_t(s);
                    at = plus + 1;
                }
            }
            m.size = t.size() + 1;
        } else if (t[0] == "model") {
            costs.emplace_back();
            model = &costs.back();
            model->reserve(m.size * m.size);
        } else if (model) {
            for (std::string_view v : t) model->push_back(std::uint8_t(parse_number(v, 10)));
        }
    }
    for (std::size_t i = 0; i < m.letter.size(); ++i) {
        const char32_t c = char32_t(0x0600 + i);
        m.letter[i] = (c <= 0x06FF || c >= 0x0750) && u_charType(UChar32(c)) == U_OTHER_LETTER;
    }
    // A model of the wrong size would read outside its rows: dropped.
    std::erase_if(costs, [&](const auto& c) { return c.size() != m.size * m.size; });
    m.models = costs.size();
    m.by_pair.resize(m.size * m.size * m.models);
    for (std::size_t k = 0; k < m.models; ++k)
        for (std::size_t pair = 0; pair < m.size * m.size; ++pair) m.by_pair[pair * m.models + k] = costs[k][pair];
    const std::uint8_t other = std::uint8_t(m.size - 1);
    for (char32_t c = 0; c < m.step_of.size(); ++c) {
        if (c >= 0x0600 && m.letter[c - 0x0600]) {
            const std::uint8_t s = m.symbol[c - 0x0600];
            m.step_of[c] = s == 0 ? other : s;
        } else {
            m.step_of[c] = is_skipped(c) ? skip_step : 0;
        }
    }
    if (m.models <= packed_models && m.size < skip_step) {
        m.packed.assign(m.size * m.size, 0);
        for (std::size_t pair = 0; pair < m.size * m.size; ++pair)
            for (std::size_t k = 0; k < m.models; ++k)
                m.packed[pair] |= std::uint64_t(m.by_pair[pair * m.models + k]) << (packed_bits * k);
    }
    return m;
}

const Models& models() {
    static const Models m = read_models();
    return m;
}


bool is_skipped(char32_t c) {
    if (c == tatweel) return true;
    if (c == zwnj || c > 0x10FFFF) return false;
    const auto type = u_charType(UChar32(c));
    return type == U_NON_SPACING_MARK || type == U_ENCLOSING_MARK || type == U_FORMAT_CHAR;
}

bool is_presentation_form(char32_t c) {
    return (c >= 0xFB50 && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF);
}

}  // namespace

// Step by step as letter_bigram_cost() is defined: each model's total kept
// apart, each character classified when it is read.
LetterBigramCost detect::letter_bigram_cost_plain(std::u32string_view text) {
    const Models& m = models();
    LetterBigramCost out;
    if (m.models == 0) return out;
    const std::uint8_t other = std::uint8_t(m.size - 1);
    const std::size_t models = m.models;
    std::vector<std::uint64_t> totals(models, 0);
    std::uint64_t* const total = totals.data();
    const std::uint8_t* const by_pair = m.by_pair.data();
    std::uint64_t bigrams = 0;
    std::uint8_t prev = 0;  // the word boundary
    auto step = [&](std::uint8_t s) {
        if (s == 0 && prev == 0) return;
        const std::uint8_t* row = by_pair + (prev * m.size + s) * models;
        for (std::size_t k = 0; k < models; ++k) total[k] += row[k];
        ++bigrams;
        prev = s;
    };
    auto letter = [&](char32_t c) {
        if (c >= 0x0600 && c < 0x0780 && m.letter[c - 0x0600]) {
            const std::uint8_t s = m.symbol[c - 0x0600];
            step(s == 0 ? other : s);
            ++out.letters;
        } else if (!is_skipped(c)) {
            step(0);
        }
    };
    for (char32_t c : text) {
        if (is_presentation_form(c)) {
            for (char32_t d : compat_decomposition(std::u32string_view(&c, 1))) letter(d);
        } else {
            letter(c);
        }
    }
    step(0);
    if (bigrams == 0 || out.letters == 0) return out;
    std::uint64_t best = totals[0];
    for (std::uint64_t t : totals) best = std::min(best, t);
    out.bits = double(best) / 8.0 / double(bigrams);
    return out;
}

// The plain reading with the characters below U+0780 classified once, in
// step_of, and the models' totals summed in one packed word: integer sums
// in another order, so the same totals. The packed fields are moved into
// the totals before they could overflow; a character below U+0780 takes
// one step at most, so a stretch of them as long as the steps left is read
// without counting.
LetterBigramCost letter_bigram_cost(std::u32string_view text) {
    const Models& m = models();
    if (m.models == 0 || m.packed.empty()) return detect::letter_bigram_cost_plain(text);
    LetterBigramCost out;
    const std::size_t size = m.size;
    const std::uint64_t* const packed = m.packed.data();
    const std::uint8_t* const step_of = m.step_of.data();
    constexpr char32_t classified = 0x0780;
    static_assert(sizeof m.step_of == classified);
    std::array<std::uint64_t, packed_models> totals{};
    std::uint64_t sum = 0, bigrams = 0, flushed = 0, ends = 0;
    std::size_t row = 0;  // prev * size: 0 at the word boundary, where prev starts
    const auto flush = [&] {
        for (std::size_t k = 0; k < packed_models; ++k) totals[k] += (sum >> (packed_bits * k)) & packed_mask;
        sum = 0, flushed = bigrams;
    };
    const auto step = [&](std::uint8_t s) {
        if (s == 0) {
            if (row == 0) return;
            ++ends;
        }
        sum += packed[row + s];
        ++bigrams;
        row = std::size_t(s) * size;
    };
    const auto counted_step = [&](std::uint8_t s) {
        if (bigrams - flushed == packed_steps) flush();
        step(s);
    };
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        if (bigrams - flushed == packed_steps) flush();
        const std::size_t stop = i + std::min<std::size_t>(n - i, packed_steps - (bigrams - flushed));
        for (; i < stop && text[i] < classified; ++i) {
            const std::uint8_t s = step_of[text[i]];
            if (s != skip_step) step(s);
        }
        if (i == stop) continue;
        const char32_t c = text[i++];
        if (is_presentation_form(c)) {
            for (char32_t d : compat_decomposition(std::u32string_view(&c, 1))) {
                if (d >= classified) {
                    if (!is_skipped(d)) counted_step(0);
                } else if (step_of[d] != skip_step) {
                    counted_step(step_of[d]);
                }
            }
        } else if (!is_skipped(c)) {
            counted_step(0);
        }
    }
    counted_step(0);
    flush();
    // Every step but those to the word boundary reads a letter.
    out.letters = bigrams - ends;
    if (bigrams == 0 || out.letters == 0) return out;
    std::uint64_t best = totals[0];
    for (std::size_t k = 0; k < m.models; ++k) best = std::min(best, totals[k]);
    out.bits = double(best) / 8.0 / double(bigrams);
    return out;
}

}  // namespace murvo
