// Letter-bigram cost of Arabic-script text under the embedded language models.
#include "core/detect/language.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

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
};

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
                    const std::string hex(group.substr(at, plus - at));
                    const unsigned long c = std::stoul(hex, nullptr, 16);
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
            for (std::string_view v : t) model->push_back(std::uint8_t(std::stoul(std::string(v))));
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

LetterBigramCost letter_bigram_cost(std::u32string_view text) {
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

}  // namespace murvo
