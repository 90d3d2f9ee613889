// The thumbnail pipeline end to end: sizes and crops, orientation, bit
// depth, channels, flattening, metadata and the failures it names.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <lcms2.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "codecs/colour/srgb_conversion.h"
#include "codecs/decode/image_decoder.h"
#include "codecs/metadata/orientation.h"
#include "files/thumbnail_size.h"
#include "linscale/image_resizer.h"
#include "linscale/thumbnail.h"
#include "thumbnail_fixtures.h"

namespace {

using namespace thumbnail_fixtures;
using linscale::ImagePixels;
using linscale::ThumbnailError;
using linscale::ThumbnailOptions;

// Pixels from the library, freed with the object.
struct OwnedPixels : ImagePixels {
  // Starting from a null pointer and zero sizes lets the destructor run on an object that no
  // library call filled, since free(nullptr) does nothing. The tests hand these objects to helpers
  // by pointer, which keeps one owner for each buffer.
  OwnedPixels() : ImagePixels{nullptr, 0, 0, 0, linscale::SAMPLES_U8} {}
  ~OwnedPixels() { std::free(Ppixels); }
  const uint8_t* bytes() const { return static_cast<const uint8_t*>(Ppixels); }
  // The width in bits of one stored sample, 16 for SAMPLES_U16 and 8 for all else. at() passes it
  // on, so the same call reads either depth.
  int32_t bits() const { return type == linscale::SAMPLES_U16 ? 16 : 8; }
  // Returns the raw code, 0 to 255 or 0 to 65535 by depth, so callers scale their expected values
  // to bits(). The coordinates are not checked against the size.
  uint32_t at(int32_t x, int32_t y, int32_t c) const {
    return sample_at(bytes(), width, channels, bits(), x, y, c);
  }
};

// Returns void because ASSERT_EQ needs a function without a result; the pixels come back through
// Pout. A failed assertion leaves this helper but does not by itself stop the calling test. With
// SAMPLES_AS_STORED a 16-bit source is expected to give 16-bit pixels.
void thumbnail_pixels_of(const Bytes& file, const ThumbnailOptions& options, OwnedPixels* Pout,
                         linscale::SampleType type = linscale::SAMPLES_AS_STORED) {
  ThumbnailError error{};
  ASSERT_EQ(linscale::thumbnail_pixels(file.data(), file.size(), options, type, Pout, &error), 0)
      << error.message;
}

// The encoded counterpart of thumbnail_pixels_of. It returns a value, so it uses EXPECT_EQ, and
// the test carries on after a failure.
Bytes thumbnail_bytes(const Bytes& file, const char* format, const ThumbnailOptions& options) {
  ThumbnailError error{};
  // Null and zero beforehand, so if a failing call leaves both alone the copy below is an empty
  // vector.
  uint8_t* Pout = nullptr;
  size_t size = 0;
  EXPECT_EQ(
      linscale::thumbnail_memory(file.data(), file.size(), format, options, &Pout, &size, &error),
      0)
      << format << ": " << error.message;
  Bytes out(Pout, Pout + size);
  // The library's buffer is released with free once copied; callers deal with an ordinary vector
  // from here on.
  std::free(Pout);
  return out;
}

// Decodes the whole image without resizing. Tests use it both to look into an encoded thumbnail
// and to get the upright source that a thumbnail is compared with; rotate = false gives the pixels
// as they are stored.
void read_pixels(const Bytes& file, OwnedPixels* Pout, bool rotate = true) {
  linscale::ReadOptions options;
  options.rotate = rotate;
  ThumbnailError error{};
  ASSERT_EQ(linscale::read_image_memory(file.data(), file.size(), options, Pout, &error), 0)
      << error.message;
}

// Asks for size, channels and depth without asking for pixels. The zeroed struct makes a failed
// read show up as zeros in the comparisons that follow, provided the call left it alone.
linscale::ImageFileInfo info_of(const Bytes& file) {
  linscale::ImageFileInfo info{};
  ThumbnailError error{};
  EXPECT_EQ(linscale::read_image_info_memory(file.data(), file.size(), &info, &error), 0)
      << error.message;
  return info;
}

// Turns a size text such as "100x" or "64x64!" into options. All that the text does not set keeps
// its default, so a test sets crop, rotate and the like after this call.
ThumbnailOptions sized(const char* Psize) {
  ThumbnailOptions options;
  EXPECT_TRUE(linscale::parse_thumbnail_size(Psize, &options)) << Psize;
  return options;
}

// Encodes 8-bit pixels as stored, with the tag telling how to turn them; the pixels themselves are
// not rotated here. The width and height are therefore the stored ones, and a test that expects
// upright sizes must swap them for orientations 5 to 8.
Bytes file_with_orientation(const char* format, int32_t width, int32_t height, int32_t n,
                            const Bytes& pixels, uint16_t orientation) {
  // view() points into this vector without owning it, so the vector has to live until
  // encode_fixture has returned.
  const Bytes exif = exif_block(orientation);
  linscale_cli::ImageMetadata meta{};
  meta.exif = view(exif);
  // Orientation 1 is written with no metadata at all, so those cases also cover a file that has no
  // EXIF to read.
  return encode_fixture(format, width, height, n, 8, pixels, orientation == 1 ? nullptr : &meta);
}

// The side left open follows the upright shape and is rounded to the nearest pixel: 1280x960 into
// "x100" gives 1280 * 100 / 960 = 133.3, so 133, and 300x200 into "256" gives 170.7, so 171. With
// crop the box is filled exactly, but no_enlarge caps each side at the source: "500x100" from
// 300x200 gives 300x100. For orientations 5 to 8 the box applies after the sides are swapped, so
// "100x" on a stored 300x200 gives 100x150.
TEST(ThumbnailPipeline, SizesFollowTheBoxTheShapeAndTheOrientation) {
  struct Case {
    int32_t width, height;  // stored
    uint16_t orientation;
    const char* Psize;
    bool crop, no_enlarge;
    int32_t expected_width, expected_height;
  } const cases[] = {
      {1280, 960, 1, "x100", false, false, 133, 100},
      {285, 509, 1, "256", false, false, 143, 256},  // a portrait fits by its height
      {300, 200, 1, "256", false, false, 256, 171},
      {300, 200, 1, "100x", false, false, 100, 67},
      {300, 200, 1, "64x64!", false, false, 64, 64},
      {300, 200, 1, "64", true, false, 64, 64},
      {300, 200, 1, "500", false, true, 300, 200},
      {300, 200, 1, "500x100", true, true, 300, 100},
      {300, 200, 6, "256", false, false, 171, 256},  // upright 200x300
      {300, 200, 8, "100x", false, false, 100, 150},
      {300, 200, 5, "64x32", true, false, 64, 32},
      {300, 200, 7, "x50", false, true, 33, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Psize) + " orientation " + std::to_string(c.orientation));
    // Any pattern would do, as this test compares sizes and no pixel values.
    const Bytes pixels = make_pixels(c.width, c.height, 1, 8, [](int32_t x, int32_t y, int32_t) {
      return static_cast<uint32_t>((x + 2 * y) & 255);
    });
    const Bytes file = file_with_orientation("png", c.width, c.height, 1, pixels, c.orientation);
    ThumbnailOptions options = sized(c.Psize);
    options.crop = c.crop;
    options.no_enlarge = c.no_enlarge;
    OwnedPixels thumb;
    thumbnail_pixels_of(file, options, &thumb);
    EXPECT_EQ(thumb.width, c.expected_width);
    EXPECT_EQ(thumb.height, c.expected_height);
  }
}

