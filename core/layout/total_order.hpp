// core/layout/total_order.hpp: sort keys for doubles (internal to core/layout).
//
// total_order_key() maps a double to a signed integer whose ascending order
// is the IEEE 754 total order (-NaN < -inf < ... < -0 < +0 < ... < +inf <
// +NaN), so NaN coordinates from hostile files sort somewhere definite and
// never break a comparison sort.
#pragma once

#include <bit>
#include <cstdint>

namespace murvo::layout {

inline std::int64_t total_order_key(double d) {
    const auto bits = std::bit_cast<std::int64_t>(d);
    return bits ^ std::int64_t(std::uint64_t(bits >> 63) >> 1);
}

inline double from_total_order_key(std::int64_t key) {
    return std::bit_cast<double>(key ^ std::int64_t(std::uint64_t(key >> 63) >> 1));
}

}  // namespace murvo::layout
