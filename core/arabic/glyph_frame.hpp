// core/arabic/glyph_frame.hpp: a glyph's reading frame and the size-relative
// thresholds of line building.
#pragma once

#include <cmath>
#include <cstdint>

#include "core/content/content.hpp"

namespace murvo {

// A glyph narrower than this (in ems of its own size) is zero-width: a mark
// or letter part stacked onto its neighbour.
inline constexpr double zero_width_em = 0.05;
// Word gaps: a gap wider than this many ems is a space; lines that hold a
// real space glyph use the wider threshold.
inline constexpr double word_gap_em = 0.15;
inline constexpr double word_gap_em_spaced = 0.25;
// A font whose own word space is narrow gets a narrower gap: this share of
// its space's width (justified text shrinks a word space to two thirds of
// it), never less than the floor (in ems), never more than word_gap_em.
inline constexpr double word_gap_space_share = 0.5;
inline constexpr double word_gap_floor_em = 0.1;
// Baseline tolerance of a line: this many ems of the glyph, never less than
// the floor (in points).
inline constexpr double line_tolerance_em = 0.3;
inline constexpr double line_tolerance_floor = 0.5;
// A zero-width glyph looks for its host this many glyphs either side.
inline constexpr std::uint32_t attach_window = 8;

// Rotation quadrant, anything outside 0..3 taken as upright.
inline unsigned quadrant(std::uint8_t rotation) { return rotation <= 3 ? rotation : 0; }

inline bool is_zero_width(double advance, double size) {
    return std::fabs(advance) < zero_width_em * size;
}

// u: position along the reading direction; v: across it.
inline double frame_u(double x, double y, std::uint8_t rotation) {
    switch (quadrant(rotation)) {
        case 1: return y;
        case 2: return -x;
        case 3: return -y;
        default: return x;
    }
}

inline double frame_v(double x, double y, std::uint8_t rotation) {
    return quadrant(rotation) % 2 == 1 ? x : y;
}

// The advance vector (dx, dy) in page space.
inline void advance_vector(double advance, std::uint8_t rotation, double& dx, double& dy) {
    dx = dy = 0;
    switch (quadrant(rotation)) {
        case 1: dy = advance; break;
        case 2: dx = -advance; break;
        case 3: dy = -advance; break;
        default: dx = advance; break;
    }
}

}  // namespace murvo