// The crop is done inside the resample (the engine's source window); it must
// give what resizing a copy of the window gives. Through an orientation the
// two resample along swapped axes, so a code of rounding is allowed there.
// Centred windows with an odd margin show a window mapped the wrong way
// round as a shift of one pixel.
TEST(ThumbnailPipeline, CropWindowEqualsResizingACopiedCrop) {
  // Box shapes decide which axis is cut. An upright 97x61 image cropped for "40x24" keeps all 97
  // columns and about 97 * 24 / 40 = 58.2 rows; at 58 rows the margin is 3, which is odd. For
  // orientations 6 to 8 the upright image is 61x97, so "24x40" is the box that gives the same cut
  // there.
  struct Case {
    uint16_t orientation;
    const char* Psize;
    uint32_t tolerance;
  } const cases[] = {{1, "40x24", 0}, {1, "24x40", 0}, {3, "40x24", 1}, {6, "40x24", 1},
                     {2, "25x40", 1}, {6, "24x40", 1}, {7, "24x40", 1}, {8, "24x40", 1}};
  const int32_t width = 97, height = 61;
  // Codes differ by about 7 from column to column and 13 from row to row, with a term in x * y
  // that breaks the regularity, so a window that is off by one pixel exceeds the tolerance.
  const Bytes pixels = make_pixels(width, height, 3, 8, [](int32_t x, int32_t y, int32_t c) {
    return static_cast<uint32_t>((x * 7 + y * 13 + c * 50 + (x * y) % 11) & 255);
  });
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Psize) + " orientation " + std::to_string(c.orientation));
    const Bytes file = file_with_orientation("png", width, height, 3, pixels, c.orientation);
    ThumbnailOptions options = sized(c.Psize);
    options.crop = true;
    OwnedPixels thumb, upright;
    thumbnail_pixels_of(file, options, &thumb);
    // Read with rotation on, so the window below is cut from the image in the same upright
    // position as the thumbnail.
    read_pixels(file, &upright);
    linscale_cli::ThumbnailSize size{};
    ASSERT_TRUE(linscale_cli::parse_thumbnail_size(c.Psize, 16384, &size));
    // The window comes from the geometry function, given the upright size. This test therefore
    // checks how the window is applied, while the sizes test checks the output sizes with fixed
    // numbers.
    const linscale_cli::ThumbnailGeometry g =
        linscale_cli::thumbnail_geometry(upright.width, upright.height, size, true, false);
    Bytes window;
    // Copies the window row by row into a tightly packed buffer, 3 bytes a pixel. Row y starts at
    // (y * width + crop_x) * 3 in the upright image, and the copy's stride becomes crop_width * 3,
    // as passed to resize_image.
    for (int32_t y = g.crop_y; y < g.crop_y + g.crop_height; ++y)
      window.insert(window.end(), upright.bytes() + (y * upright.width + g.crop_x) * 3,
                    upright.bytes() + (y * upright.width + g.crop_x + g.crop_width) * 3);
    Bytes expected(static_cast<size_t>(g.dst_width) * g.dst_height * 3);
    // These settings and the "lanczos3" filter have to match what the pipeline uses with default
    // options. The cases with tolerance 0 fail on any difference, so a changed default there needs
    // the same change here.
    linscale::ResizeOptions resize;
    resize.transfer = linscale::TRANSFER_SRGB;
    resize.alpha = linscale::ALPHA_PREMULTIPLIED;
    ASSERT_EQ(linscale::resize_image(window.data(), g.crop_width, g.crop_height, g.crop_width * 3,
                                     expected.data(), g.dst_width, g.dst_height, g.dst_width * 3, 3,
                                     "lanczos3", resize),
              linscale::STATUS_OK);
    // The sizes must agree before the loop below, which indexes the thumbnail by the length of the
    // expected buffer.
    ASSERT_EQ(thumb.width, g.dst_width);
    ASSERT_EQ(thumb.height, g.dst_height);
    uint32_t worst = 0;
    for (size_t i = 0; i < expected.size(); ++i)
      worst = std::max<uint32_t>(worst,
                                 static_cast<uint32_t>(std::abs(thumb.bytes()[i] - expected[i])));
    EXPECT_LE(worst, c.tolerance);
  }
}

