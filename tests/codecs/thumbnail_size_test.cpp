// The thumbnail size grammar and the geometry it gives, as tables: which
// texts are sizes, the output size for a source, and the crop window.
#include "files/thumbnail_size.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

using linscale_cli::parse_thumbnail_size;
using linscale_cli::SIZE_EXACT;
using linscale_cli::SIZE_FIT;
using linscale_cli::SIZE_FROM_HEIGHT;
using linscale_cli::SIZE_FROM_WIDTH;
using linscale_cli::SizeMode;
using linscale_cli::thumbnail_geometry;
using linscale_cli::ThumbnailGeometry;
using linscale_cli::ThumbnailSize;

// Checks how a size text becomes a width, height and mode, and how these, with the source's sides,
// become an output size and a window in the source. Two tests cover the parser alone, with
// accepted and refused texts. The geometry tests parse their size text first and stop if that
// fails, so they depend on the grammar as well. One compares with a table of worked results; the
// other sweeps many sources and boxes and checks rules that must hold for cropping. This constant
// is the largest side the parser is told to accept, except in one call that passes a smaller
// limit.
constexpr int32_t MAX_SIDE = 16384;

TEST(ThumbnailSize, GrammarAcceptsEachFormWithinTheLimit) {
  struct Case {
    const char* text;
    int32_t width;
    int32_t height;
    SizeMode mode;
  };
  const Case cases[] = {
      {"256", 256, 256, SIZE_FIT},        {"256x192", 256, 192, SIZE_FIT},
      {"256x", 256, 0, SIZE_FROM_WIDTH},  {"x192", 0, 192, SIZE_FROM_HEIGHT},
      {"256x192!", 256, 192, SIZE_EXACT}, {"1", 1, 1, SIZE_FIT},
      {"16384x1!", 16384, 1, SIZE_EXACT}, {"x16384", 0, 16384, SIZE_FROM_HEIGHT},
  };
  for (const Case& c : cases) {
    // No case expects -1, so a side the parser forgot to write shows up. A side missing from the
    // text must be written as 0, not left alone.
    ThumbnailSize size{-1, -1, SIZE_EXACT};
    ASSERT_TRUE(parse_thumbnail_size(c.text, MAX_SIDE, &size)) << c.text;
    EXPECT_EQ(size.width, c.width) << c.text;
    EXPECT_EQ(size.height, c.height) << c.text;
    EXPECT_EQ(size.mode, c.mode) << c.text;
  }
}

TEST(ThumbnailSize, GrammarRefusesEverythingElseAndLeavesTheSizeAlone) {
  // The mark for exact size needs both sides, so "256!" and "x192!" are refused. The twenty-digit
  // number exceeds 64 bits and must be refused, not wrapped into range.
  const char* const refused[] = {
      "",        "x",           "0",         "256x0", "x0",
      "16385",   "16384x16385", "-256",      "+256",  " 256",
      "256 ",    "256X192",     "256x192!!", "256!",  "x192!",
      "256x!",   "256x192x1",   "2.5",       "0x10",  "99999999999999999999",
      "256,192", "x256x",
  };
  for (const char* text : refused) {
    // The parser may write only on success. In "256x0" the width is good before the height fails,
    // yet 7 must still stand.
    ThumbnailSize size{7, 8, SIZE_FROM_WIDTH};
    EXPECT_FALSE(parse_thumbnail_size(text, MAX_SIDE, &size)) << '"' << text << '"';
    EXPECT_EQ(size.width, 7) << text;
    EXPECT_EQ(size.height, 8) << text;
    EXPECT_EQ(size.mode, SIZE_FROM_WIDTH) << text;
  }
  ThumbnailSize size{};
  EXPECT_FALSE(parse_thumbnail_size(nullptr, MAX_SIDE, &size));
  // The limit comes from the argument: 300 is within MAX_SIDE but over 299.
  EXPECT_FALSE(parse_thumbnail_size("300", 299, &size));
}

