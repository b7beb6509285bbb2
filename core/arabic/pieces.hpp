// core/arabic/pieces.hpp: one line's pieces in visual order, with the
// placement of combining marks and the merge of separately drawn letters.
//
// The list holds views: a glyph's text must outlive the list (build_line
// hands in views of LayoutPage::texts); merged texts are kept by the list.
// It is a linked list over one vector, so the insertion of a mark before
// the current base and the removal of a merged slot cost O(1) and a line
// of any length is built in linear time.
#pragma once

#include <cstdint>
#include <forward_list>
#include <string>
#include <string_view>
#include <vector>

#include "core/arabic/icu_text.hpp"
#include "core/arabic/lines.hpp"

namespace murvo {

enum class PieceKind : std::uint8_t {
    glyph_text,   // a glyph's decoded (or undecoded) text, an inserted space, a merge
    actual_text,  // text from an /ActualText span
};

// A piece of two or more characters holding a right-to-left character other
// than an Arabic-Indic or extended Arabic-Indic digit: the visual string
// holds it reversed.
bool piece_reverses(std::u32string_view text);

struct Piece {
    std::u32string_view text;
    PieceKind kind = PieceKind::glyph_text;
};

class PieceList {
  public:
    // `rtl`: the line holds a right-to-left character (its base direction
    // may still be left-to-right).
    explicit PieceList(bool rtl, std::size_t expected_glyphs = 0);
    // Empties the list for another line, keeping its storage.
    void reset(bool rtl, std::size_t expected_glyphs = 0);

    // The word space: appends " " unless the last piece already is a
    // glyph-text " ". Appending it closes the current base (a following
    // mark goes after the space). Returns whether a space was appended.
    bool add_word_space();

    // One glyph that passed the skip rules. With a pending slot and a glyph
    // that is not zero-width, first tries the slot merge; otherwise places
    // the piece: a marks-only piece of a line that holds a right-to-left
    // character in front of the open base (a later mark in front of an
    // earlier one), unless that base holds a strong left-to-right character,
    // anything else at the end. A mark on a left-to-right letter stays after
    // it: the reordering keeps left-to-right runs in their order, on either
    // base direction, and reverses right-to-left runs on both. Then the
    // slot is cleared and set again when the glyph is a zero-width
    // precomposed letter. The MERGE diagnostic is written here. Inline for
    // the base glyph that most glyphs are: no slot, not a mark, not
    // zero-width.
    void add_glyph(std::u32string_view text, PieceKind kind, bool marks_only, bool zero_width) {
        if (has_slot_ || marks_only || zero_width) return add_glyph_other(text, kind, marks_only, zero_width);
        base_node_ = append(Piece{text, kind});
        base_position_ = count_ - 1;
        base_open_ = true;
        base_ltr_ = text.size() == 1 ? is_strong_ltr(text[0]) : holds_strong_ltr(text);
    }

    std::size_t size() const { return count_; }
    // The pieces in list order.
    std::vector<Piece> pieces() const;
    // Concatenation in list order, in UTF-16 (a value that is not a
    // scalar becomes U+FFFD); a piece of two or more characters that holds
    // a right-to-left character other than an Arabic-Indic or extended
    // Arabic-Indic digit is copied reversed.
    void visual_string(std::u16string& out) const;
    // "PIECES: [...]" for the diagnostic.
    std::string dump() const;

  private:
    struct Node {
        Piece piece;
        std::int32_t prev = -1, next = -1;
    };
    struct Slot {
        std::int32_t node = -1;
        std::size_t position = 0;
        char32_t composed = 0, base = 0;
    };

    // Inline: every glyph of every line passes through them.
    std::int32_t new_node(Piece piece) {
        nodes_.push_back(Node{piece, -1, -1});
        ++count_;
        chars_ += piece.text.size();
        return std::int32_t(nodes_.size() - 1);
    }
    std::int32_t append(Piece piece) {
        const std::int32_t n = new_node(piece);
        nodes_[std::size_t(n)].prev = tail_;
        if (tail_ >= 0)
            nodes_[std::size_t(tail_)].next = n;
        else
            head_ = n;
        tail_ = n;
        return n;
    }
    // A strong left-to-right character: one that keeps its run in reading
    // order whatever the line's direction.
    static bool is_strong_ltr(char32_t c) {
        if (c < 0x80) return (c | 0x20) >= U'a' && (c | 0x20) <= U'z';
        if (is_rtl_char(c) || c > 0x10FFFF) return false;
        return bidi_class(c) == 0;  // U_LEFT_TO_RIGHT
    }
    static bool holds_strong_ltr(std::u32string_view text);
    void add_glyph_other(std::u32string_view text, PieceKind kind, bool marks_only, bool zero_width);
    std::int32_t insert_before(std::int32_t at, Piece piece);
    void remove(std::int32_t node);
    bool try_merge(std::u32string_view text);

    bool rtl_;
    std::vector<Node> nodes_;
    std::int32_t head_ = -1, tail_ = -1;
    std::size_t count_ = 0;
    std::size_t chars_ = 0;  // characters of the pieces in the list
    // The most recent base piece: its node and its position in the list.
    std::int32_t base_node_ = -1;
    std::size_t base_position_ = 0;
    bool base_open_ = false;
    bool base_ltr_ = false;  // the base piece holds a strong left-to-right character
    bool has_slot_ = false;
    Slot slot_;
    std::forward_list<std::u32string> merged_;  // stable storage for merged texts
};

}  // namespace murvo