// All eight EXIF orientations, from the tag's definition: the side of the
// upright image that the stored first row and first column lie along.
TEST(ThumbnailPipeline, EveryOrientationComesOutUpright) {
  // Each stored corner is followed to its upright corner through two sides. For orientation 6 the
  // first row lies along the right and the first column along the top, so the stored top left
  // quadrant, red, must show at the top right. Green, at the far end of the first row, lies away
  // from the first column and so must show at the bottom right.
  enum Side { TOP, BOTTOM, LEFT, RIGHT };
  struct Case {
    uint16_t orientation;
    Side first_row, first_column;
  } const cases[] = {{1, TOP, LEFT}, {2, TOP, RIGHT}, {3, BOTTOM, RIGHT}, {4, BOTTOM, LEFT},
                     {5, LEFT, TOP}, {6, RIGHT, TOP}, {7, RIGHT, BOTTOM}, {8, LEFT, BOTTOM}};
  // The last row lies along the side facing the first row's, and likewise for columns, so two
  // sides per orientation are enough to place all four quadrants.
  auto opposite = [](Side s) {
    return s == TOP ? BOTTOM : s == BOTTOM ? TOP : s == LEFT ? RIGHT : LEFT;
  };
  // A stored 48x32 image of four flat quadrants: red, green / blue, white.
  const int32_t width = 48, height = 32;
  // Static, so the pixel lambda can use it without a capture. The index is twice the row half plus
  // the column half: pixel (30, 20) gives 1 * 2 + 1 = 3, white.
  static const uint32_t QUADRANT[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
  const Bytes pixels = make_pixels(width, height, 3, 8, [](int32_t x, int32_t y, int32_t c) {
    return QUADRANT[(y >= 16) * 2 + (x >= 24)][c];
  });
  for (const char* Pformat : {"png", "jpeg"}) {
    // PNG is lossless, so its 2 codes leave room for the resampling alone; JPEG's 24 also covers
    // its coding loss.
    const uint32_t tolerance = std::strcmp(Pformat, "png") == 0 ? 2 : 24;
    for (const Case& c : cases) {
      // Without rotation the tag must have no effect: the expected sides fall back to TOP and LEFT
      // and the size stays in the stored shape, whatever the orientation.
      for (const bool rotate : {true, false}) {
        SCOPED_TRACE(std::string(Pformat) + " orientation " + std::to_string(c.orientation) +
                     (rotate ? "" : " not rotated"));
        const Bytes file = file_with_orientation(Pformat, width, height, 3, pixels, c.orientation);
        ThumbnailOptions options = sized("24");
        options.rotate = rotate;
        OwnedPixels thumb, whole;
        thumbnail_pixels_of(file, options, &thumb);
        read_pixels(file, &whole, rotate);
        // Orientations 5 to 8 exchange the axes, so the stored 48x32 image is 32x48 upright and
        // fits the box of 24 as 16x24 instead of 24x16.
        const bool swapped = rotate && c.orientation >= 5;
        EXPECT_EQ(thumb.width, swapped ? 16 : 24);
        EXPECT_EQ(thumb.height, swapped ? 24 : 16);
        EXPECT_EQ(whole.width, swapped ? height : width);
        const Side row_side = rotate ? c.first_row : TOP;
        const Side column_side = rotate ? c.first_column : LEFT;
        for (int32_t q = 0; q < 4; ++q) {
          // Stored quadrant q touches the last row when q >= 2, the last column when odd.
          const Side sides[2] = {q >= 2 ? opposite(row_side) : row_side,
                                 q % 2 ? opposite(column_side) : column_side};
          // One of the two sides is horizontal and the other vertical, in either order, so testing
          // both entries for RIGHT and for BOTTOM picks exactly one corner.
          const bool right = sides[0] == RIGHT || sides[1] == RIGHT;
          const bool bottom = sides[0] == BOTTOM || sides[1] == BOTTOM;
          // The thumbnail and the full-size read are held to the same corners, so a rotation that
          // goes wrong in one of them shows which. Corner pixels lie farthest from the quadrant
          // edges, where resampling mixes colours.
          for (const OwnedPixels* Pimage : {&thumb, &whole}) {
            const int32_t x = right ? Pimage->width - 1 : 0;
            const int32_t y = bottom ? Pimage->height - 1 : 0;
            for (int32_t ch = 0; ch < 3; ++ch)
              EXPECT_NEAR(Pimage->at(x, y, ch), QUADRANT[q][ch], tolerance)
                  << "quadrant " << q << " channel " << ch << " at " << x << "," << y
                  << (Pimage == &thumb ? " (thumbnail)" : " (whole image)");
          }
        }
      }
    }
  }
}

TEST(ThumbnailPipeline, SixteenBitsStayWhereTheFormatHoldsThem) {
  const int32_t width = 64, height = 48;
  // The largest code is 63 * 900 + 47 * 30 + 2 * 2000 + 7 = 62117, which fits in 16 bits, so the
  // gradient does not wrap round.
  const Bytes pixels = make_pixels(width, height, 3, 16, [](int32_t x, int32_t y, int32_t c) {
    return static_cast<uint32_t>(x * 900 + y * 30 + c * 2000 + 7);
  });
  const Bytes file = encode_fixture("png", width, height, 3, 16, pixels);
  const ThumbnailOptions options = sized("32");
  // The pipeline's pixels before any encoding. Comparing each file with them leaves out the
  // resampling and shows what the output format and the reduction to 8 bits change.
  OwnedPixels reference;
  thumbnail_pixels_of(file, options, &reference);
  ASSERT_EQ(reference.type, linscale::SAMPLES_U16);
  // Codes that are no multiple of 257 show the output kept its 16 bits.
  bool finer_than_8_bits = false;
  // An 8-bit code v widened to 16 bits is v * 257, so output that had passed through 8 bits would
  // have remainder 0 throughout. One other code is enough, and channel 0 suffices.
  for (int32_t y = 0; y < reference.height; ++y)
    for (int32_t x = 0; x < reference.width; ++x)
      finer_than_8_bits |= reference.at(x, y, 0) % 257 != 0;
  EXPECT_TRUE(finer_than_8_bits);
  struct Case {
    const char* Pformat;
    int32_t bits;
    uint32_t tolerance;  // against the 16-bit result reduced to 8 bits
  } const cases[] = {{"png", 16, 0}, {"tga", 8, 0}, {"webp", 8, 8}, {"jpeg", 8, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Pformat);
    const Bytes out = thumbnail_bytes(file, c.Pformat, options);
    EXPECT_EQ(info_of(out).bits, c.bits);
    OwnedPixels decoded;
    read_pixels(out, &decoded);
    ASSERT_EQ(decoded.width, reference.width);
    ASSERT_EQ(decoded.height, reference.height);
    ASSERT_EQ(decoded.channels, 3);
    uint32_t worst = 0;
    for (int32_t y = 0; y < reference.height; ++y)
      for (int32_t x = 0; x < reference.width; ++x)
        for (int32_t ch = 0; ch < 3; ++ch) {
          const uint32_t v16 = reference.at(x, y, ch);
          // Rounds to the nearest 8-bit code by adding half the divisor: 1000 gives (255000 +
          // 32767) / 65535 = 4. TGA's tolerance of 0 requires the pipeline to round in the same
          // way. The largest product, 65535 * 255, fits in 32 bits.
          const uint32_t expected = c.bits == 16 ? v16 : (v16 * 255 + 32767) / 65535;
          const uint32_t got = decoded.at(x, y, ch);
          // The codes are unsigned, so the smaller is taken from the larger; a plain difference
          // would wrap round.
          worst = std::max(worst, got > expected ? got - expected : expected - got);
        }
    EXPECT_LE(worst, c.tolerance);
  }
}

TEST(ThumbnailPipeline, GreyStaysGreyAndAlphaStaysAlphaWhereTheFormatHasThem) {
  // The expected channels show what each format can hold. JPEG drops alpha, so 2 channels become 1
  // and 4 become 3; WebP output has no grey, so grey with alpha comes back as 4 channels; PNG
  // keeps both channels and depth.
  struct Case {
    int32_t channels, bits;
    const char* Pformat;
    int32_t expected_channels, expected_bits;
  } const cases[] = {
      {1, 8, "png", 1, 8},   {2, 8, "png", 2, 8},  {3, 8, "png", 3, 8},  {4, 8, "png", 4, 8},
      {2, 16, "png", 2, 16}, {1, 8, "jpeg", 1, 8}, {2, 8, "jpeg", 1, 8}, {4, 8, "jpeg", 3, 8},
      {2, 16, "jpeg", 1, 8}, {3, 8, "webp", 3, 8}, {4, 8, "webp", 4, 8}, {2, 16, "webp", 4, 8},
      {4, 8, "tga", 4, 8},   {4, 16, "tga", 4, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Pformat) + " from " + std::to_string(c.channels) + "x" +
                 std::to_string(c.bits) + " bits");
    // Even channel counts end in alpha: channel 1 of 2 or channel 3 of 4. For odd counts -1
    // matches no channel, so all of them get the gradient.
    const int32_t alpha = c.channels % 2 == 0 ? c.channels - 1 : -1;
    // Multiplying by 257 maps 0 to 255 exactly onto 0 to 65535, so alpha 200 is stored as 51400 in
    // the 16-bit cases and reads as 200 again once reduced.
    const uint32_t scale = c.bits == 16 ? 257 : 1;
    const Bytes pixels =
        make_pixels(20, 10, c.channels, c.bits, [&](int32_t x, int32_t y, int32_t ch) {
          return (ch == alpha ? 200 : (x * 12 + y * 5 + ch * 40) & 255) * scale;
        });
    const Bytes out = thumbnail_bytes(encode_fixture("png", 20, 10, c.channels, c.bits, pixels),
                                      c.Pformat, sized("10"));
    const linscale::ImageFileInfo info = info_of(out);
    EXPECT_EQ(info.channels, c.expected_channels);
    EXPECT_EQ(info.bits, c.expected_bits);
    EXPECT_EQ(info.width, 10);
    EXPECT_EQ(info.height, 5);
    if (c.expected_channels % 2 == 0) {
      // The flat alpha comes through the resampling and the format unchanged.
      OwnedPixels decoded;
      read_pixels(out, &decoded);
      EXPECT_NEAR(decoded.at(5, 2, decoded.channels - 1), 200.0 * (c.expected_bits == 16 ? 257 : 1),
                  1.0);
    }
  }
}

