#include "command/command_line.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using linscale_cli::parse_dimension;

struct DimensionCase {
  const char* text;
  int32_t expected;
};

TEST(DimensionArg, ParsesLikeAtoiAndSaturates) {
  const DimensionCase cases[] = {
      {"640", 640},
      {"16384", 16384},
      {"0", 0},
      {"-3", -3},
      {"+12", 12},
      {"007", 7},
      {"64px", 64},  // digits up to the first other character
      {"12 34", 12},
      {" \t\n\v\f\r42", 42},  // every C white-space character is skipped
      {"", 0},
      {"abc", 0},  // no leading digits
      {"-", 0},
      {"+-5", 0},  // one sign only
      {"- 5", 0},  // no blank between sign and digits
      {"2147483647", INT32_MAX},
      {"2147483648", INT32_MAX},
      {"99999999999", INT32_MAX},
      {"-2147483648", INT32_MIN},
      {"-2147483649", INT32_MIN},
      {"-99999999999999999999999999999", INT32_MIN},
      {"4294967296", INT32_MAX},               // would wrap to 0 in 32 bits
      {"4294967360", INT32_MAX},               // would wrap to 64 in 32 bits
      {"000000000000000000000016384", 16384},  // leading zeros never saturate
  };
  for (const DimensionCase& c : cases) {
    EXPECT_EQ(parse_dimension(c.text), c.expected) << "text: \"" << c.text << "\"";
  }
  EXPECT_EQ(parse_dimension(nullptr), 0);
}

}  // namespace
