// Text rewrites of a line: digit runs in one family, NFKC, kashida between
// letters removed, no space before a combining mark.
#include <array>
#include <string>

#include "core/arabic/icu_text.hpp"
#include "core/arabic/lines.hpp"

namespace murvo {

namespace {

// Rewrites Arabic text in separate passes that share no state and call no other pass. The digit,
// kashida and space passes do their work in place, and their string_view forms copy the input and
// run the in-place form on the copy. The digit pass keeps the length, while the two removing
// passes compact the string with a write index that never overtakes the read index, then cut off
// the tail.
enum DigitFamily : int { ascii = 0, arabic_indic = 1, extended = 2, not_a_digit = -1 };

// Indexed by DigitFamily, so the order must match the enum's values.
constexpr std::array<char32_t, 3> digit_zero = {U'0', 0x0660, 0x06F0};

int digit_family(char32_t c) {
    for (int f = 0; f < 3; ++f)
        if (c >= digit_zero[f] && c <= digit_zero[f] + 9) return f;
    return not_a_digit;
}

// Alphabetic and in an Arabic block.
bool is_arabic_letter(char32_t c) {
    bool arabic_block = (c >= 0x0600 && c <= 0x06FF) || (c >= 0x0750 && c <= 0x077F) ||
                        (c >= 0xFB50 && c <= 0xFEFF);
    return arabic_block && has_alphabetic_property(c);
}

constexpr char32_t tatweel = 0x0640;

}  // namespace

namespace {

// Works per code unit for UTF-16 too: every digit tested is a single unit and no surrogate falls
// in the ranges.
template <class String>
void unify_digit_runs_of(String& out) {
    using Char = typename String::value_type;
    const std::size_t n = out.size();
    std::size_t i = 0;
    while (i < n) {
        if (digit_family(out[i]) == not_a_digit) {
            ++i;
            continue;
        }
        std::size_t end = i;
        std::array<std::size_t, 3> count{};
        // The test for not_a_digit comes before the increment, so -1 never indexes count.
        for (int f; end < n && (f = digit_family(out[end])) != not_a_digit; ++end) ++count[f];
        int families = (count[0] > 0) + (count[1] > 0) + (count[2] > 0);
        if (families > 1) {
            const std::size_t a = count[ascii], in = count[arabic_indic], e = count[extended];
            // ASCII stays the target when it ties for the largest count; Arabic-Indic wins a tie
            // with extended. One ASCII digit and two Arabic-Indic ones give Arabic-Indic, so '1'
            // becomes 0x0660 + 1 = U+0661.
            int target = ascii;
            if (in > a && in >= e)
                target = arabic_indic;
            else if (e > a && e > in)
                target = extended;
            for (std::size_t k = i; k < end; ++k) {
                int f = digit_family(out[k]);
                out[k] = Char(digit_zero[target] + (out[k] - digit_zero[f]));
            }
        }
        i = end;
    }
}

}  // namespace

void unify_digit_runs_in_place(std::u32string& text) { unify_digit_runs_of(text); }
void unify_digit_runs_in_place(std::u16string& text) { unify_digit_runs_of(text); }

std::u32string unify_digit_runs(std::u32string_view text) {
    std::u32string out(text);
    unify_digit_runs_in_place(out);
    return out;
}

std::u32string nfkc(std::u32string_view text) {
    std::u16string in, norm;
    append_utf16(in, text);
    nfkc_utf16(in, norm);
    std::u32string out;
    out.reserve(norm.size());
    append_utf32(out, norm);
    return out;
}

void remove_tatweel_in_place(std::u32string& text) {
    const std::size_t n = text.size();
    std::size_t i = 0, kept = 0;
    // The character before the current one in the text as given (the
    // kept part is overwritten as it goes).
    char32_t before = 0;
    while (i < n) {
        if (text[i] != tatweel) {
            before = text[i];
            text[kept++] = text[i++];
            continue;
        }
        std::size_t end = i;
        while (end < n && text[end] == tatweel) ++end;
        // A run at either end of the text, or beside a space, is kept whole; between two letters
        // the whole run goes, whatever its length.
        bool between_letters = i > 0 && end < n && is_arabic_letter(before) &&
                               is_arabic_letter(text[end]);
        if (!between_letters)
            for (std::size_t k = i; k < end; ++k) text[kept++] = tatweel;
        before = tatweel;
        i = end;
    }
    text.resize(kept);
}

std::u32string remove_tatweel(std::u32string_view text) {
    std::u32string out(text);
    remove_tatweel_in_place(out);
    return out;
}

void remove_space_before_marks_in_place(std::u32string& text) {
    const std::size_t n = text.size();
    std::size_t kept = 0;
    for (std::size_t i = 0; i < n; ++i) {
        // Only the space directly before the mark is dropped: two spaces and a mark leave one
        // space and the mark.
        if (text[i] == U' ' && i + 1 < n && is_combining_mark(text[i + 1])) continue;
        text[kept++] = text[i];
    }
    text.resize(kept);
}

std::u32string remove_space_before_marks(std::u32string_view text) {
    std::u32string out(text);
    remove_space_before_marks_in_place(out);
    return out;
}

}  // namespace murvo