// The sRGB curve on values from 0 to 1, linear near black and a power above. It is written out
// here and not taken from the library, so the expected colours do not depend on the code under
// test.
double srgb_decoded(double v) {
  return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}
// The inverse of srgb_decoded. The two thresholds are the same point on either side of the curve:
// 0.04045 / 12.92 is about 0.0031308.
double srgb_encoded(double v) {
  return v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
}

// Half-transparent red on white: composited in linear light the green and
// blue come out near 188, not the 127 that mixing the coded values gives.
TEST(ThumbnailPipeline, AlphaIntoJpegIsFlattenedInLinearLight) {
  // One flat colour, so resampling leaves the values alone and the differences come from the
  // flattening and the JPEG coding.
  const Bytes pixels = make_pixels(32, 32, 4, 8, [](int32_t, int32_t, int32_t c) {
    static const uint32_t RGBA[4] = {255, 0, 0, 128};
    return RGBA[c];
  });
  const Bytes file = encode_fixture("png", 32, 32, 4, 8, pixels);
  struct Case {
    uint8_t background[3];
  } const cases[] = {{{255, 255, 255}}, {{0, 0, 0}}, {{0, 64, 255}}};
  for (const Case& c : cases) {
    ThumbnailOptions options = sized("16");
    std::memcpy(options.background, c.background, 3);
    OwnedPixels decoded;
    read_pixels(thumbnail_bytes(file, "jpeg", options), &decoded);
    ASSERT_EQ(decoded.channels, 3);
    const double a = 128 / 255.0;
    for (int32_t ch = 0; ch < 3; ++ch) {
      const double colour = ch == 0 ? 1.0 : 0.0;
      // Mixes in linear light, then encodes. On a green background of 64 the linear value is about
      // 0.051, the background's share of 127/255 makes it 0.026, and that encodes to about 44;
      // mixing the codes would give 32, well outside the tolerance of 3.
      const double expected =
          255 * srgb_encoded(a * colour + (1 - a) * srgb_decoded(c.background[ch] / 255.0));
      EXPECT_NEAR(decoded.at(8, 8, ch), expected, 3.0)
          << "channel " << ch << " on " << int{c.background[0]} << "," << int{c.background[1]}
          << "," << int{c.background[2]};
    }
  }
}

