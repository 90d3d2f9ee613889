// The C interface gives the C++ API's bytes for every option it carries, maps
// statuses, filters and defaults one to one, and answers null handles, null
// out-pointers and refused rows with statuses.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "linscale/contributors.h"
#include "linscale/filters.h"
#include "linscale/image_resizer.h"
#include "linscale/linscale.h"
#include "linscale/status.h"

namespace {

// One row of the parity table. The same row drives the one-call test for bytes, 16-bit codes and
// floats, and the streaming test for bytes and floats, so its sizes and options must be accepted
// by all of them. The text in what only labels failures.
struct Case {
  const char* what;
  int32_t src_w, src_h, dst_w, dst_h, channels;
  const char* filter;
  linscale_options options;
  bool null_options;  // the C call gets NULL, the C++ call the defaults
};

// Random samples, alpha included, so that every option changes some byte:
// a swapped or dropped field shows as a difference from the C++ result.
std::vector<uint8_t> random_bytes(size_t n, uint32_t seed) {
  std::vector<uint8_t> v(n);
  for (uint8_t& b : v) {
    // A linear congruential step; unsigned arithmetic wraps modulo 2^32 by definition. The sample
    // is the top byte because the low bits of such a generator repeat after short periods. Equal
    // seeds give equal bytes, so a failing case can be reproduced.
    seed = seed * 1664525u + 1013904223u;
    b = static_cast<uint8_t>(seed >> 24);
  }
  return v;
}

// Floats a little outside 0..1, so that clamping shows.
std::vector<float> random_floats(size_t n, uint32_t seed) {
  std::vector<float> v(n);
  const std::vector<uint8_t> bytes = random_bytes(n, seed);
  // Byte 0 becomes -0.1 and byte 255 becomes 1.175, so both ends of the clamp are reached.
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<float>(bytes[i]) / 200.0f - 0.1f;
  return v;
}

// Starts from the initializer macro, so the crop fields keep their defaults. The five integers are
// positional: swapping two of them still compiles and silently tests another case.
linscale_options options_of(int32_t transfer, int32_t alpha, int32_t has_alpha, int32_t clamp,
                            int32_t threads) {
  linscale_options o = LINSCALE_OPTIONS_INIT;
  o.transfer = transfer;
  o.alpha = alpha;
  o.has_alpha = has_alpha;
  o.clamp = clamp;
  o.threads = threads;
  return o;
}

// Translates the C options field by field into the C++ struct. An option missing here would stay
// at its C++ default while the C call uses the case's value, so a new field has to be added here
// as well as to the cases.
linscale::ResizeOptions cpp_options(const Case& c) {
  linscale::ResizeOptions o;
  // The C call gets NULL for such a case, so whatever c.options holds is ignored and untouched C++
  // defaults are the expected meaning of NULL.
  if (c.null_options) return o;
  o.transfer = static_cast<linscale::TransferCurve>(c.options.transfer);
  o.alpha = static_cast<linscale::AlphaMode>(c.options.alpha);
  o.has_alpha = c.options.has_alpha != 0;
  o.clamp = c.options.clamp != 0;
  o.threads = c.options.threads;
  o.src_crop_x = c.options.src_crop_x;
  o.src_crop_y = c.options.src_crop_y;
  o.src_crop_width = c.options.src_crop_width;
  o.src_crop_height = c.options.src_crop_height;
  return o;
}

// Has to stand above CASES, whose initializer copies it: objects at namespace scope in one file
// are initialised in order of definition.
const linscale_options DEFAULT_OPTIONS = LINSCALE_OPTIONS_INIT;

// Works on its own copy of the options, so a shared base such as DEFAULT_OPTIONS is not changed.
linscale_options cropped(linscale_options o, int32_t x, int32_t y, int32_t width, int32_t height) {
  o.src_crop_x = x;
  o.src_crop_y = y;
  o.src_crop_width = width;
  o.src_crop_height = height;
  return o;
}

// Between them the rows cover one to four channels, shrinking and enlarging, one to three threads
// and a null filter name, which is handed unchanged to both interfaces. The first window fits its
// 41 by 33 source: columns 3 to 32 and rows 4 to 23. The last one gives width 0 with a height of
// 5, and both interfaces have to accept it.
const Case CASES[] = {
    {"defaults through NULL", 37, 29, 16, 12, 4, "lanczos3", LINSCALE_OPTIONS_INIT, true},
    {"sRGB, premultiplied, 3 threads", 41, 33, 20, 47, 4, "mitchell",
     options_of(LINSCALE_TRANSFER_SRGB, LINSCALE_ALPHA_PREMULTIPLIED, 1, 1, 3), false},
    {"no curve, grey+alpha as colour", 30, 25, 45, 11, 2, "catmullrom",
     options_of(LINSCALE_TRANSFER_NONE, LINSCALE_ALPHA_PREMULTIPLIED, 0, 0, 1), false},
    {"power curve, unclamped, 2 threads", 50, 20, 13, 9, 3, nullptr,
     options_of(LINSCALE_TRANSFER_POWER_1_75, LINSCALE_ALPHA_SEPARATE, 1, 0, 2), false},
    {"grey enlarged, sRGB", 9, 7, 31, 23, 1, "box",
     options_of(LINSCALE_TRANSFER_SRGB, LINSCALE_ALPHA_SEPARATE, 1, 1, 1), false},
    {"a window of the source, 2 threads", 41, 33, 12, 10, 4, "lanczos3",
     cropped(options_of(LINSCALE_TRANSFER_SRGB, LINSCALE_ALPHA_PREMULTIPLIED, 1, 1, 2), 3, 4, 30,
             20),
     false},
    {"a window's rows only", 41, 33, 12, 10, 3, "mitchell", cropped(DEFAULT_OPTIONS, 0, 7, 0, 5),
     false},
};

// Strides one pixel and a few bytes longer than a row, so that the strides
// are passed on in bytes and not recomputed.
template <class T>
ptrdiff_t padded_stride(int32_t width, int32_t channels) {
  // For 37 pixels of 4 channels, bytes get 38 * 4 + 3 = 155 instead of the packed 148, and floats
  // get 152 * 4 + 16 = 624 instead of 592. The extra is 3 bytes for byte samples but four whole
  // samples for wider types, which keeps the stride a multiple of the sample size.
  return static_cast<ptrdiff_t>((width + 1) * channels) * static_cast<ptrdiff_t>(sizeof(T)) +
         static_cast<ptrdiff_t>(sizeof(T) == 1 ? 3 : 4 * sizeof(T));
}

// Makes the source samples for a case, choosing the generator by sample size at compile time. The
// stride is in bytes and must be a multiple of sizeof(T).
template <class T>
std::vector<T> source(const Case& c, ptrdiff_t stride) {
  // Counts padding samples too, for the last row as well: 155 bytes over 29 rows gives 4495
  // samples. Padding therefore holds random values like the picture itself.
  const size_t n = static_cast<size_t>(stride) / sizeof(T) * c.src_h;
  if constexpr (sizeof(T) == 1) {
    return random_bytes(n, static_cast<uint32_t>(c.src_w * 131 + c.channels));
  } else if constexpr (sizeof(T) == 2) {
    // The two halves of a 16-bit code come from different seeds. With one seed every code would
    // repeat its byte, as in 0xABAB, and a loss of the low byte could be hidden.
    const std::vector<uint8_t> high = random_bytes(n, static_cast<uint32_t>(c.src_w * 7));
    const std::vector<uint8_t> low = random_bytes(n, static_cast<uint32_t>(c.src_w * 131));
    std::vector<uint16_t> codes(n);
    for (size_t i = 0; i < n; ++i) codes[i] = static_cast<uint16_t>(high[i] << 8 | low[i]);
    return codes;
  } else {
    return random_floats(n, static_cast<uint32_t>(c.src_w * 131 + c.channels));
  }
}

// The three overloads let the templated check choose the C entry point by sample type. Strides are
// passed through in bytes for all three.
int c_resize(const uint8_t* Psrc, ptrdiff_t ss, uint8_t* Pdst, ptrdiff_t ds, const Case& c) {
  return linscale_resize_image(Psrc, c.src_w, c.src_h, ss, Pdst, c.dst_w, c.dst_h, ds, c.channels,
                               c.filter, c.null_options ? nullptr : &c.options);
}
int c_resize(const uint16_t* Psrc, ptrdiff_t ss, uint16_t* Pdst, ptrdiff_t ds, const Case& c) {
  return linscale_resize_image_u16(Psrc, c.src_w, c.src_h, ss, Pdst, c.dst_w, c.dst_h, ds,
                                   c.channels, c.filter, c.null_options ? nullptr : &c.options);
}
int c_resize(const float* Psrc, ptrdiff_t ss, float* Pdst, ptrdiff_t ds, const Case& c) {
  return linscale_resize_image_float(Psrc, c.src_w, c.src_h, ss, Pdst, c.dst_w, c.dst_h, ds,
                                     c.channels, c.filter, c.null_options ? nullptr : &c.options);
}

// Resizes one source through both interfaces with the same padded strides and compares the whole
// destination buffers. An ASSERT that fails here leaves only this function, so the caller still
// goes on to the next sample type.
template <class T>
void expect_one_call_matches(const Case& c) {
  const ptrdiff_t ss = padded_stride<T>(c.src_w, c.channels);
  const ptrdiff_t ds = padded_stride<T>(c.dst_w, c.channels);
  const std::vector<T> src = source<T>(c, ss);
  const size_t dst_n = static_cast<size_t>(ds) / sizeof(T) * c.dst_h;
  // Both buffers start with the same value, so the comparison covers the row padding as well: a
  // write there by only one of the interfaces shows as a difference.
  std::vector<T> want(dst_n, T(7)), got(dst_n, T(7));
  ASSERT_EQ(linscale::resize_image(src.data(), c.src_w, c.src_h, ss, want.data(), c.dst_w,
                                   c.dst_h, ds, c.channels, c.filter, cpp_options(c)),
            linscale::STATUS_OK);
  ASSERT_EQ(c_resize(src.data(), ss, got.data(), ds, c), LINSCALE_STATUS_OK);
  // Compares bits, not values: for floats, 0.0 and -0.0 would count as different, and equal NaN
  // patterns as the same.
  EXPECT_EQ(0, std::memcmp(want.data(), got.data(), dst_n * sizeof(T)));
}

TEST(CApi, OneCallGivesTheCppBytes) {
  for (const Case& c : CASES) {
    SCOPED_TRACE(c.what);
    expect_one_call_matches<uint8_t>(c);
    expect_one_call_matches<uint16_t>(c);
    expect_one_call_matches<float>(c);
  }
}

// Every row the C++ resizer gives, in order, from pushes of the same rows.
template <class Resizer, class T>
std::vector<T> cpp_streamed(const Case& c, const std::vector<T>& src) {
  // EXPECT is used in this helper and in c_streamed because ASSERT can only return from a function
  // without a result.
  Resizer r(c.src_w, c.src_h, c.channels, c.dst_w, c.dst_h, c.filter, cpp_options(c));
  EXPECT_EQ(r.status(), linscale::STATUS_OK);
  const size_t row = static_cast<size_t>(c.dst_w) * c.channels;
  std::vector<T> out;
  // Output is drained after every push, since one source row may finish no destination row or
  // several: the case of 7 rows enlarged to 23 must give more than one for some push. Samples are
  // copied out at once, so nothing relies on a row pointer after the next call.
  for (int32_t y = 0; y < c.src_h; ++y) {
    EXPECT_TRUE(r.push_src_row(&src[static_cast<size_t>(y) * c.src_w * c.channels]));
    while (const T* Prow = r.pull_dst_row()) out.insert(out.end(), Prow, Prow + row);
  }
  return out;
}

// The C counterpart of cpp_streamed, with the same push and drain order. The functions come in as
// pointers so that one body serves the byte and the float handle types, and the template ties each
// handle to its sample type.
template <class Handle, class T>
std::vector<T> c_streamed(const Case& c, const std::vector<T>& src,
                          int (*create)(Handle**, int32_t, int32_t, int32_t, int32_t, int32_t,
                                        const char*, const linscale_options*),
                          int (*push)(Handle*, const T*), const T* (*pull)(Handle*),
                          int (*status)(const Handle*), void (*destroy)(Handle*)) {
  Handle* Phandle = nullptr;
  EXPECT_EQ(create(&Phandle, c.src_w, c.src_h, c.channels, c.dst_w, c.dst_h, c.filter,
                   c.null_options ? nullptr : &c.options),
            LINSCALE_STATUS_OK);
  // The failure is already recorded; the empty result then fails the caller's comparison too.
  // There is no handle to destroy on this path.
  if (!Phandle) return {};
  const size_t row = static_cast<size_t>(c.dst_w) * c.channels;
  std::vector<T> out;
  for (int32_t y = 0; y < c.src_h; ++y) {
    EXPECT_EQ(push(Phandle, &src[static_cast<size_t>(y) * c.src_w * c.channels]),
              LINSCALE_STATUS_OK);
    while (const T* Prow = pull(Phandle)) out.insert(out.end(), Prow, Prow + row);
  }
  // Read after the last row and before destroy, because the handle cannot be used afterwards.
  EXPECT_EQ(status(Phandle), LINSCALE_STATUS_OK);
  destroy(Phandle);
  return out;
}

TEST(CApi, StreamingGivesTheCppRows) {
  for (const Case& c : CASES) {
    SCOPED_TRACE(c.what);
    const size_t n = static_cast<size_t>(c.dst_w) * c.channels * c.dst_h;
    // Rows are pushed one by one without a stride, so the source is packed here, unlike in the
    // one-call test.
    const ptrdiff_t packed8 = static_cast<ptrdiff_t>(c.src_w) * c.channels;
    const std::vector<uint8_t> bytes = source<uint8_t>(c, packed8);
    const std::vector<uint8_t> b_want = cpp_streamed<linscale::ImageResizer>(c, bytes);
    const std::vector<uint8_t> b_got =
        c_streamed(c, bytes, linscale_resizer_create, linscale_resizer_push_row,
                   linscale_resizer_pull_row, linscale_resizer_status, linscale_resizer_destroy);
    // Without this check two streams that both stopped early at the same row would compare equal.
    ASSERT_EQ(b_want.size(), n);
    EXPECT_TRUE(b_got == b_want);

    const std::vector<float> floats =
        source<float>(c, packed8 * static_cast<ptrdiff_t>(sizeof(float)));
    const std::vector<float> f_want = cpp_streamed<linscale::FloatImageResizer>(c, floats);
    const std::vector<float> f_got = c_streamed(
        c, floats, linscale_float_resizer_create, linscale_float_resizer_push_row,
        linscale_float_resizer_pull_row, linscale_float_resizer_status,
        linscale_float_resizer_destroy);
    // Both sizes must be checked before memcmp, which reads n floats from each vector and would
    // run past the end of a shorter one. The byte vectors need no such guard, as == compares their
    // sizes first.
    ASSERT_EQ(f_want.size(), n);
    ASSERT_EQ(f_got.size(), n);
    EXPECT_EQ(0, std::memcmp(f_want.data(), f_got.data(), n * sizeof(float)));
  }
}

TEST(CApi, StatusesAndMessagesAreTheCppOnes) {
  // Held as int so that constants of the two interfaces can be compared as plain numbers.
  const int pairs[][2] = {
      {LINSCALE_STATUS_OK, linscale::STATUS_OK},
      {LINSCALE_STATUS_NO_MEMORY, linscale::STATUS_NO_MEMORY},
      {LINSCALE_STATUS_UNKNOWN_FILTER, linscale::STATUS_UNKNOWN_FILTER},
      {LINSCALE_STATUS_SCAN_BUF_FULL, linscale::STATUS_SCAN_BUF_FULL},
      {LINSCALE_STATUS_LIST_TOO_LONG, linscale::STATUS_LIST_TOO_LONG},
      {LINSCALE_STATUS_INVALID_ARGUMENT, linscale::STATUS_INVALID_ARGUMENT},
      {LINSCALE_STATUS_NO_WEIGHTS, linscale::STATUS_NO_WEIGHTS},
  };
  for (const auto& p : pairs) {
    EXPECT_EQ(p[0], p[1]);
    EXPECT_STREQ(linscale_status_message(p[0]), linscale::status_message(p[1]));
  }
  for (int unknown : {-1, 7, 1000}) {
    // Needed before the text comparison, because EXPECT_STREQ takes two null pointers as equal.
    ASSERT_NE(linscale_status_message(unknown), nullptr);
    EXPECT_STREQ(linscale_status_message(unknown), linscale::status_message(unknown));
  }
}

TEST(CApi, DefaultsFiltersAndVersion) {
  const linscale_options from_macro = LINSCALE_OPTIONS_INIT;
  const linscale_options from_call = linscale_default_options();
  const linscale::ResizeOptions cpp;
  // The macro and the function are two separate ways to get defaults, so each is checked against a
  // default-constructed C++ struct.
  for (const linscale_options& o : {from_macro, from_call}) {
    EXPECT_EQ(o.transfer, cpp.transfer);
    EXPECT_EQ(o.alpha, cpp.alpha);
    EXPECT_EQ(o.has_alpha != 0, cpp.has_alpha);
    EXPECT_EQ(o.clamp != 0, cpp.clamp);
    EXPECT_EQ(o.threads, cpp.threads);
    EXPECT_EQ(o.src_crop_x, cpp.src_crop_x);
    EXPECT_EQ(o.src_crop_y, cpp.src_crop_y);
    EXPECT_EQ(o.src_crop_width, cpp.src_crop_width);
    EXPECT_EQ(o.src_crop_height, cpp.src_crop_height);
  }

  ASSERT_EQ(linscale_filter_count(), linscale::FILTER_COUNT);
  // EXPECT_EQ on char pointers compares addresses, so the C call has to return the very string of
  // the C++ table and not a copy. Valid indices run from 0 to the count less one; the two checks
  // after the loop take the neighbours on either side.
  for (int32_t i = 0; i < linscale_filter_count(); ++i)
    EXPECT_EQ(linscale_filter_name(i), linscale::filter_name_at(i)) << i;
  EXPECT_EQ(linscale_filter_name(-1), nullptr);
  EXPECT_EQ(linscale_filter_name(linscale::FILTER_COUNT), nullptr);

  EXPECT_STREQ(linscale_version(), LINSCALE_VERSION_STRING);
  EXPECT_EQ(std::string(linscale_version()),
            std::to_string(LINSCALE_VERSION_MAJOR) + "." + std::to_string(LINSCALE_VERSION_MINOR) +
                "." + std::to_string(LINSCALE_VERSION_PATCH));
  // Two decimal digits each for minor and patch: version 1.2.3 would give 10203.
  EXPECT_EQ(linscale_version_number(), LINSCALE_VERSION_MAJOR * 10000 +
                                           LINSCALE_VERSION_MINOR * 100 + LINSCALE_VERSION_PATCH);
}

// A failed create hands back no resizer and says why; the C++ checks behind
// it are tested in image_resizer_errors_test.cpp.
TEST(CApi, FailedCreateGivesNullAndItsStatus) {
  struct Create {
    const char* what;
    int32_t src_w, channels;
    const char* filter;
    linscale_options options;
    int want;
  };
  const linscale_options d = LINSCALE_OPTIONS_INIT;
  // Each row spoils one argument of an otherwise usable call. "Tent" differs from a known name
  // only in its capital, so filter names are case-sensitive. The last row shrinks the longest
  // allowed source to a single pixel, which makes the contributor list too long although the width
  // itself is allowed.
  const Create creates[] = {
      {"width 0", 0, 3, "tent", d, LINSCALE_STATUS_INVALID_ARGUMENT},
      {"five channels", 8, 5, "tent", d, LINSCALE_STATUS_INVALID_ARGUMENT},
      {"unknown transfer", 8, 3, "tent", options_of(3, 0, 1, 1, 1),
       LINSCALE_STATUS_INVALID_ARGUMENT},
      {"unknown alpha mode", 8, 3, "tent", options_of(0, -1, 1, 1, 1),
       LINSCALE_STATUS_INVALID_ARGUMENT},
      {"no threads", 8, 3, "tent", options_of(0, 0, 1, 1, 0), LINSCALE_STATUS_INVALID_ARGUMENT},
      {"unknown filter", 8, 3, "Tent", d, LINSCALE_STATUS_UNKNOWN_FILTER},
      {"too wide a window", linscale::MAX_SOURCE_LENGTH, 1, "blackman", d,
       LINSCALE_STATUS_LIST_TOO_LONG},
  };
  for (const Create& c : creates) {
    SCOPED_TRACE(c.what);
    // Its own address is a handy non-null value that is never dereferenced. A create that left the
    // out-pointer alone on failure would be caught by the null check below.
    linscale_resizer* Pr = reinterpret_cast<linscale_resizer*>(&Pr);  // must become null
    EXPECT_EQ(linscale_resizer_create(&Pr, c.src_w, 6, c.channels, 1, 1, c.filter, &c.options),
              c.want);
    EXPECT_EQ(Pr, nullptr);
    linscale_float_resizer* Pf = reinterpret_cast<linscale_float_resizer*>(&Pf);
    EXPECT_EQ(
        linscale_float_resizer_create(&Pf, c.src_w, 6, c.channels, 1, 1, c.filter, &c.options),
        c.want);
    EXPECT_EQ(Pf, nullptr);
  }
  // The other arguments are valid, and null options are accepted elsewhere, so the null
  // out-pointer alone accounts for the status.
  EXPECT_EQ(linscale_resizer_create(nullptr, 8, 6, 3, 4, 3, "tent", nullptr),
            LINSCALE_STATUS_INVALID_ARGUMENT);
  EXPECT_EQ(linscale_float_resizer_create(nullptr, 8, 6, 3, 4, 3, "tent", nullptr),
            LINSCALE_STATUS_INVALID_ARGUMENT);
}

TEST(CApi, NullHandlesAndRefusedRowsGiveStatuses) {
  EXPECT_EQ(linscale_resizer_push_row(nullptr, nullptr), LINSCALE_STATUS_INVALID_ARGUMENT);
  // Null is also what a live resizer returns when no row is ready, so a caller has to ask for the
  // status to tell the two apart.
  EXPECT_EQ(linscale_resizer_pull_row(nullptr), nullptr);
  EXPECT_EQ(linscale_resizer_status(nullptr), LINSCALE_STATUS_INVALID_ARGUMENT);
  // Returns nothing to check; the test passes this line by not crashing.
  linscale_resizer_destroy(nullptr);
  EXPECT_EQ(linscale_float_resizer_push_row(nullptr, nullptr), LINSCALE_STATUS_INVALID_ARGUMENT);
  EXPECT_EQ(linscale_float_resizer_pull_row(nullptr), nullptr);
  EXPECT_EQ(linscale_float_resizer_status(nullptr), LINSCALE_STATUS_INVALID_ARGUMENT);
  linscale_float_resizer_destroy(nullptr);

  // A null row and a row past the last are refused and leave the resizer
  // usable: all 2 rows still come out, and its status stays OK.
  linscale_resizer* Pr = nullptr;
  ASSERT_EQ(linscale_resizer_create(&Pr, 4, 3, 1, 2, 2, "tent", nullptr), LINSCALE_STATUS_OK);
  const uint8_t row[4] = {10, 20, 30, 40};
  int rows_out = 0;
  // The refused row must not count as one of the three source rows: the three pushes that follow
  // are all still accepted.
  EXPECT_EQ(linscale_resizer_push_row(Pr, nullptr), LINSCALE_STATUS_INVALID_ARGUMENT);
  for (int y = 0; y < 3; ++y) {
    EXPECT_EQ(linscale_resizer_push_row(Pr, row), LINSCALE_STATUS_OK);
    while (linscale_resizer_pull_row(Pr)) ++rows_out;
  }
  EXPECT_EQ(rows_out, 2);
  EXPECT_EQ(linscale_resizer_pull_row(Pr), nullptr);
  // A fourth row for a source of height 3. The refusal is reported by the push alone and does not
  // stick to the resizer's own status.
  EXPECT_EQ(linscale_resizer_push_row(Pr, row), LINSCALE_STATUS_INVALID_ARGUMENT);
  EXPECT_EQ(linscale_resizer_status(Pr), LINSCALE_STATUS_OK);
  linscale_resizer_destroy(Pr);
}

TEST(CApi, OneCallRefusesNullPointersAndShortStrides) {
  const std::vector<uint8_t> src(8 * 6 * 3, 100);
  std::vector<uint8_t> dst(4 * 3 * 3);
  const std::vector<float> fsrc(8 * 6, 0.5f);
  std::vector<float> fdst(4 * 3);
  constexpr int INVALID = LINSCALE_STATUS_INVALID_ARGUMENT;
  // Packed strides are 8 * 3 = 24 and 4 * 3 = 12 bytes here, and each refused call departs from a
  // valid one in a single argument.
  EXPECT_EQ(linscale_resize_image(nullptr, 8, 6, 24, dst.data(), 4, 3, 12, 3, "tent", nullptr),
            INVALID);
  EXPECT_EQ(linscale_resize_image(src.data(), 8, 6, 24, nullptr, 4, 3, 12, 3, "tent", nullptr),
            INVALID);
  // One byte short of the 24 that a source row needs.
  EXPECT_EQ(linscale_resize_image(src.data(), 8, 6, 23, dst.data(), 4, 3, 12, 3, "tent", nullptr),
            INVALID);
  EXPECT_EQ(linscale_resize_image_float(nullptr, 8, 6, 32, fdst.data(), 4, 3, 16, 1, "tent",
                                        nullptr),
            INVALID);
  // Float strides are bytes and must hold whole floats.
  EXPECT_EQ(linscale_resize_image_float(fsrc.data(), 8, 6, 33, fdst.data(), 4, 3, 16, 1, "tent",
                                        nullptr),
            INVALID);
  // The same call as the one before with 32 instead of 33, which shows that the stride alone
  // caused the refusal.
  EXPECT_EQ(linscale_resize_image_float(fsrc.data(), 8, 6, 32, fdst.data(), 4, 3, 16, 1, "tent",
                                        nullptr),
            LINSCALE_STATUS_OK);
}

// A stride whose product with the rows would overflow is refused, not used:
// a source stride of PTRDIFF_MAX over 64 rows used to crash.
TEST(CApi, OneCallRefusesStridesThatOverflow) {
  const std::vector<uint8_t> src(8 * 64 * 3, 100);
  std::vector<uint8_t> dst(4 * 64 * 3);
  const std::vector<float> fsrc(8 * 64, 0.5f);
  std::vector<float> fdst(4 * 64);
  constexpr int INVALID = LINSCALE_STATUS_INVALID_ARGUMENT;
  // PTRDIFF_MAX - 3 holds whole floats; 1 << 58 with a 64-bit ptrdiff_t.
  for (const ptrdiff_t s : {PTRDIFF_MAX, PTRDIFF_MAX - 3, PTRDIFF_MAX / 32 + 1, PTRDIFF_MIN}) {
    // With a 64-bit ptrdiff_t, 1 << 58 times 64 rows is 2^64, which wraps to 0 and would look
    // harmless to a check made after multiplying. PTRDIFF_MAX is odd, so for floats it also breaks
    // the whole-sample rule; PTRDIFF_MAX - 3 is there to get past that rule.
    SCOPED_TRACE(s);
    EXPECT_EQ(
        linscale_resize_image(src.data(), 8, 64, s, dst.data(), 4, 64, 12, 3, "tent", nullptr),
        INVALID);
    // The bad stride now goes to the destination while the source has its packed 24, so each
    // side's check is exercised separately.
    EXPECT_EQ(
        linscale_resize_image(src.data(), 8, 64, 24, dst.data(), 4, 64, s, 3, "tent", nullptr),
        INVALID);
    EXPECT_EQ(linscale_resize_image_float(fsrc.data(), 8, 64, s, fdst.data(), 4, 64, 16, 1, "tent",
                                          nullptr),
              INVALID);
    EXPECT_EQ(linscale_resize_image_float(fsrc.data(), 8, 64, 32, fdst.data(), 4, 64, s, 1, "tent",
                                          nullptr),
              INVALID);
  }
  // One row multiplies no stride.
  EXPECT_EQ(linscale_resize_image(src.data(), 8, 1, PTRDIFF_MAX, dst.data(), 4, 1, PTRDIFF_MAX, 3,
                                  "tent", nullptr),
            LINSCALE_STATUS_OK);
  // The float form needs PTRDIFF_MAX - 3, a multiple of 4, since the whole-sample rule holds for a
  // single row too.
  EXPECT_EQ(linscale_resize_image_float(fsrc.data(), 8, 1, PTRDIFF_MAX - 3, fdst.data(), 4, 1,
                                        PTRDIFF_MAX - 3, 1, "tent", nullptr),
            LINSCALE_STATUS_OK);
}

}  // namespace
