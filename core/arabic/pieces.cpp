// A line's piece list: marks placed after their letters once reordered,
// zero-width precomposed letters merged into the letter they were drawn over.
#include "core/arabic/pieces.hpp"

#include <unicode/uchar.h>

#include <algorithm>

#include "core/arabic/diagnostics.hpp"
#include "core/arabic/icu_text.hpp"
#include "core/arabic/lines.hpp"
#include "core/arabic/marks.hpp"

namespace murvo {

namespace {

// Builds one line's visual order as a doubly linked list whose links are indices into nodes_. A
// glyph that is not zero-width is first offered to try_merge while a slot is pending; otherwise
// add_glyph_other places it and may set a new slot. Removed nodes are unlinked but keep their
// place in nodes_ until reset, so the indices held in base_node_ and slot_ stay good. head_,
// tail_, count_ and chars_ must change together, because visual_string sizes its buffer from
// chars_.
constexpr char32_t space_text[] = U" ";

bool is_arabic_digit(char32_t c) {
    return (c >= 0x0660 && c <= 0x0669) || (c >= 0x06F0 && c <= 0x06F9);
}

}  // namespace

// The header's is_strong_ltr compares the bidi class with a literal 0; this ties that literal to
// ICU's constant.
static_assert(U_LEFT_TO_RIGHT == 0);

bool PieceList::holds_strong_ltr(std::u32string_view text) {
    return std::any_of(text.begin(), text.end(), is_strong_ltr);
}

// One right-to-left letter reverses the whole piece, digits in it included. U+0644 U+0627 is
// written as U+0627 U+0644, while U+0661 U+0662 keeps its order.
bool piece_reverses(std::u32string_view text) {
    if (text.size() < 2) return false;
    return std::any_of(text.begin(), text.end(),
                       [](char32_t c) { return is_rtl_char(c) && !is_arabic_digit(c); });
}

PieceList::PieceList(bool rtl, std::size_t expected_glyphs) : rtl_(rtl) {
    nodes_.reserve(expected_glyphs + expected_glyphs / 4 + 4);
}

void PieceList::reset(bool rtl, std::size_t expected_glyphs) {
    rtl_ = rtl;
    nodes_.clear();
    // The extra quarter plus 4 leaves room for inserted spaces: 100 glyphs reserve 129 nodes.
    // Exceeding it costs a reallocation, but links are indices and survive.
    nodes_.reserve(expected_glyphs + expected_glyphs / 4 + 4);
    head_ = tail_ = -1;
    count_ = 0;
    chars_ = 0;
    base_node_ = -1;
    base_position_ = 0;
    base_open_ = false;
    base_ltr_ = false;
    has_slot_ = false;
    slot_ = Slot{};
    merged_.clear();
}

// new_node may reallocate nodes_, so the neighbours are reached by index and no reference is held
// across the call. tail_ needs no update, as the new node always has a successor.
std::int32_t PieceList::insert_before(std::int32_t at, Piece piece) {
    std::int32_t n = new_node(piece);
    std::int32_t prev = nodes_[at].prev;
    nodes_[n].prev = prev;
    nodes_[n].next = at;
    nodes_[at].prev = n;
    if (prev >= 0)
        nodes_[prev].next = n;
    else
        head_ = n;
    return n;
}

// Expects a node still in the list; a second removal would spoil count_ and chars_. base_node_ may
// name the removed node, so the caller has to set it anew.
void PieceList::remove(std::int32_t node) {
    Node& n = nodes_[node];
    if (n.prev >= 0)
        nodes_[n.prev].next = n.next;
    else
        head_ = n.next;
    if (n.next >= 0)
        nodes_[n.next].prev = n.prev;
    else
        tail_ = n.prev;
    n.prev = n.next = -1;
    --count_;
    chars_ -= n.piece.text.size();
}

bool PieceList::add_word_space() {
    if (tail_ >= 0) {
        const Piece& last = nodes_[tail_].piece;
        if (last.kind == PieceKind::glyph_text && last.text == U" ") return false;
    }
    // The view needs storage that outlives the list, hence the namespace-scope array; length 1
    // leaves out its terminating zero. A pending slot is not cleared here, so it can still merge
    // with the glyph after the space.
    append(Piece{std::u32string_view(space_text, 1), PieceKind::glyph_text});
    base_open_ = false;
    return true;
}

bool PieceList::try_merge(std::u32string_view text) {
    constexpr std::size_t npos = std::u32string_view::npos;
    std::size_t at = npos;  // where the base letter becomes the composed one
    // Text that already has the composed letter is kept as it is. Otherwise the base must occur
    // exactly once: with base U+0627 and composed U+0623, U+0644 U+0627 becomes U+0644 U+0623, but
    // two U+0627 are refused as ambiguous.
    if (text.find(slot_.composed) == npos) {
        at = text.find(slot_.base);
        if (at == npos || text.find(slot_.base, at + 1) != npos) return false;
    }
    // Pieces keep views into these strings, and a forward_list never moves its elements when
    // another is added.
    merged_.emplace_front(text);
    if (at != npos) merged_.front()[at] = slot_.composed;
    std::u32string_view kept = merged_.front();

    if (debug_enabled()) {
        std::string line = "MERGE slot=" + std::to_string(slot_.position) + " at_slot=";
        // The slot names the piece placed for the zero-width glyph, which
        // nothing has moved since.
        if (slot_.node >= 0 && slot_.position < count_) {
            line += "Some(";
            append_quoted(line, nodes_[slot_.node].piece.text);
            line += ")";
        } else {
            line += "None";
        }
        line += " host=";
        append_quoted(line, text);
        line += " -> ";
        append_quoted(line, kept);
        line += " len=" + std::to_string(count_);
        write_diagnostic(std::move(line));
    }

    // The slot's piece goes before the merged one is appended, so count_ - 1 is the final
    // position. The diagnostic above still needs the old node and count.
    if (slot_.node >= 0) remove(slot_.node);
    base_node_ = append(Piece{kept, PieceKind::glyph_text});
    base_position_ = count_ - 1;
    base_open_ = true;
    base_ltr_ = holds_strong_ltr(kept);
    has_slot_ = false;
    return true;
}

void PieceList::add_glyph_other(std::u32string_view text, PieceKind kind, bool marks_only,
                                bool zero_width) {
    if (has_slot_ && !zero_width && try_merge(text)) return;

    Piece piece{text, kind};
    std::int32_t placed;
    std::size_t position;
    if (marks_only && rtl_ && base_open_ && !base_ltr_ && base_node_ >= 0) {
        // In front of the base: after reordering the base comes first and
        // its marks follow in their order along the line.
        placed = insert_before(base_node_, piece);
        // The mark takes over the base's position, so base_position_ stays. With the base at 3,
        // the first mark gets 3 and pushes the base to 4; a second mark then goes in front of the
        // first, again at 3.
        base_node_ = placed;
        position = base_position_;
    } else if (marks_only) {
        placed = append(piece);
        position = count_ - 1;
    } else {
        placed = append(piece);
        position = count_ - 1;
        base_node_ = placed;
        base_position_ = position;
        base_open_ = true;
        base_ltr_ = holds_strong_ltr(text);
    }

    // A slot lasts for one further glyph: if the merge was refused or not tried, it ends here.
    has_slot_ = false;
    char32_t base = 0;
    if (zero_width && text.size() == 1 && is_precomposed_letter(text[0], base)) {
        has_slot_ = true;
        slot_ = Slot{placed, position, text[0], base};
    }
}

std::vector<Piece> PieceList::pieces() const {
    std::vector<Piece> out;
    out.reserve(count_);
    for (std::int32_t n = head_; n >= 0; n = nodes_[n].next) out.push_back(nodes_[n].piece);
    return out;
}

void PieceList::visual_string(std::u16string& out) const {
    // Two UTF-16 units per character is the upper bound, cut to the written length at the end:
    // three characters, one above U+FFFF, reserve 6 units and keep 4.
    out.resize(2 * chars_);
    char16_t* p = out.data();
    for (std::int32_t n = head_; n >= 0; n = nodes_[std::size_t(n)].next) {
        const std::u32string_view t = nodes_[std::size_t(n)].piece.text;
        if (t.size() == 1) {  // most pieces
            p = write_utf16(p, t[0]);
        } else if (piece_reverses(t)) {
            // Reversal goes by whole characters before encoding, so surrogate pairs keep their
            // inner order.
            for (auto it = t.rbegin(); it != t.rend(); ++it) p = write_utf16(p, *it);
        } else {
            for (char32_t c : t) p = write_utf16(p, c);
        }
    }
    out.resize(std::size_t(p - out.data()));
}

std::string PieceList::dump() const {
    std::string line = "PIECES: [";
    bool first = true;
    for (std::int32_t n = head_; n >= 0; n = nodes_[n].next) {
        if (!first) line += ", ";
        first = false;
        // Shows the text as stored, without the reversal that visual_string applies.
        append_quoted(line, nodes_[n].piece.text);
    }
    line += "]";
    return line;
}

}  // namespace murvo