// What the output file carries, read back through the decoders.
struct CarriedMetadata {
  // A copy of the profile bytes, so the result stays valid after the decoder is closed.
  Bytes icc;
  int32_t exif_orientation;  // 0 without EXIF
  // The make comes from another entry of the same EXIF block, so it tells whether the block was
  // carried over or a new one made with the orientation alone.
  bool has_make, has_xmp;
};

// Gathers all it needs into a result of its own before closing the decoder, because meta refers to
// data held through Pdec. If the file does not open, the empty result has no profile, and the
// profile comparison fails as well.
CarriedMetadata carried(const Bytes& file) {
  linscale_cli::DecodeError error{};
  linscale_cli::ImageDecoding* Pdec = linscale_cli::open_image_decoder(
      linscale_cli::image_bytes(file.data(), file.size()),
      linscale_cli::DecodeSettings{16384, uint64_t{1} << 30}, &error);
  EXPECT_NE(Pdec, nullptr) << error.message;
  if (!Pdec) return {};
  const linscale_cli::ImageMetadata& meta = linscale_cli::decoded_image_info(Pdec).meta;
  CarriedMetadata result{Bytes(meta.icc.Pdata, meta.icc.Pdata + meta.icc.size),
                         meta.exif.size ? linscale_cli::exif_orientation(meta.exif) : 0,
                         contains(meta.exif, "linscale-cam"), contains(meta.xmp, "linscale-xmp")};
  linscale_cli::close_image_decoder(Pdec);
  return result;
}

