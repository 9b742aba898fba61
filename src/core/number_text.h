#pragma once
// Decimal text of JSON numbers as the account replies are read back.

#include <string>

namespace kelvadra::core {

// Shortest digits that read back as the same double. Plain notation with at
// least one digit after the point while the decimal exponent lies in
// [-5, 15] (1.0, 0.00001, 1000000000000000.0); otherwise d[.ddd]e±X
// (1e+16, 1.5e-7).
std::string format_double(double value);

}  // namespace kelvadra::core
