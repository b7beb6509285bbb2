// Visual to logical order with ICU's bidirectional algorithm.
#include "core/arabic/logical_order.hpp"

#include <unicode/ubidi.h>
#include <unicode/uchar.h>

#include <climits>

#include "core/arabic/icu_text.hpp"

namespace murvo {

namespace {

// One paragraph object and one line object per thread, reused for every line.
struct BidiObjects {
    UBiDi* para = nullptr;
    UBiDi* line = nullptr;
    BidiObjects() {
        para = ubidi_open();
        line = ubidi_open();
    }
    ~BidiObjects() {
        if (line) ubidi_close(line);
        if (para) ubidi_close(para);
    }
    BidiObjects(const BidiObjects&) = delete;
    BidiObjects& operator=(const BidiObjects&) = delete;
};

BidiObjects& bidi_objects() {
    thread_local BidiObjects objects;
    return objects;
}

bool is_paragraph_separator(char16_t c) {
    return u_charDirection(c) == U_BLOCK_SEPARATOR;
}

bool reorder(std::u16string_view visual, bool rtl, std::u16string& out) {
    BidiObjects& b = bidi_objects();
    if (!b.para || !b.line || visual.size() > std::size_t(INT32_MAX)) return false;
    const auto len = std::int32_t(visual.size());
    UErrorCode err = U_ZERO_ERROR;
    ubidi_setPara(b.para, visual.data(), len, rtl ? 1 : 0, nullptr, &err);
    if (U_FAILURE(err)) return false;
    std::int32_t paragraphs = ubidi_countParagraphs(b.para);
    out.resize(visual.size());
    if (paragraphs <= 1 && !is_paragraph_separator(visual.back())) {
        std::int32_t got = ubidi_writeReordered(b.para, out.data(), len, 0, &err);
        return U_SUCCESS(err) && got == len;
    }
    // Each paragraph is reordered as one line. Its separator (CR LF counts
    // as one) stays after the paragraph's text, so the word boundary it
    // marks is not moved to the far end of a right-to-left paragraph.
    for (std::int32_t p = 0; p < paragraphs; ++p) {
        std::int32_t start = 0, limit = 0;
        ubidi_getParagraphByIndex(b.para, p, &start, &limit, nullptr, &err);
        if (U_FAILURE(err) || start < 0 || limit > len || start >= limit) return false;
        std::int32_t text_end = limit;
        for (int k = 0; k < 2 && text_end > start && is_paragraph_separator(visual[text_end - 1]); ++k)
            --text_end;
        for (std::int32_t i = text_end; i < limit; ++i) out[std::size_t(i)] = visual[std::size_t(i)];
        if (text_end == start) continue;
        ubidi_setLine(b.para, start, text_end, b.line, &err);
        if (U_FAILURE(err)) return false;
        std::int32_t got =
            ubidi_writeReordered(b.line, out.data() + start, text_end - start, 0, &err);
        if (U_FAILURE(err) || got != text_end - start) return false;
    }
    return true;
}

}  // namespace

void logical_order_utf16(std::u16string_view visual, bool rtl, std::u16string& out) {
    if (visual.empty()) {
        out.clear();
        return;
    }
    if (!reorder(visual, rtl, out)) out.assign(visual);
}

std::u32string logical_order(std::u32string_view visual, bool rtl) {
    std::u16string in, out;
    append_utf16(in, visual);
    logical_order_utf16(in, rtl, out);
    std::u32string result;
    result.reserve(visual.size());
    append_utf32(result, out);
    return result;
}

}  // namespace murvo