// A file that cannot be opened gives an empty vector and no error, which is why the tests assert
// that the profiles they load are not empty.
Bytes file_bytes(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The source is stored with orientation 6. Kept metadata must say 1 once the pixels have been
// turned, or a viewer would turn them a second time; without rotation it must still say 6.
// Metadata and profile are separate choices: keep_metadata still leaves sRGB's profile in the
// output, and keep_profile brings no EXIF or XMP with it.
TEST(ThumbnailPipeline, MetadataIsStrippedUnlessKeptAndTheProfileIsSrgb) {
  const Bytes exif = exif_block(6);
  static const char XMP[] = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">linscale-xmp</x:xmpmeta>";
  // Read from the system's installed colour profiles; on a machine without this file the test
  // fails here and is not skipped.
  const Bytes adobe = file_bytes("/usr/share/color/icc/colord/AdobeRGB1998.icc");
  ASSERT_FALSE(adobe.empty());
  linscale_cli::ImageMetadata meta{};
  meta.exif = view(exif);
  // The size leaves out the closing NUL, which is no part of the XMP text. The cast drops const
  // because MetadataBytes holds a plain pointer.
  meta.xmp = linscale_cli::MetadataBytes{reinterpret_cast<uint8_t*>(const_cast<char*>(XMP)),
                                         sizeof XMP - 1};
  meta.icc = view(adobe);
  const Bytes pixels = make_pixels(40, 30, 3, 8, [](int32_t x, int32_t y, int32_t c) {
    return static_cast<uint32_t>((x * 5 + y * 3 + c * 70) & 255);
  });
  const linscale_cli::MetadataBytes& srgb = linscale_cli::srgb_profile_bytes();
  const Bytes srgb_bytes(srgb.Pdata, srgb.Pdata + srgb.size);
  struct Case {
    const char* Pname;
    bool keep_metadata, rotate, keep_profile;
    int32_t exif_orientation;  // 0: no EXIF
    bool has_xmp;
    bool source_profile;  // the source's profile embedded, else sRGB's
  } const cases[] = {
      {"default", false, true, false, 0, false, false},
      {"keep metadata", true, true, false, 1, true, false},
      {"keep metadata, no rotation", true, false, false, 6, true, false},
      {"keep profile", false, true, true, 0, false, true},
  };
  for (const char* Pformat : {"png", "jpeg", "webp"}) {
    // The source is a PNG in each round; Pformat names the output format alone.
    const Bytes file = encode_fixture("png", 40, 30, 3, 8, pixels, &meta);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(Pformat) + ": " + c.Pname);
      ThumbnailOptions options = sized("20");
      options.keep_metadata = c.keep_metadata;
      options.rotate = c.rotate;
      options.keep_profile = c.keep_profile;
      const CarriedMetadata out = carried(thumbnail_bytes(file, Pformat, options));
      EXPECT_EQ(out.exif_orientation, c.exif_orientation);
      EXPECT_EQ(out.has_make, c.exif_orientation != 0);
      EXPECT_EQ(out.has_xmp, c.has_xmp);
      // Compares whole profiles byte for byte, so a re-encoded or merely equivalent profile would
      // fail.
      EXPECT_TRUE(out.icc == (c.source_profile ? adobe : srgb_bytes));
    }
  }
}

