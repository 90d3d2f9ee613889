// Every way to call the image-level API wrongly gives a status, for the
// streaming and the one-call forms alike.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "image/image_resizer_setup.h"
#include "linscale/contributors.h"
#include "linscale/filters.h"
#include "linscale/image_resizer.h"

namespace {

using linscale::ResizeOptions;

// One row of the argument table: a full set of arguments and the status that every form tried with
// it must return. Strides are counted in pixels, not bytes, so the same row serves bytes, 16-bit
// codes and floats; one_call turns them into bytes for its sample type. null_src and null_dst
// replace the buffer's pointer at the call itself.
struct Call {
  const char* what;
  int32_t src_w, src_h, src_stride_px, dst_w, dst_h, dst_stride_px, channels;
  const char* filter;
  ResizeOptions options;
  bool null_src;
  bool null_dst;
  int want;
};

// Like the helpers after it, this changes one option and leaves the rest at their defaults, so a
// refusal can only come from the option named.
ResizeOptions with_threads(int32_t t) {
  ResizeOptions o;
  o.threads = t;
  return o;
}
// Takes a plain integer so that the table can hold values outside the curves, such as 3 and -1.
ResizeOptions with_transfer(int32_t t) {
  ResizeOptions o;
  o.transfer = static_cast<linscale::TransferCurve>(t);
  return o;
}
ResizeOptions with_alpha(int32_t a) {
  ResizeOptions o;
  o.alpha = static_cast<linscale::AlphaMode>(a);
  return o;
}

// A width or height of 0 stands for the whole side, which leaves no room for an offset: x 1 with
// width 0 is expected to be refused, while x 2 with width 6 exactly fills the 8 columns and
// passes.
ResizeOptions with_crop(int32_t x, int32_t y, int32_t width, int32_t height) {
  ResizeOptions o;
  o.src_crop_x = x;
  o.src_crop_y = y;
  o.src_crop_width = width;
  o.src_crop_height = height;
  return o;
}

constexpr int INVALID = linscale::STATUS_INVALID_ARGUMENT;
// The limits themselves are allowed lengths, so the table adds 1 to get the smallest refused one.
// A source of exactly BIG_SRC pixels gets past the range check and fails later, with
// STATUS_LIST_TOO_LONG.
const int32_t BIG_SRC = linscale::MAX_SOURCE_LENGTH;
const int32_t BIG_DST = linscale::MAX_DESTINATION_LENGTH;

// Most rows are the "fine" row with one thing spoilt: 8x6 to 4x3 pixels, strides of 8 and 4
// pixels, 3 channels. Keep a new row to a single fault, since nothing here fixes which status wins
// when two apply.
std::vector<Call> calls() {
  const ResizeOptions d;
  return {
      {"fine", 8, 6, 8, 4, 3, 4, 3, "tent", d, false, false, linscale::STATUS_OK},
      {"null filter is the default", 8, 6, 8, 4, 3, 4, 3, nullptr, d, false, false,
       linscale::STATUS_OK},
      {"source width 0", 0, 6, 8, 4, 3, 4, 3, "tent", d, false, false, INVALID},
      {"source height -1", 8, -1, 8, 4, 3, 4, 3, "tent", d, false, false, INVALID},
      {"source wider than the engine", BIG_SRC + 1, 1, BIG_SRC + 1, 4, 1, 4, 1, "tent", d, false,
       false, INVALID},
      {"source taller than the engine", 1, BIG_SRC + 1, 1, 1, 1, 1, 1, "tent", d, false, false,
       INVALID},
      {"destination width 0", 8, 6, 8, 0, 3, 4, 3, "tent", d, false, false, INVALID},
      {"destination too tall", 8, 6, 8, 4, BIG_DST + 1, 4, 3, "tent", d, false, false, INVALID},
      {"destination too wide", 8, 6, 8, BIG_DST + 1, 1, BIG_DST + 1, 1, "tent", d, false, false,
       INVALID},
      {"0 channels", 8, 6, 8, 4, 3, 4, 0, "tent", d, false, false, INVALID},
      {"5 channels", 8, 6, 8, 4, 3, 4, 5, "tent", d, false, false, INVALID},
      {"null source", 8, 6, 8, 4, 3, 4, 3, "tent", d, true, false, INVALID},
      {"null destination", 8, 6, 8, 4, 3, 4, 3, "tent", d, false, true, INVALID},
      {"source stride a pixel short", 8, 6, 7, 4, 3, 4, 3, "tent", d, false, false, INVALID},
      {"destination stride a pixel short", 8, 6, 8, 4, 3, 3, 3, "tent", d, false, false, INVALID},
      {"0 threads", 8, 6, 8, 4, 3, 4, 3, "tent", with_threads(0), false, false, INVALID},
      {"-3 threads", 8, 6, 8, 4, 3, 4, 3, "tent", with_threads(-3), false, false, INVALID},
      {"transfer 3", 8, 6, 8, 4, 3, 4, 3, "tent", with_transfer(3), false, false, INVALID},
      {"transfer -1", 8, 6, 8, 4, 3, 4, 3, "tent", with_transfer(-1), false, false, INVALID},
      {"alpha mode 2", 8, 6, 8, 4, 3, 4, 3, "tent", with_alpha(2), false, false, INVALID},
      {"unknown filter", 8, 6, 8, 4, 3, 4, 3, "Lanczos3", d, false, false,
       linscale::STATUS_UNKNOWN_FILTER},
      // Crop windows of the 8x6 source.
      {"crop: the last pixel", 8, 6, 8, 4, 3, 4, 3, "tent", with_crop(7, 5, 1, 1), false, false,
       linscale::STATUS_OK},
      {"crop: every column from 2, two rows", 8, 6, 8, 4, 3, 4, 3, "tent", with_crop(2, 4, 6, 2),
       false, false, linscale::STATUS_OK},
      {"crop: x -1", 8, 6, 8, 4, 3, 4, 3, "tent", with_crop(-1, 0, 4, 3), false, false, INVALID},
      {"crop: y -1", 8, 6, 8, 4, 3, 4, 3, "tent", with_crop(0, -1, 4, 3), false, false, INVALID},
      {"crop: width -4", 8, 6, 8, 4, 3, 4, 3, "tent", with_crop(0, 0, -4, 3), false, false,
       INVALID},
      {"crop: height -3", 8, 6, 8, 4, 3, 4, 3, "tent", with_crop(0, 0, 4, -3), false, false,
       INVALID},
      {"crop: x 1 with the whole width", 8, 6, 8, 4, 3, 4, 3, "tent", with_crop(1, 0, 0, 3), false,
       false, INVALID},
      {"crop: y 1 with the whole height", 8, 6, 8, 4, 3, 4, 3, "tent", with_crop(0, 1, 4, 0), false,
       false, INVALID},
      {"crop: a column past the right edge", 8, 6, 8, 4, 3, 4, 3, "tent", with_crop(5, 0, 4, 3),
       false, false, INVALID},
      {"crop: a row past the bottom edge", 8, 6, 8, 4, 3, 4, 3, "tent", with_crop(0, 3, 4, 4),
       false, false, INVALID},
      {"crop: starting past the edge", 8, 6, 8, 4, 3, 4, 3, "tent", with_crop(8, 0, 1, 3), false,
       false, INVALID},
      {"crop: x + width overflows int32", 8, 6, 8, 4, 3, 4, 3, "tent",
       with_crop(INT32_MAX, 0, INT32_MAX, 3), false, false, INVALID},
      {"crop: y + height overflows int32", 8, 6, 8, 4, 3, 4, 3, "tent",
       with_crop(0, 2, 4, INT32_MAX), false, false, INVALID},
      // 65536 -> 1 widens lanczos12's 24-sample window 65536 times.
      {"list too long", BIG_SRC, 1, BIG_SRC, 1, 1, 1, 1, "lanczos12", d, false, false,
       linscale::STATUS_LIST_TOO_LONG},
  };
}

// Makes buffers for one table row and runs the one-call form on samples of type T. The "fine" row
// as bytes gets a 24-byte source stride and 144 source samples, and a 12-byte destination stride
// and 36 samples.
template <class T>
int one_call(const Call& c) {
  // Counts of 0 or less become 1 for sizing only; the call below still gets the raw channel count.
  // This keeps the vectors non-empty, so a null pointer reaches the call only when the row asks
  // for one, and "0 channels" is not also a zero stride.
  const size_t src_px = c.src_stride_px > 0 ? static_cast<size_t>(c.src_stride_px) : 1;
  const size_t dst_px = c.dst_stride_px > 0 ? static_cast<size_t>(c.dst_stride_px) : 1;
  const size_t ch = c.channels > 0 ? static_cast<size_t>(c.channels) : 1;
  // Only calls that pass the checks read or write; those are small.
  const bool small = c.src_h > 0 && c.src_h <= 64 && c.dst_h > 0 && c.dst_h <= 64;
  // With more than 64 rows on either side, or none, a single sample stands in for the image. A new
  // row that expects STATUS_OK must therefore stay within 64 rows, or the resize would run off the
  // buffers.
  std::vector<T> src(small ? src_px * ch * c.src_h : 1), dst(small ? dst_px * ch * c.dst_h : 1);
  if (c.want == linscale::STATUS_LIST_TOO_LONG) src.resize(src_px * ch);
  return linscale::resize_image(
      c.null_src ? nullptr : src.data(), c.src_w, c.src_h,
      static_cast<ptrdiff_t>(sizeof(T) * src_px * ch), c.null_dst ? nullptr : dst.data(), c.dst_w,
      c.dst_h, static_cast<ptrdiff_t>(sizeof(T) * dst_px * ch), c.channels, c.filter, c.options);
}

TEST(ImageResizerErrors, EveryBadArgumentGivesItsStatus) {
  for (const Call& c : calls()) {
    EXPECT_EQ(one_call<uint8_t>(c), c.want) << c.what;
    EXPECT_EQ(one_call<uint16_t>(c), c.want) << c.what << " (16-bit)";
    EXPECT_EQ(one_call<float>(c), c.want) << c.what << " (float)";
    // Pointers and strides are the one-call form's own.
    if (c.null_src || c.null_dst || c.src_stride_px != c.src_w || c.dst_stride_px != c.dst_w) {
      // The streaming constructors take neither pointers nor strides, so a fault there would not
      // show and the expected status would not come. "Source stride a pixel short", with 7 against
      // a width of 8, stops here.
      continue;
    }
    // Thread counts matter only to the one-call form, yet are checked by both.
    linscale::ImageResizer r(c.src_w, c.src_h, c.channels, c.dst_w, c.dst_h, c.filter, c.options);
    linscale::FloatImageResizer f(c.src_w, c.src_h, c.channels, c.dst_w, c.dst_h, c.filter,
                                  c.options);
    linscale::ImageResizer16 r16(c.src_w, c.src_h, c.channels, c.dst_w, c.dst_h, c.filter,
                                 c.options);
    EXPECT_EQ(r.status(), c.want) << c.what << " (streaming)";
    EXPECT_EQ(f.status(), c.want) << c.what << " (float streaming)";
    EXPECT_EQ(r16.status(), c.want) << c.what << " (16-bit streaming)";
    if (c.want != linscale::STATUS_OK) {
      // A failed resizer refuses everything and stays failed.
      const uint8_t row[16] = {};
      // Real arrays rather than null: a null row is refused even by a healthy resizer, so only a
      // valid pointer shows that the failed state is what refuses. Their 16 samples may be fewer
      // than a source row holds, which is fine as long as nothing is read.
      const float frow[16] = {};
      EXPECT_FALSE(r.push_src_row(row)) << c.what;
      EXPECT_EQ(r.pull_dst_row(), nullptr) << c.what;
      EXPECT_FALSE(f.push_src_row(frow)) << c.what;
      EXPECT_EQ(f.pull_dst_row(), nullptr) << c.what;
      const uint16_t row16[16] = {};
      EXPECT_FALSE(r16.push_src_row(row16)) << c.what;
      EXPECT_EQ(r16.pull_dst_row(), nullptr) << c.what;
      EXPECT_EQ(r16.dst_pixel_bytes(), 0) << c.what;
      // Read again after the refused pushes and pulls, to show that they did not replace the first
      // error.
      EXPECT_EQ(r.status(), c.want) << c.what;
    }
  }
}

// Floats have no layout switches, and a grey destination row stored as RGB
// takes 3 or 4 bytes a pixel.
TEST(ImageResizerErrors, LayoutSwitchesAreNotForFloats) {
  ResizeOptions tga;
  tga.dst_bgr = tga.dst_grey_as_rgb = tga.dst_bottom_up = true;
  const uint8_t src[8 * 6] = {};
  uint8_t dst[4 * 3 * 3] = {};
  // The shortest stride follows the stored layout, not the channel count: 4 grey pixels at 3 bytes
  // each need 12 bytes. So 4, enough for plain grey, and 11 are refused, and 12 is taken.
  EXPECT_EQ(linscale::resize_image(src, 8, 6, 8, dst, 4, 3, 4, 1, "tent", tga), INVALID);
  EXPECT_EQ(linscale::resize_image(src, 8, 6, 8, dst, 4, 3, 11, 1, "tent", tga), INVALID);
  EXPECT_EQ(linscale::resize_image(src, 8, 6, 8, dst, 4, 3, 12, 1, "tent", tga),
            linscale::STATUS_OK);
  const float fsrc[8 * 6] = {};
  float fdst[4 * 3 * 3] = {};
  // Each switch is tried alone, so that none hides behind another. The strides are ample, 32 bytes
  // for 8 floats and 48 for 4 pixels of 3 floats, so a short stride cannot be the cause of the
  // refusal.
  for (int bit = 0; bit < 3; ++bit) {
    ResizeOptions o;
    (bit == 0 ? o.dst_bgr : bit == 1 ? o.dst_grey_as_rgb : o.dst_bottom_up) = true;
    EXPECT_EQ(linscale::resize_image(fsrc, 8, 6, 32, fdst, 4, 3, 48, 1, "tent", o), INVALID)
        << bit;
    EXPECT_EQ(linscale::FloatImageResizer(8, 6, 1, 4, 3, "tent", o).status(), INVALID) << bit;
  }
  // A null row to pull into is refused without failing the resizer.
  linscale::ImageResizer r(2, 1, 2, 1, 1, "box", tga);
  // Grey with alpha stored as RGB keeps its alpha: three colour bytes and one more make 4.
  ASSERT_EQ(r.dst_pixel_bytes(), 4);
  // Two pixels of grey and alpha: black at alpha 255 and white at alpha 51. Alpha averages to (255
  // + 51) / 2 = 153. Grey averages to linear 0.5 because the default mode does not weight by
  // alpha; weighting would give 0.2 / 1.2, about 0.17.
  const uint8_t row[4] = {0, 255, 255, 51};
  ASSERT_TRUE(r.push_src_row(row));
  EXPECT_FALSE(r.pull_dst_row_into(nullptr));
  EXPECT_EQ(r.status(), linscale::STATUS_OK);
  uint8_t out[4] = {};
  // The refused pull must not have used the row up: it is still there for a proper pointer.
  ASSERT_TRUE(r.pull_dst_row_into(out));
  const uint8_t want[4] = {172, 172, 172, 153};  // grey 0.5 through the curve, alpha averaged
  EXPECT_EQ(0, std::memcmp(out, want, 4));
}

// Each bad stride here is long enough for its one-pixel row but is not a multiple of the sample
// size, so the second row would start in the middle of a sample. A stride of 8 for a 4-byte float
// row passes: padding is allowed in whole samples.
TEST(ImageResizerErrors, StridesMustHoldWholeSamples) {
  const float src[4] = {};
  float dst[4] = {};
  EXPECT_EQ(linscale::resize_image(src, 1, 2, 6, dst, 1, 2, 8, 1, "box"),
            linscale::STATUS_INVALID_ARGUMENT);
  EXPECT_EQ(linscale::resize_image(src, 1, 2, 8, dst, 1, 2, 5, 1, "box"),
            linscale::STATUS_INVALID_ARGUMENT);
  EXPECT_EQ(linscale::resize_image(src, 1, 2, 8, dst, 1, 2, 8, 1, "box"), linscale::STATUS_OK);
  // The same rule with 2-byte samples: 3 and 5 are refused, 4 is taken.
  const uint16_t src16[4] = {};
  uint16_t dst16[4] = {};
  EXPECT_EQ(linscale::resize_image(src16, 1, 2, 3, dst16, 1, 2, 4, 1, "box"),
            linscale::STATUS_INVALID_ARGUMENT);
  EXPECT_EQ(linscale::resize_image(src16, 1, 2, 4, dst16, 1, 2, 5, 1, "box"),
            linscale::STATUS_INVALID_ARGUMENT);
  EXPECT_EQ(linscale::resize_image(src16, 1, 2, 4, dst16, 1, 2, 4, 1, "box"), linscale::STATUS_OK);
}

// Strides whose rows would lie further apart than a ptrdiff_t counts, or that
// run backwards, are refused before any row is read or written. One row
// multiplies no stride, so there any stride of a row or more still works.
constexpr ptrdiff_t TIGHT = 0;                       // a row's length, whatever the sample type
// TIGHT and BACKWARDS are markers that expect_stride_call replaces with real lengths, so the table
// cannot express a literal stride of 0 or -1 byte.
constexpr ptrdiff_t BACKWARDS = -1;                  // minus a row's length: bottom row first
// A power of two, hence a whole number of samples of each type, which leaves the distance between
// rows as the only reason to refuse it. Over 64 rows the last one starts 63 strides in, and 63 *
// (1 << 58) wraps to -(1 << 58) in 64 bits.
const ptrdiff_t HUGE_STRIDE = PTRDIFF_MAX / 32 + 1;  // 1 << 58 with a 64-bit ptrdiff_t
// PTRDIFF_MAX is one less than a power of two, so taking 3 off gives the largest multiple of 4, as
// float strides must be.
const ptrdiff_t LARGEST_WHOLE_FLOATS = PTRDIFF_MAX - 3;

// Strides are in bytes here, or one of the two markers; the widths and channel count are fixed in
// expect_stride_call.
struct StrideCall {
  const char* what;
  ptrdiff_t src_stride;
  int32_t src_h;
  ptrdiff_t dst_stride;
  int32_t dst_h;
  bool tga;  // bytes only
  int want;
};

// Only one side of each row has an unusual stride and the other is TIGHT, so the result belongs to
// that side.
const StrideCall STRIDE_CALLS[] = {
    {"source PTRDIFF_MAX, 64 rows", PTRDIFF_MAX, 64, TIGHT, 64, false, INVALID},
    {"source 1 << 58, 64 rows", HUGE_STRIDE, 64, TIGHT, 64, false, INVALID},
    {"source PTRDIFF_MIN", PTRDIFF_MIN, 64, TIGHT, 64, false, INVALID},
    {"source bottom row first", BACKWARDS, 64, TIGHT, 64, false, INVALID},
    {"destination PTRDIFF_MAX, 64 rows", TIGHT, 64, PTRDIFF_MAX, 64, false, INVALID},
    {"destination 1 << 58, 64 rows", TIGHT, 64, HUGE_STRIDE, 64, false, INVALID},
    {"destination PTRDIFF_MIN", TIGHT, 64, PTRDIFF_MIN, 64, false, INVALID},
    {"destination bottom row first", TIGHT, 64, BACKWARDS, 64, false, INVALID},
    {"TGA destination 1 << 58, 64 rows", TIGHT, 64, HUGE_STRIDE, 64, true, INVALID},
    {"source of one row, largest stride", LARGEST_WHOLE_FLOATS, 1, TIGHT, 64, false,
     linscale::STATUS_OK},
    {"destination of one row, largest stride", TIGHT, 64, LARGEST_WHOLE_FLOATS, 1, false,
     linscale::STATUS_OK},
    {"TGA destination of one row, largest stride", TIGHT, 64, LARGEST_WHOLE_FLOATS, 1, true,
     linscale::STATUS_OK},
};

// Runs one stride case and, if it should succeed, compares its output with the same resize at
// tight strides. The buffers are sized for tight rows whatever the stride: a refused call should
// touch nothing, and an accepted large stride belongs to a side with a single row.
template <class T>
void expect_stride_call(const StrideCall& c) {
  constexpr int32_t SRC_W = 4, DST_W = 2, CHANNELS = 3;
  ResizeOptions options;
  if (c.tga) options.dst_bgr = options.dst_grey_as_rgb = options.dst_bottom_up = true;
  // A TGA pixel of three channels takes three bytes too.
  const ptrdiff_t sample = static_cast<ptrdiff_t>(sizeof(T));
  const ptrdiff_t src_row = sample * SRC_W * CHANNELS, dst_row = sample * DST_W * CHANNELS;
  // Turns a table entry into bytes: for a byte source row of 4 * 3 = 12, TIGHT gives 12, BACKWARDS
  // gives -12 and anything else passes through.
  const auto resolve = [](ptrdiff_t stride, ptrdiff_t row) {
    return stride == TIGHT ? row : stride == BACKWARDS ? -row : stride;
  };
  std::vector<T> src(static_cast<size_t>(src_row / sample * c.src_h));
  for (size_t i = 0; i < src.size(); ++i) {
    // The pattern repeats every 251 samples, which is no multiple of the 12 in a row, so
    // neighbouring rows differ and a mixed-up row would show. Floats are scaled to run from 0 to
    // 1.
    src[i] = std::is_integral<T>::value ? T(i % 251) : T(static_cast<float>(i % 251) / 250.0f);
  }
  const size_t dst_n = static_cast<size_t>(dst_row / sample * c.dst_h);
  std::vector<T> got(dst_n, T(7)), want(dst_n, T(7));
  EXPECT_EQ(linscale::resize_image(src.data(), SRC_W, c.src_h, resolve(c.src_stride, src_row),
                                   got.data(), DST_W, c.dst_h, resolve(c.dst_stride, dst_row),
                                   CHANNELS, "tent", options),
            c.want);
  if (c.want != linscale::STATUS_OK) return;
  // An ASSERT, because without a good reference the comparison below would mean nothing.
  ASSERT_EQ(linscale::resize_image(src.data(), SRC_W, c.src_h, src_row, want.data(), DST_W, c.dst_h,
                                   dst_row, CHANNELS, "tent", options),
            linscale::STATUS_OK);
  EXPECT_EQ(got, want);
}

// TGA cases run for bytes and 16-bit codes but not for floats, which refuse the layout switches
// and so could never give the STATUS_OK that one of those cases expects.
TEST(ImageResizerErrors, StridesBeyondPtrdiffOrBackwardsAreRefused) {
  for (const StrideCall& c : STRIDE_CALLS) {
    SCOPED_TRACE(c.what);
    expect_stride_call<uint8_t>(c);
    {
      SCOPED_TRACE("16-bit");
      expect_stride_call<uint16_t>(c);
    }
    if (!c.tga) {
      SCOPED_TRACE("float");
      expect_stride_call<float>(c);
    }
  }
}

// Strides up to the one whose last row ends exactly at PTRDIFF_MAX are taken:
// no caller's real image is refused. Exact in unsigned 64-bit arithmetic.
TEST(ImageResizerErrors, LargestStrideEndsTheLastRowAtPtrdiffMax) {
  const ptrdiff_t row = 12;
  for (const int32_t rows : {2, 3, 64, linscale::MAX_SOURCE_LENGTH}) {
    SCOPED_TRACE(rows);
    // The last row starts at (rows - 1) * stride and takes row bytes more, so this is the largest
    // stride for which that sum stays within PTRDIFF_MAX. For 2 rows it is PTRDIFF_MAX - 12.
    const ptrdiff_t largest = (PTRDIFF_MAX - row) / (rows - 1);
    const auto end = [&](ptrdiff_t stride) {
      return static_cast<uint64_t>(stride) * static_cast<uint64_t>(rows - 1) +
             static_cast<uint64_t>(row);
    };
    // These two check the test's own arithmetic before the library is asked. One byte more of
    // stride adds at most rows - 1 to the end, which still fits in a uint64_t.
    ASSERT_LE(end(largest), static_cast<uint64_t>(PTRDIFF_MAX));
    ASSERT_GT(end(largest + 1), static_cast<uint64_t>(PTRDIFF_MAX));
    EXPECT_TRUE(linscale::stride_valid(largest, rows, row, 1));
    EXPECT_FALSE(linscale::stride_valid(largest + 1, rows, row, 1));
    // The lower bound: a stride of exactly one row, 12, is taken and 11 is not.
    EXPECT_TRUE(linscale::stride_valid(row, rows, row, 1));
    EXPECT_FALSE(linscale::stride_valid(row - 1, rows, row, 1));
  }
  // One row: no offset to overflow.
  EXPECT_TRUE(linscale::stride_valid(PTRDIFF_MAX, 1, row, 1));
}

// The source has a single row, so the later push succeeds only if the null row was not counted as
// that row.
TEST(ImageResizerErrors, NullRowIsRefusedWithoutFailingTheResizer) {
  linscale::ImageResizer r(2, 1, 1, 1, 1, "box");
  ASSERT_EQ(r.status(), linscale::STATUS_OK);
  EXPECT_FALSE(r.push_src_row(nullptr));
  EXPECT_EQ(r.status(), linscale::STATUS_OK);
  const uint8_t row[2] = {0, 255};
  EXPECT_TRUE(r.push_src_row(row));
  const uint8_t* Pout = r.pull_dst_row();
  ASSERT_NE(Pout, nullptr);
  // 0.5 to the power 1 / 1.75 is about 0.673, and 255 times that is about 171.6, which rounds to
  // 172.
  EXPECT_EQ(Pout[0], 172);  // linear 0.5 through the power curve
}

TEST(StatusMessages, OneLinePerStatusAndTheFilterList) {
  const int statuses[] = {linscale::STATUS_OK,
                          linscale::STATUS_NO_MEMORY,
                          linscale::STATUS_UNKNOWN_FILTER,
                          linscale::STATUS_SCAN_BUF_FULL,
                          linscale::STATUS_LIST_TOO_LONG,
                          linscale::STATUS_INVALID_ARGUMENT,
                          linscale::STATUS_NO_WEIGHTS};
  // Each message is compared with those before it, which covers every pair once.
  std::vector<std::string> seen;
  for (int s : statuses) {
    const std::string m = linscale::status_message(s);
    EXPECT_FALSE(m.empty()) << s;
    EXPECT_EQ(m.find('\n'), std::string::npos) << s;
    for (const std::string& other : seen) EXPECT_NE(m, other) << s;
    seen.push_back(m);
  }
  const std::string unknown = linscale::status_message(linscale::STATUS_UNKNOWN_FILTER);
  for (int32_t i = 0; i < linscale::filter_count(); ++i) {
    const std::string name = linscale::filter_name_at(i);
    // Each name whole: followed by a separator or the end.
    const size_t at = unknown.find(" " + name);
    // Must stop here on a miss, since the end worked out from npos would be meaningless.
    ASSERT_NE(at, std::string::npos) << name;
    // The match begins at the space before the name, hence the 1: the end is the index just after
    // the name's last character.
    const size_t end = at + 1 + name.size();
    EXPECT_TRUE(end == unknown.size() || unknown[end] == ',') << name;
  }
  // The same pointer every time: built once.
  EXPECT_EQ(linscale::status_message(linscale::STATUS_UNKNOWN_FILTER),
            linscale::status_message(linscale::STATUS_UNKNOWN_FILTER));
  // Neither -1 nor 99 is a status, and both must get the same fallback text, distinct from each
  // real message.
  const std::string generic = linscale::status_message(-1);
  EXPECT_EQ(generic, linscale::status_message(99));
  for (const std::string& m : seen) EXPECT_NE(generic, m);
}

}  // namespace
