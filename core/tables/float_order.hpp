// core/tables/float_order.hpp: ordering keys for doubles (internal to core/tables).
//
// total_order_key() maps a double to an unsigned key whose ascending order
// is the IEEE 754 total order: -NaN < -inf < ... < -0 < +0 < ... < +inf < +NaN.
// Sorting by the key is cheap (one integer compare) and never meets the
// unordered comparisons that make NaN poison a std::sort.
#pragma once

#include <bit>
#include <cstdint>

namespace murvo::tables {

inline std::uint64_t total_order_key(double d) {
    const auto bits = std::bit_cast<std::uint64_t>(d);
    constexpr std::uint64_t sign = std::uint64_t{1} << 63;
    return (bits & sign) ? ~bits : (bits | sign);
}

}  // namespace murvo::tables