// An embedded profile is converted to sRGB before resampling (Little CMS's
// own transform to its sRGB profile is the reference), or kept unconverted
// with keep_profile. Flat images, so that resampling leaves the colour.
TEST(ThumbnailPipeline, ProfilesAreConvertedToSrgbUnlessKept) {
  struct Case {
    const char* Pprofile;
    int32_t bits;
    bool keep_profile;
  } const cases[] = {
      {"/usr/share/color/icc/colord/AdobeRGB1998.icc", 8, false},
      {"/usr/share/color/icc/colord/ProPhotoRGB.icc", 16, false},
      {"/usr/share/color/icc/colord/AdobeRGB1998.icc", 8, true},
  };
  const uint32_t colour8[3] = {40, 180, 60};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Pprofile) + (c.keep_profile ? " kept" : ""));
    const Bytes icc = file_bytes(c.Pprofile);
    ASSERT_FALSE(icc.empty());
    const uint32_t scale = c.bits == 16 ? 257 : 1;
    const Bytes pixels = make_pixels(
        24, 16, 3, c.bits, [&](int32_t, int32_t, int32_t ch) { return colour8[ch] * scale; });
    linscale_cli::ImageMetadata meta{};
    meta.icc = view(icc);
    ThumbnailOptions options = sized("12");
    options.keep_profile = c.keep_profile;
    OwnedPixels thumb;
    thumbnail_pixels_of(encode_fixture("png", 24, 16, 3, c.bits, pixels, &meta), options, &thumb);
    // The stored codes, which are the final expectation when the profile is kept. Otherwise the
    // reference transform below replaces them.
    uint16_t expected[3] = {static_cast<uint16_t>(colour8[0] * scale),
                            static_cast<uint16_t>(colour8[1] * scale),
                            static_cast<uint16_t>(colour8[2] * scale)};
    if (!c.keep_profile) {
      cmsHPROFILE Psource =
          cmsOpenProfileFromMem(icc.data(), static_cast<cmsUInt32Number>(icc.size()));
      cmsHPROFILE Psrgb = cmsCreate_sRGBProfile();
      cmsHTRANSFORM Ptransform =
          cmsCreateTransform(Psource, TYPE_RGB_16, Psrgb, TYPE_RGB_DBL, INTENT_PERCEPTUAL, 0);
      ASSERT_NE(Ptransform, nullptr);
      // The reference input is 16-bit even for 8-bit cases. The factor 257 keeps the colour the
      // same (40 becomes 10280), so one transform serves both depths.
      const uint16_t in[3] = {static_cast<uint16_t>(colour8[0] * 257),
                              static_cast<uint16_t>(colour8[1] * 257),
                              static_cast<uint16_t>(colour8[2] * 257)};
      double out[3];
      cmsDoTransform(Ptransform, in, out, 1);
      // The transform gives doubles on a scale of 0 to 1, and a colour outside sRGB can fall
      // beyond it. Clamping first keeps the 16-bit code from wrapping round.
      for (int32_t ch = 0; ch < 3; ++ch)
        expected[ch] =
            static_cast<uint16_t>(std::lround(std::min(1.0, std::max(0.0, out[ch])) * 65535));
      cmsDeleteTransform(Ptransform);
      cmsCloseProfile(Psrgb);
      cmsCloseProfile(Psource);
      // Done last, so the reference is rounded to 8 bits once, from its 16-bit value.
      if (c.bits == 8)
        for (uint16_t& v : expected) v = static_cast<uint16_t>((v * 255 + 32767) / 65535);
    }
    ASSERT_EQ(thumb.width, 12);
    ASSERT_EQ(thumb.bits(), c.bits);
    // The colour must move, or a conversion left out would go unseen.
    if (!c.keep_profile) {
      // The largest shift of any channel must exceed 8 codes of 8 bits, far above the tolerance
      // below. A new profile or colour in this test has to keep that distance.
      int moved = 0;
      for (int32_t ch = 0; ch < 3; ++ch)
        moved =
            std::max(moved, std::abs(int{expected[ch]} - static_cast<int>(colour8[ch] * scale)));
      EXPECT_GT(moved, static_cast<int>(8 * scale));
    }
    const double tolerance = c.bits == 16 ? 64 : 1;  // one 8-bit step is 257 16-bit ones
    for (int32_t ch = 0; ch < 3; ++ch)
      EXPECT_NEAR(thumb.at(6, 4, ch), expected[ch], tolerance) << "channel " << ch;
  }
}

// A folder of its own for each test that writes files.
struct TempFolder {
  std::string path;
  TempFolder() {
    // A writable array, because mkdtemp replaces the six X characters in place with the name it
    // made.
    char name[] = "/tmp/linscale_thumbnail_XXXXXX";
    // An empty path marks a failed mkdtemp; the test checks for it before writing anything.
    path = mkdtemp(name) ? name : "";
  }
  // Runs on each way out of the test body, including the early return of a failed ASSERT.
  ~TempFolder() { std::system(("rm -rf '" + path + "'").c_str()); }
  // Joins the text as given, so a name such as "good.png/out.png" can treat a file as a folder.
  std::string file(const char* Pname) const { return path + "/" + Pname; }
};

