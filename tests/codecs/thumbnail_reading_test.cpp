// Reading images through the thumbnail library: the header alone, whole
// images in each sample type, rows streamed, the names it parses, and the
// C twin giving what the C++ calls give.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "linscale/linscale_thumbnail.h"
#include "linscale/thumbnail.h"
#include "thumbnail_fixtures.h"

namespace {

using namespace thumbnail_fixtures;
using linscale::ThumbnailError;

// Encodes small images in memory with known samples, reads them back through the library and
// compares headers, pixels and errors with what went in. The C++ tests go from the header alone,
// to whole images, to rows streamed from a reader, where the whole-image call supplies the
// expected rows. Another test parses format names and sizes without an image. The last test feeds
// the same encoded bytes and settings to the C and C++ calls, then repeats the reading through a
// temporary file. Pixel and thumbnail buffers come back owned by the caller, so the tests free
// them after comparing.
TEST(ThumbnailReading, InfoComesFromTheHeader) {
  // Orientation 6 is a quarter turn, so an image stored as 30 by 20 must be reported as 20 by 30.
  const Bytes exif = exif_block(6);
  const Bytes grey_icc = [] {
    FILE* Pfile = std::fopen("/usr/share/color/icc/ghostscript/default_gray.icc", "rb");
    Bytes bytes;
    // The character is held in an int so that the byte 0xFF stays distinct from EOF. If the file
    // did not open, the loop ends at once and the bytes stay empty.
    for (int ch; Pfile && (ch = std::fgetc(Pfile)) != EOF;)
      bytes.push_back(static_cast<uint8_t>(ch));
    if (Pfile) std::fclose(Pfile);
    return bytes;
  }();
  // Without the profile file on the machine the first case could not be built as described, so the
  // test stops here.
  ASSERT_FALSE(grey_icc.empty());
  linscale_cli::ImageMetadata meta{};
  meta.exif = view(exif);
  meta.icc = view(grey_icc);
  // Sample values do not matter here, because only facts from the header are compared.
  auto zeros = [](int32_t, int32_t, int32_t) { return 0u; };
  struct Case {
    const char* Pname;
    Bytes file;
    const char* Pformat;
    // The stored sides are those in the file; width and height are the sides after the orientation
    // is applied. They differ only in the turned case.
    int32_t width, height, stored_width, stored_height, channels, bits, orientation;
    bool has_alpha, has_profile;
  } const cases[] = {
      {"16-bit grey and alpha, turned, with a profile",
       encode_fixture("png", 30, 20, 2, 16, make_pixels(30, 20, 2, 16, zeros), &meta), "png", 20,
       30, 30, 20, 2, 16, 6, true, true},
      {"plain JPEG", encode_fixture("jpeg", 17, 9, 3, 8, make_pixels(17, 9, 3, 8, zeros)), "jpeg",
       17, 9, 17, 9, 3, 8, 1, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Pname);
    linscale::ImageFileInfo info{};
    ThumbnailError error{};
    ASSERT_EQ(linscale::read_image_info_memory(c.file.data(), c.file.size(), &info, &error), 0)
        << error.message;
    EXPECT_STREQ(info.format, c.Pformat);
    EXPECT_EQ(info.width, c.width);
    EXPECT_EQ(info.height, c.height);
    EXPECT_EQ(info.stored_width, c.stored_width);
    EXPECT_EQ(info.stored_height, c.stored_height);
    EXPECT_EQ(info.channels, c.channels);
    EXPECT_EQ(info.bits, c.bits);
    EXPECT_EQ(info.orientation, c.orientation);
    EXPECT_EQ(info.has_alpha, c.has_alpha);
    EXPECT_EQ(info.has_profile, c.has_profile);
    // The profile name must be non-empty exactly when a profile was embedded.
    EXPECT_EQ(info.profile[0] != '\0', c.has_profile) << info.profile;
  }
}

// One RGBA pixel row in each type: 8 bits by 257 into 16, floats in linear
// light through the sRGB curve for colour and plain for alpha.
TEST(ThumbnailReading, WholeImagesComeInTheAskedType) {
  // The samples 10 and 11 lie on either side of the bend in the sRGB curve: 10/255 is 0.0392 and
  // 11/255 is 0.0431, around 0.04045. They sit in a pixel of alpha 0, so colour must survive full
  // transparency. The table is static so that the lambda can use it without a capture.
  static const uint32_t RGBA[4][4] = {
      {0, 255, 188, 255}, {255, 0, 128, 128}, {10, 11, 12, 0}, {200, 100, 50, 1}};
  const Bytes pixels =
      make_pixels(4, 1, 4, 8, [](int32_t x, int32_t, int32_t c) { return RGBA[x][c]; });
  const Bytes file = encode_fixture("png", 4, 1, 4, 8, pixels);
  for (const linscale::SampleType type : {linscale::SAMPLES_AS_STORED, linscale::SAMPLES_U8,
                                          linscale::SAMPLES_U16, linscale::SAMPLES_F32}) {
    SCOPED_TRACE(static_cast<int>(type));
    linscale::ReadOptions options;
    options.type = type;
    linscale::ImagePixels out{};
    ThumbnailError error{};
    ASSERT_EQ(linscale::read_image_memory(file.data(), file.size(), options, &out, &error), 0)
        << error.message;
    // The result names the type actually delivered: asking for the stored type gives 8 bits for
    // this 8-bit file. The branches below therefore go by out.type and not by the request.
    EXPECT_EQ(out.type, type == linscale::SAMPLES_AS_STORED ? linscale::SAMPLES_U8 : type);
    // The sample index below relies on these two values, so a mismatch must stop the test before
    // the buffer is read.
    ASSERT_EQ(out.width, 4);
    ASSERT_EQ(out.channels, 4);
    for (int32_t x = 0; x < 4; ++x)
      for (int32_t c = 0; c < 4; ++c) {
        const double v = RGBA[x][c] / 255.0;
        // Alpha is only scaled, while colour is decoded to linear light. For example 188 gives v =
        // 0.737 and a linear value of about 0.503, and 10 takes the straight part and gives about
        // 0.00304.
        const double linear = c == 3         ? v
                              : v <= 0.04045 ? v / 12.92
                                             : std::pow((v + 0.055) / 1.055, 2.4);
        const int32_t i = x * 4 + c;
        if (out.type == linscale::SAMPLES_F32) {
          EXPECT_NEAR(static_cast<const float*>(out.Ppixels)[i], linear, 1e-6) << x << "," << c;
        } else if (out.type == linscale::SAMPLES_U16) {
          // Multiplying by 257 maps the 8-bit range exactly onto 16 bits: 0 stays 0 and 255
          // becomes 65535.
          EXPECT_EQ(static_cast<const uint16_t*>(out.Ppixels)[i], RGBA[x][c] * 257);
        } else {
          EXPECT_EQ(static_cast<const uint8_t*>(out.Ppixels)[i], RGBA[x][c]);
        }
      }
    std::free(out.Ppixels);
  }
}

// Rows read in bands of any size and any type are the stored image (no
// orientation), as read_image gives it unturned.
TEST(ThumbnailReading, ReaderStreamsTheStoredRows) {
  const Bytes exif = exif_block(8);
  linscale_cli::ImageMetadata meta{};
  meta.exif = view(exif);
  // The steps make each sample distinct: channels add at most 22, below the row step of 97, and
  // rows and channels together at most 992, below the column step of 4001. A swapped row, column
  // or channel therefore shows. The largest value, 49004, fits 16 bits.
  const Bytes pixels = make_pixels(13, 11, 3, 16, [](int32_t x, int32_t y, int32_t c) {
    return static_cast<uint32_t>(x * 4001 + y * 97 + c * 11);
  });
  const Bytes file = encode_fixture("png", 13, 11, 3, 16, pixels, &meta);
  struct Case {
    linscale::SampleType type;
    size_t sample_bytes;
  } const cases[] = {
      {linscale::SAMPLES_AS_STORED, 2}, {linscale::SAMPLES_U8, 1}, {linscale::SAMPLES_F32, 4}};
  for (const Case& c : cases) {
    linscale::ReadOptions options;
    options.type = c.type;
    // The reader gives rows as stored, so the whole image must be left unturned too; with
    // orientation 8 applied, its rows would be 11 pixels long, not 13.
    options.rotate = false;
    linscale::ImagePixels whole{};
    ASSERT_EQ(linscale::read_image_memory(file.data(), file.size(), options, &whole, nullptr), 0);
    // Rows are packed without padding: 13 pixels of 3 samples take 78 bytes at 16 bits.
    const size_t row = 13 * 3 * c.sample_bytes;
    const Bytes expected(static_cast<const uint8_t*>(whole.Ppixels),
                         static_cast<const uint8_t*>(whole.Ppixels) + row * 11);
    std::free(whole.Ppixels);
    // This ties the expected rows to the fixture itself, so the streaming check is not just the
    // library compared with itself.
    if (c.type == linscale::SAMPLES_AS_STORED) {
      EXPECT_TRUE(expected == pixels);
    }
    // Eleven rows split as single rows, as 4, 4 and 3, as one full band, and as a band larger than
    // the image, which is cut to 11 below.
    for (const int32_t band : {1, 4, 11, 50}) {
      SCOPED_TRACE("type " + std::to_string(c.type) + ", bands of " + std::to_string(band));
      linscale::ImageReader reader(file.data(), file.size(), c.type);
      ASSERT_EQ(reader.status(), 0) << reader.error().message;
      EXPECT_EQ(reader.info().orientation, 8);
      EXPECT_EQ(reader.info().stored_width, 13);
      Bytes rows(row * 11);
      int32_t y = 0;
      // Zero rows ends the loop both at the end of the image and on failure, so the row count and
      // status are checked afterwards. The minimum keeps the writes inside the buffer.
      while (int32_t got = reader.read_rows(rows.data() + y * row, static_cast<ptrdiff_t>(row),
                                            std::min(band, 11 - y)))
        y += got;
      EXPECT_EQ(y, 11);
      EXPECT_EQ(reader.status(), 0) << reader.error().message;
      EXPECT_TRUE(rows == expected);
      // Asking for one more row after the last must give zero, so the reader itself has to know
      // where the image ends.
      EXPECT_EQ(reader.read_rows(rows.data(), static_cast<ptrdiff_t>(row), 1), 0);
    }
  }
  // Forty bytes hold the PNG signature and header chunk, 33 bytes together, and break off inside
  // the next chunk. The constructor reports this through status() and error().
  linscale::ImageReader damaged(file.data(), 40);
  EXPECT_NE(damaged.status(), 0);
  EXPECT_NE(damaged.error().message[0], '\0');
}

TEST(ThumbnailReading, NamesOfFormatsAndSizes) {
  struct FormatCase {
    const char* Ppath;
    // Null means no known format. A dot in a directory name does not count, so "dir.png/z" has
    // none, and letter case is ignored.
    const char* Pformat;
  } const formats[] = {
      {"a/b.jpg", "jpeg"}, {"B.JPEG", "jpeg"}, {"c.Png", "png"},       {"x.webp", "webp"},
      {"y.tga", "tga"},    {"z.bmp", nullptr}, {"dir.png/z", nullptr}, {"noext", nullptr},
  };
  for (const FormatCase& c : formats) {
    const char* Pformat = linscale::thumbnail_format_for_path(c.Ppath);
    EXPECT_STREQ(Pformat ? Pformat : "(none)", c.Pformat ? c.Pformat : "(none)") << c.Ppath;
  }
  struct SizeCase {
    const char* Ptext;
    bool parses;
    int32_t width, height;
    linscale::ThumbnailFit fit;
  } const sizes[] = {
      {"256", true, 256, 256, linscale::FIT_INSIDE},
      {"256x192", true, 256, 192, linscale::FIT_INSIDE},
      {"300x", true, 300, 7, linscale::FIT_WIDTH},
      {"x192", true, 7, 192, linscale::FIT_HEIGHT},
      {"256x192!", true, 256, 192, linscale::FIT_EXACT},
      {"0", false, 7, 7, linscale::FIT_INSIDE},
      {"16385", false, 7, 7, linscale::FIT_INSIDE},
      {"12y", false, 7, 7, linscale::FIT_INSIDE},
  };
  for (const SizeCase& c : sizes) {
    linscale::ThumbnailOptions options;
    // Seven marks a side the parser did not write: "300x" sets the width and leaves the height at
    // 7, and a refused text leaves both.
    options.width = options.height = 7;
    EXPECT_EQ(linscale::parse_thumbnail_size(c.Ptext, &options), c.parses) << c.Ptext;
    EXPECT_EQ(options.width, c.width) << c.Ptext;
    EXPECT_EQ(options.height, c.height) << c.Ptext;
    EXPECT_EQ(options.fit, c.fit) << c.Ptext;
  }
}

TEST(ThumbnailCTwin, GivesTheBytesAndFailuresOfTheCppCalls) {
  const Bytes pixels = make_pixels(50, 40, 4, 8, [](int32_t x, int32_t y, int32_t c) {
    return static_cast<uint32_t>(c == 3 ? (x * 5) & 255 : (x * 9 + y * 4 + c * 60) & 255);
  });
  const Bytes file = encode_fixture("png", 50, 40, 4, 8, pixels);
  linscale_thumbnail_options c_options;
  // Init fills in the defaults before a few fields are changed. Equal output below thus also needs
  // the untouched defaults of both option types to agree.
  linscale_thumbnail_options_init(&c_options);
  c_options.width = 30;
  c_options.height = 20;
  // The source is 5:4 and the box 3:2, so cropping has something to cut away.
  c_options.crop = 1;
  c_options.filter_name = "mitchell";
  c_options.quality = 60;
  c_options.background[1] = 0;
  linscale::ThumbnailOptions options;
  options.width = 30;
  options.height = 20;
  options.crop = true;
  options.filter_name = "mitchell";
  options.quality = 60;
  options.background[1] = 0;
  for (const char* Pformat : {"jpeg", "png"}) {
    SCOPED_TRACE(Pformat);
    uint8_t *Pc = nullptr, *Pcpp = nullptr;
    size_t c_size = 0, cpp_size = 0;
    linscale_thumbnail_error c_error{};
    ThumbnailError error{};
    ASSERT_EQ(linscale_thumbnail_memory(file.data(), file.size(), Pformat, &c_options, &Pc, &c_size,
                                        &c_error),
              0)
        << c_error.message;
    ASSERT_EQ(linscale::thumbnail_memory(file.data(), file.size(), Pformat, options, &Pcpp,
                                         &cpp_size, &error),
              0);
    EXPECT_TRUE(Bytes(Pc, Pc + c_size) == Bytes(Pcpp, Pcpp + cpp_size));
    // The C result goes back through the C interface's own free function, the C++ one through
    // std::free.
    linscale_thumbnail_free(Pc);
    std::free(Pcpp);
  }
  // Reading a file: the same header and pixels as the C++ calls give.
  char path[] = "/tmp/linscale_c_twin_XXXXXX";
  // mkstemp writes the final name over the X's, so path must be a writable array.
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, file.data(), file.size()), static_cast<ssize_t>(file.size()));
  close(fd);
  linscale_image_info c_info{};
  linscale::ImageFileInfo info_cpp{};
  ASSERT_EQ(linscale_read_image_info(path, &c_info, nullptr), 0);
  ASSERT_EQ(linscale::read_image_info(path, &info_cpp, nullptr), 0);
  EXPECT_STREQ(c_info.format, info_cpp.format);
  EXPECT_EQ(c_info.width, 50);
  EXPECT_EQ(c_info.channels, info_cpp.channels);
  EXPECT_EQ(c_info.has_alpha, 1);
  linscale_read_options read_options;
  linscale_read_options_init(&read_options);
  read_options.type = LINSCALE_SAMPLES_U16;
  linscale_image_pixels c_pixels{};
  ASSERT_EQ(linscale_read_image(path, &read_options, &c_pixels, nullptr), 0);
  EXPECT_EQ(c_pixels.type, LINSCALE_SAMPLES_U16);
  ASSERT_EQ(c_pixels.width * c_pixels.height * c_pixels.channels, 50 * 40 * 4);
  const uint16_t* Pc_samples = static_cast<const uint16_t*>(c_pixels.pixels);
  // The product asserted above equals pixels.size(), 8000, which keeps this index inside the
  // buffer.
  for (size_t i = 0; i < pixels.size(); ++i) ASSERT_EQ(Pc_samples[i], pixels[i] * 257) << i;
  linscale_free_pixels(&c_pixels);
  // Freeing must also clear the pointer, so the struct holds no stale address.
  EXPECT_EQ(c_pixels.pixels, nullptr);
  unlink(path);

  linscale_thumbnail_error c_error{};
  EXPECT_EQ(linscale_thumbnail_file("/nonexistent/in.png", "/tmp/out.png", nullptr, &c_error),
            LINSCALE_THUMBNAIL_CANNOT_READ);
  // The error carries the errno of the failed open, and the message ends with the system's text
  // for it.
  EXPECT_EQ(c_error.system_error, ENOENT);
  EXPECT_STREQ(c_error.message, "cannot read: No such file or directory");
  linscale_image_info info{};
  EXPECT_EQ(linscale_read_image_info("/nonexistent/in.png", &info, nullptr),
            LINSCALE_THUMBNAIL_CANNOT_READ);
  linscale_image_pixels none{};
  EXPECT_EQ(linscale_read_image("/nonexistent/in.png", nullptr, &none, &c_error),
            LINSCALE_THUMBNAIL_CANNOT_READ);
  EXPECT_EQ(none.pixels, nullptr);
  // A failed read leaves the pixels null, and freeing such a struct must be harmless, so callers
  // can clean up without checking.
  linscale_free_pixels(&none);
}

}  // namespace