TEST(ThumbnailSize, GeometryTable) {
  struct Case {
    const char* note;
    int32_t src_width, src_height;
    const char* size;
    bool crop, no_enlarge;
    // The window is in source pixels, and without an effective crop it is the whole source.
    ThumbnailGeometry expected;  // dst w, h; window x, y, w, h
  };
  // Some rows worked out: "x100" on 1280 by 960 gives 1280 * 100 / 960 = 133.3, so 133. Cropping
  // 1425 by 2543 to 256x192 keeps the full width, takes 1425 * 192 / 256 = 1068.75, so 1069 rows,
  // and starts at (2543 - 1069) / 2 = 737. With no-enlarge, a 200 box on 300 by 100 first shrinks
  // to 200 by 100, and the window of that size starts at (300 - 200) / 2 = 50.
  const Case cases[] = {
      {"one side: the other rounds to the nearest pixel",
       1280,
       960,
       "x100",
       false,
       false,
       {133, 100, 0, 0, 1280, 960}},
      {"width only", 1280, 960, "100x", false, false, {100, 75, 0, 0, 1280, 960}},
      {"fit, landscape", 1280, 960, "256", false, false, {256, 192, 0, 0, 1280, 960}},
      {"fit, portrait: the height limits",
       1425,
       2543,
       "256",
       false,
       false,
       {143, 256, 0, 0, 1425, 2543}},
      {"fit in a box the other way round",
       1280,
       960,
       "100x300",
       false,
       false,
       {100, 75, 0, 0, 1280, 960}},
      {"a half rounds up", 3, 2, "x1", false, false, {2, 1, 0, 0, 3, 2}},
      {"never below one pixel", 1000, 1, "100", false, false, {100, 1, 0, 0, 1000, 1}},
      {"exact distorts", 1280, 960, "100x100!", false, false, {100, 100, 0, 0, 1280, 960}},
      {"enlarging when allowed", 100, 50, "256", false, false, {256, 128, 0, 0, 100, 50}},
      {"crop, landscape: the sides are cut",
       1280,
       960,
       "256",
       true,
       false,
       {256, 256, 160, 0, 960, 960}},
      {"crop, portrait in a landscape box: top and bottom cut",
       1425,
       2543,
       "256x192",
       true,
       false,
       {256, 192, 0, 737, 1425, 1069}},
      {"crop offset rounds down", 101, 50, "50", true, false, {50, 50, 25, 0, 50, 50}},
      {"crop of the same shape cuts nothing",
       1280,
       960,
       "4x3",
       true,
       false,
       {4, 3, 0, 0, 1280, 960}},
      {"crop is only for a fitting box",
       1280,
       960,
       "x100",
       true,
       false,
       {133, 100, 0, 0, 1280, 960}},
      {"no-enlarge keeps a small source", 100, 50, "256", false, true, {100, 50, 0, 0, 100, 50}},
      {"no-enlarge, one side", 100, 50, "256x", false, true, {100, 50, 0, 0, 100, 50}},
      {"no-enlarge, exact: each side at most the source",
       100,
       50,
       "40x100!",
       false,
       true,
       {40, 50, 0, 0, 100, 50}},
      {"no-enlarge does nothing when reducing",
       1280,
       960,
       "256",
       false,
       true,
       {256, 192, 0, 0, 1280, 960}},
      {"no-enlarge with crop: the box shrinks to the source",
       300,
       100,
       "200",
       true,
       true,
       {200, 100, 50, 0, 200, 100}},
  };
  for (const Case& c : cases) {
    ThumbnailSize size{};
    ASSERT_TRUE(parse_thumbnail_size(c.size, MAX_SIDE, &size)) << c.size;
    const ThumbnailGeometry g =
        thumbnail_geometry(c.src_width, c.src_height, size, c.crop, c.no_enlarge);
    const ThumbnailGeometry& e = c.expected;
    EXPECT_EQ(g.dst_width, e.dst_width) << c.note;
    EXPECT_EQ(g.dst_height, e.dst_height) << c.note;
    EXPECT_EQ(g.crop_x, e.crop_x) << c.note;
    EXPECT_EQ(g.crop_y, e.crop_y) << c.note;
    EXPECT_EQ(g.crop_width, e.crop_width) << c.note;
    EXPECT_EQ(g.crop_height, e.crop_height) << c.note;
  }
}

// Every crop window lies inside the source, has the box's shape to within
// the rounding of one side, and is centred to within half a pixel.
TEST(ThumbnailSize, CropWindowsStayInsideTheSourceAndKeepTheBoxShape) {
  // The extremes 1 and 16384, met with boxes as thin as 16384x1, push the window's short side
  // towards zero.
  const int32_t sides[] = {1, 2, 3, 7, 100, 101, 1280, 16384};
  const char* const boxes[] = {"1", "256", "256x192", "3x1000", "16384x1"};
  for (int32_t w : sides) {
    for (int32_t h : sides) {
      for (const char* box : boxes) {
        ThumbnailSize size{};
        ASSERT_TRUE(parse_thumbnail_size(box, MAX_SIDE, &size));
        // Enlarging is allowed here, so the output must equal the box even for a source of one
        // pixel.
        const ThumbnailGeometry g = thumbnail_geometry(w, h, size, true, false);
        const std::string where = std::to_string(w) + "x" + std::to_string(h) + " in " + box;
        EXPECT_EQ(g.dst_width, size.width) << where;
        EXPECT_EQ(g.dst_height, size.height) << where;
        // A side that would round to 0 must be raised to 1: a 1 by 1 source in 16384x1 would want
        // a height of 1/16384.
        ASSERT_GE(g.crop_width, 1) << where;
        ASSERT_GE(g.crop_height, 1) << where;
        EXPECT_GE(g.crop_x, 0) << where;
        EXPECT_GE(g.crop_y, 0) << where;
        EXPECT_LE(g.crop_x + g.crop_width, w) << where;
        EXPECT_LE(g.crop_y + g.crop_height, h) << where;
        // One side is whole; the other is within a pixel of the box's shape.
        EXPECT_TRUE(g.crop_width == w || g.crop_height == h) << where;
        // Cross-multiplying compares the two shapes without division; equal shapes give 0. For 101
        // by 100 in 256x192 the height 75.75 becomes 76, and 101 * 192 - 76 * 256 = -64. One pixel
        // on a side changes the result by a box side, hence the bound of the larger one.
        const int64_t shape_error =
            int64_t{g.crop_width} * size.height - int64_t{g.crop_height} * size.width;
        EXPECT_LE(std::llabs(shape_error), std::max(size.width, size.height)) << where;
        // This is the left margin minus the right one. An odd remainder cannot be split evenly, so
        // 1 is allowed: a window of 50 at 25 in 101 gives 50 + 50 - 101 = -1.
        EXPECT_LE(std::abs(2 * g.crop_x + g.crop_width - w), 1) << where;
        EXPECT_LE(std::abs(2 * g.crop_y + g.crop_height - h), 1) << where;
      }
    }
  }
}

}  // namespace
