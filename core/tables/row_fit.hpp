// core/tables/row_fit.hpp: does a text row fit a band's column channels?
// (internal to core/tables)
//
// A row fits when it is clean and spread. Clean: at every channel v that
// the row spans (some glyph has left < v, some glyph has right > v) no glyph
// straddles v (left < v < right) and the white space around v, from the
// largest glyph right <= v to the smallest glyph left >= v, is at least
// min_width. Spread: its glyphs occupy at least 0.4 of the slots that the
// channels cut the line into (the outer slots reach to infinity).
//
// Channels are ascending. Each test costs O(g log g) for g glyphs, whatever
// the number of channels: the row's glyphs are merged into clusters and the
// channels are looked up by binary search per cluster and per gap.
#pragma once

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "core/tables/tables.hpp"

namespace murvo::tables {

class RowFit {
  public:
    bool fits(const TextRow& row, std::span<const double> channels, double min_width) {
        return clean(row, channels, min_width) && spread(row, channels);
    }
    bool clean(const TextRow& row, std::span<const double> channels, double min_width);
    bool spread(const TextRow& row, std::span<const double> channels);

  private:
    // Scratch buffers reused from row to row.
    std::vector<std::pair<std::uint64_t, std::uint32_t>> by_left_;
    std::vector<std::pair<std::size_t, std::size_t>> slots_;
};

}  // namespace murvo::tables