// The stream is closed on return, so the bytes are written out before the library opens the file.
void write_file(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// Each case runs thumbnail_file on files in a folder of its own and checks the returned code, the
// error struct and the message together, then that no output exists. The sources are one good PNG
// and files that each go wrong in one way: plain text, a PNG cut to half its bytes, and a very
// thin image.
TEST(ThumbnailPipeline, FailuresAreNamedAndWriteNothing) {
  TempFolder folder;
  ASSERT_FALSE(folder.path.empty());
  const Bytes pixels = make_pixels(64, 64, 3, 8, [](int32_t x, int32_t y, int32_t c) {
    return static_cast<uint32_t>((x * 3 + y * 5 + c) & 255);
  });
  const Bytes png = encode_fixture("png", 64, 64, 3, 8, pixels);
  write_file(folder.file("good.png"), png);
  write_file(folder.file("text.png"),
             Bytes{'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'});
  write_file(
      folder.file("thin.png"),
      encode_fixture("png", 2, 1000, 1, 8,
                     make_pixels(2, 1000, 1, 8, [](int32_t, int32_t, int32_t) { return 9u; })));
  write_file(folder.file("cut.png"), Bytes(png.begin(), png.begin() + png.size() / 2));
  struct Case {
    const char* Pname;
    const char* Psource;
    const char* Pdestination;
    // Changes the default options for a case; null leaves them as they are and is tested before
    // the call.
    std::function<void(ThumbnailOptions*)> adjust;
    linscale::ThumbnailFailure failure;
    // The errno value behind a failure to read or write a file, 0 where the pipeline itself
    // refused.
    int32_t system_error;
    const char* Pmessage;  // text the message contains
  } const cases[] = {
      {"unsupported", "text.png", "out.png", nullptr, linscale::THUMBNAIL_UNSUPPORTED_FORMAT, 0,
       "unsupported"},
      {"truncated", "cut.png", "out.png", nullptr, linscale::THUMBNAIL_TRUNCATED, 0, "truncated"},
      {"above max_pixels", "good.png", "out.png",
       [](ThumbnailOptions* P) { P->max_pixels = 64 * 63; }, linscale::THUMBNAIL_TOO_LARGE, 0, ""},
      {"wider than WebP", "good.png", "out.webp",
       [](ThumbnailOptions* P) {
         // Set directly to reach 16384x8, one pixel wider than WebP's limit of 16383 a side.
         P->fit = linscale::FIT_EXACT;
         P->width = 16384;
         P->height = 8;
       },
       linscale::THUMBNAIL_TOO_LARGE, 0,
       "too large for WebP: 16384x8 (at most 16383 pixels a side)"},
      {"taller than any output", "thin.png", "out.tga",
       [](ThumbnailOptions* P) {
         // The 2x1000 source at a width of 16384 is enlarged 8192 times, which makes its height
         // 8192000. The width alone is within the limit, so the failure comes from the side that
         // was worked out.
         P->fit = linscale::FIT_WIDTH;
         P->width = 16384;
       },
       linscale::THUMBNAIL_TOO_LARGE, 0, "too large for TGA: 16384x8192000 (at most 16384"},
      {"missing source", "none.png", "out.png", nullptr, linscale::THUMBNAIL_CANNOT_READ, ENOENT,
       "cannot read: No such file or directory"},
      {"folder is a file", "good.png", "good.png/out.png", nullptr,
       linscale::THUMBNAIL_CANNOT_WRITE, ENOTDIR, "cannot write: Not a directory"},
      {"unknown format", "good.png", "out.bmp", nullptr, linscale::THUMBNAIL_INVALID_ARGUMENT, 0,
       ".bmp"},
      {"unknown filter", "good.png", "out.png",
       [](ThumbnailOptions* P) { P->filter_name = "lanczos5"; },
       linscale::THUMBNAIL_INVALID_ARGUMENT, 0, "lanczos5"},
      {"quality", "good.png", "out.jpg", [](ThumbnailOptions* P) { P->quality = 101; },
       linscale::THUMBNAIL_INVALID_ARGUMENT, 0, "quality"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Pname);
    ThumbnailOptions options;
    if (c.adjust) c.adjust(&options);
    ThumbnailError error{};
    const std::string destination = folder.file(c.Pdestination);
    EXPECT_EQ(linscale::thumbnail_file(folder.file(c.Psource).c_str(), destination.c_str(), options,
                                       &error),
              c.failure);
    // The same failure must come back as the return value and in the struct, so callers may test
    // either.
    EXPECT_EQ(error.failure, c.failure);
    EXPECT_EQ(error.system_error, c.system_error);
    EXPECT_NE(std::strstr(error.message, c.Pmessage), nullptr) << error.message;
    EXPECT_NE(error.message[0], '\0');
    // Messages must be a single line and must not contain the folder's path, so a caller can put
    // its own file name in front.
    EXPECT_EQ(std::strchr(error.message, '\n'), nullptr) << error.message;
    EXPECT_EQ(std::strstr(error.message, folder.path.c_str()), nullptr) << error.message;
    EXPECT_NE(access(destination.c_str(), F_OK), 0) << "an output was left";
  }
  // The same pipeline writes when nothing is wrong, and a format name it
  // does not know is refused from memory too.
  ThumbnailError error{};
  EXPECT_EQ(linscale::thumbnail_file(folder.file("good.png").c_str(),
                                     folder.file("out.jpg").c_str(), ThumbnailOptions(), &error),
            0)
      << error.message;
  // Default options enlarge the 64x64 source to a width of 256, so this also pins the default
  // size.
  EXPECT_EQ(info_of(file_bytes(folder.file("out.jpg").c_str())).width, 256);
  uint8_t* Pout = nullptr;
  size_t size = 0;
  EXPECT_EQ(linscale::thumbnail_memory(png.data(), png.size(), "gif", ThumbnailOptions(), &Pout,
                                       &size, &error),
            linscale::THUMBNAIL_INVALID_ARGUMENT);
  // The pointer was null before the call, so a refused format must leave the caller with no buffer
  // to free.
  EXPECT_EQ(Pout, nullptr);
}

}  // namespace
