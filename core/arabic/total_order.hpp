// core/arabic/total_order.hpp: sort keys for doubles in the IEEE total order.
//
// total_order_key(a) < total_order_key(b) exactly when a comes before b in
// the IEEE 754 totalOrder: -NaN < -inf < ... < -0 < +0 < ... < +inf < +NaN.
// Sorting on these integer keys never meets an unordered comparison, so a
// NaN or an infinity cannot break a sort.
#pragma once

#include <bit>
#include <cstdint>

namespace murvo {

inline std::int64_t total_order_key(double d) {
    auto bits = std::bit_cast<std::int64_t>(d);
    // Negative values: flip every bit but the sign, so larger magnitudes sort first.
    return bits ^ std::int64_t(std::uint64_t(bits >> 63) >> 1);
}

// The double whose key is `key` (total_order_key is its own inverse on the bits).
inline double total_order_value(std::int64_t key) {
    return std::bit_cast<double>(key ^ std::int64_t(std::uint64_t(key >> 63) >> 1));
}

// The key of the reverse order (descending sorts), without overflow.
inline std::int64_t total_order_key_desc(double d) { return ~total_order_key(d); }

}  // namespace murvo
