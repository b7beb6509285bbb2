// core/extract/format.hpp: numbers as users see them.
#pragma once

#include <string>

namespace murvo {

// Fixed-point with `decimals` digits after the point, rounded to nearest
// with exact ties to even, judged on the exact value of the double
// (0.125 -> "0.12", 1.0 -> "1.00").
std::string format_fixed(double value, int decimals);

// The shortest decimal text that reads back as the same double, with ".0"
// added when it has no fraction or exponent (612 -> "612.0"); "null" for
// infinities and NaN.
std::string format_json_number(double value);

}  // namespace murvo
