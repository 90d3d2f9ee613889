// The encoder seam: the TGA encoder driven row by row as a run drives it,
// the written file, and a run's calls as a streaming encoder sees them.
#include "files/encode/output_encoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "files/encode/tga_encoder.h"
#include "files/resize_file.h"
#include "png_fixture.h"
#include "tool_test_support.h"

namespace {

using linscale_cli::EncodedBytes;
using linscale_cli::EncodeRequest;
using linscale_cli::OutputEncoder;
using linscale_cli::TGA_ENCODER;
using tool_test::Bytes;

// Byte b of row y, channel k, pixel x: distinct across the image.
uint8_t sample(int32_t x, int32_t y, int32_t k) {
  return static_cast<uint8_t>(x * 7 + y * 31 + k * 101);
}

// Row y as the resizer lays it out for TGA: B,G,R[,A], grey three times.
Bytes tga_row_of(int32_t width, int32_t n, int32_t y) {
  Bytes row;
  for (int32_t x = 0; x < width; ++x) {
    const uint8_t grey_or_r = sample(x, y, 0);
    if (n <= 2) {
      row.insert(row.end(), {grey_or_r, grey_or_r, grey_or_r});
    } else {
      row.insert(row.end(), {sample(x, y, 2), sample(x, y, 1), grey_or_r});
    }
    if (n % 2 == 0) row.push_back(sample(x, y, n - 1));
  }
  return row;
}

// "" when equal, else where the bytes first differ (the files are too big to print).
std::string first_difference(const Bytes& got, const Bytes& expected) {
  if (got.size() != expected.size())
    return "size " + std::to_string(got.size()) + " != " + std::to_string(expected.size());
  for (size_t i = 0; i < got.size(); ++i)
    if (got[i] != expected[i])
      return "byte " + std::to_string(i) + ": " + std::to_string(got[i]) +
             " != " + std::to_string(expected[i]);
  return "";
}

// Rows handed out top first make the file bottom row first: the header, then
// each row's pixels, every byte covered once. The larger size with alpha
// takes the allocation on huge pages.
TEST(TgaEncoder, RowsTopFirstMakeTheFileBottomRowFirst) {
  struct Size {
    int32_t width, height;
  };
  for (const Size size : {Size{5, 4}, Size{1031, 1020}})
    for (const int32_t n : {1, 2, 3, 4}) {
      const int32_t width = size.width, height = size.height;
      const int32_t pixel_bytes = n % 2 == 0 ? 4 : 3;
      void* Pstate =
          TGA_ENCODER.begin(EncodeRequest{width, height, n, pixel_bytes, 8, nullptr, nullptr});
      ASSERT_NE(Pstate, nullptr);
      for (int32_t y = 0; y < height; ++y) {
        const Bytes row = tga_row_of(width, n, y);
        std::copy(row.begin(), row.end(), TGA_ENCODER.next_row(Pstate));
      }
      EncodedBytes file{};
      ASSERT_TRUE(TGA_ENCODER.finish(Pstate, &file));

      Bytes expected = tool_test::output_tga_header(width, height, n);
      for (int32_t y = height - 1; y >= 0; --y) {
        const Bytes row = tga_row_of(width, n, y);
        expected.insert(expected.end(), row.begin(), row.end());
      }
      EXPECT_EQ(first_difference(Bytes(file.Pdata, file.Pdata + file.size), expected), "")
          << width << "x" << height << "x" << n;
      linscale_cli::free_encoded_bytes(&file);
      EXPECT_EQ(file.Pdata, nullptr);
    }
}

// Width and height low byte first; depth and alpha bits from the pixel size.
// Aborted part-way, as a failed run does.
TEST(TgaEncoder, HeaderFieldsAreLittleEndian) {
  for (const int32_t pixel_bytes : {3, 4}) {
    void* Pstate = TGA_ENCODER.begin(
        EncodeRequest{16384, 258, pixel_bytes == 4 ? 2 : 1, pixel_bytes, 8, nullptr, nullptr});
    ASSERT_NE(Pstate, nullptr);
    const uint8_t* Ptop = TGA_ENCODER.next_row(Pstate);
    const uint8_t* Pheader = Ptop - 257 * 16384 * pixel_bytes - linscale_cli::TGA_HEADER_SIZE;
    const Bytes expected = {0,
                            0,
                            2,
                            0,
                            0,
                            0,
                            0,
                            0,
                            0,
                            0,
                            0,
                            0,
                            0x00,
                            0x40,
                            0x02,
                            0x01,
                            static_cast<uint8_t>(8 * pixel_bytes),
                            static_cast<uint8_t>(pixel_bytes == 4 ? 8 : 0)};
    EXPECT_EQ(Bytes(Pheader, Pheader + linscale_cli::TGA_HEADER_SIZE), expected);
    TGA_ENCODER.abort(Pstate);
  }
}

TEST(OutputEncoders, FoundByNameWithTgaTheDefault) {
  EXPECT_EQ(linscale_cli::default_output_encoder(), &TGA_ENCODER);
  EXPECT_EQ(linscale_cli::find_output_encoder("tga"), &TGA_ENCODER);
  EXPECT_EQ(linscale_cli::find_output_encoder("TGA"), nullptr);
  EXPECT_EQ(linscale_cli::find_output_encoder("png"), nullptr);
  EXPECT_EQ(linscale_cli::find_output_encoder(nullptr), nullptr);
}

class EncodedFile : public tool_test::ScratchDirTest {};

TEST_F(EncodedFile, WritesTheBytesWholeOrReportsFailure) {
  Bytes content(1000);
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<uint8_t>(i * 13);
  const EncodedBytes bytes{content.data(), content.size()};

  const std::string out = path("out.tga");
  ASSERT_TRUE(linscale_cli::write_encoded_file(out.c_str(), bytes, nullptr));
  Bytes written;
  ASSERT_TRUE(tool_test::read_file(out, &written));
  EXPECT_EQ(written, content);

  EXPECT_FALSE(linscale_cli::write_encoded_file("/dev/full", bytes, nullptr));
  EXPECT_EQ(errno, ENOSPC);
  EXPECT_FALSE(
      linscale_cli::write_encoded_file(path("no/such/dir/out.tga").c_str(), bytes, nullptr));
  EXPECT_EQ(errno, ENOENT);
}

// A compressed format as the seam sees it: one row buffer of its own, which
// it "codes" (appends to its file) when asked for the next row and at the
// finish, so a row asked for before the one before it was written shows as
// wrong bytes. It counts every call, and can refuse a row.
struct Recorder {
  int32_t begins = 0, rows_asked = 0, finishes = 0, aborts = 0;
  int32_t fail_at_row = -1;  // next_row for this row gives null
  int32_t width = 0, height = 0, pixel_bytes = 0;
  Bytes row;   // the row being written
  Bytes file;  // the rows coded so far, top row first
};
Recorder* g_recorder = nullptr;  // the test's, for the encoder's functions

void* record_begin(const EncodeRequest& request) {
  const int32_t width = request.width, height = request.height, pixel_bytes = request.pixel_bytes;
  Recorder* Prec = g_recorder;
  ++Prec->begins;
  Prec->width = width;
  Prec->height = height;
  Prec->pixel_bytes = pixel_bytes;
  Prec->row.assign(static_cast<size_t>(width) * static_cast<size_t>(pixel_bytes), 0);
  Prec->file.clear();
  return Prec;
}

uint8_t* record_next_row(void* Pstate) {
  Recorder* Prec = static_cast<Recorder*>(Pstate);
  if (Prec->rows_asked > 0) Prec->file.insert(Prec->file.end(), Prec->row.begin(), Prec->row.end());
  if (Prec->rows_asked == Prec->fail_at_row) return nullptr;
  ++Prec->rows_asked;
  std::fill(Prec->row.begin(), Prec->row.end(), 0xEE);
  return Prec->row.data();
}

bool record_finish(void* Pstate, EncodedBytes* Pbytes) {
  Recorder* Prec = static_cast<Recorder*>(Pstate);
  ++Prec->finishes;
  Prec->file.insert(Prec->file.end(), Prec->row.begin(), Prec->row.end());
  Pbytes->size = Prec->file.size();
  Pbytes->Pdata = static_cast<uint8_t*>(std::malloc(Pbytes->size));
  std::memcpy(Pbytes->Pdata, Prec->file.data(), Pbytes->size);
  return true;
}

void record_abort(void* Pstate) { ++static_cast<Recorder*>(Pstate)->aborts; }

const OutputEncoder RECORDER = {
    "recorder",   {true, true},    true,          false,        65535,
    record_begin, record_next_row, record_finish, record_abort,
};

class StreamingEncoder : public tool_test::ScratchDirTest {
 protected:
  void SetUp() override {
    ScratchDirTest::SetUp();
    g_recorder = &m_recorder;
  }
  void TearDown() override {
    g_recorder = nullptr;
    ScratchDirTest::TearDown();
  }
  Recorder m_recorder;
};

// Both ways into the resizer: decoded whole (TGA), and row by row (PNG,
// where this build has libspng).
struct Input {
  const char* name;
  Bytes file;
  int32_t channels;
};

std::vector<Input> inputs() {
  Bytes tga_pixels(9 * 7 * 3), png_pixels(9 * 7);
  for (size_t i = 0; i < tga_pixels.size(); ++i) tga_pixels[i] = static_cast<uint8_t>(i * 37);
  for (size_t i = 0; i < png_pixels.size(); ++i) png_pixels[i] = static_cast<uint8_t>(i * 41);
  tool_test::PngImage png{9, 7, 0, 8, png_pixels, {}};
  return {{"in.tga", tool_test::input_tga(2, 9, 7, 24, tga_pixels), 3},
          {"in.png", tool_test::make_png(png), 1}};
}

// Each row is asked for once, top row first, the one before it written by
// then; finish comes once, and its bytes are the TGA's rows in file order
// reversed.
TEST_F(StreamingEncoder, SeesRowsTopFirstAndOneFinish) {
  for (const Input& input : inputs()) {
    SCOPED_TRACE(input.name);
    m_recorder = Recorder{};
    linscale_cli::ResizeArgs args{input.name, "out", 5, 6, "lanczos3"};
    uint8_t* Ptga = nullptr;
    size_t tga_size = 0;
    ASSERT_EQ(linscale_cli::resize_encoded_image(args, input.file.data(), input.file.size(), &Ptga,
                                                 &tga_size),
              0);
    const Bytes tga(Ptga, Ptga + tga_size);
    std::free(Ptga);

    args.Pencoder = &RECORDER;
    uint8_t* Precorded = nullptr;
    size_t recorded_size = 0;
    ASSERT_EQ(linscale_cli::resize_encoded_image(args, input.file.data(), input.file.size(),
                                                 &Precorded, &recorded_size),
              0);
    const Bytes recorded(Precorded, Precorded + recorded_size);
    std::free(Precorded);
    EXPECT_EQ(m_recorder.begins, 1);
    EXPECT_EQ(m_recorder.rows_asked, 6);
    EXPECT_EQ(m_recorder.finishes, 1);
    EXPECT_EQ(m_recorder.aborts, 0);
    EXPECT_EQ(m_recorder.width, 5);
    EXPECT_EQ(m_recorder.pixel_bytes, 3);  // grey as RGB, as asked

    const size_t row_bytes = 5 * 3;
    ASSERT_EQ(recorded.size(), 6 * row_bytes);
    Bytes top_first;
    for (int32_t stored = 5; stored >= 0; --stored) {
      const auto Prow = tga.begin() + linscale_cli::TGA_HEADER_SIZE + stored * row_bytes;
      top_first.insert(top_first.end(), Prow, Prow + row_bytes);
    }
    EXPECT_EQ(recorded, top_first);
  }
}

// A row the encoder refuses ends the run as memory running out: the encoder
// is aborted, never finished, and no output file is made.
TEST_F(StreamingEncoder, RefusedRowAbortsWithoutWritingTheOutput) {
  for (const Input& input : inputs()) {
    SCOPED_TRACE(input.name);
    m_recorder = Recorder{};
    m_recorder.fail_at_row = 2;
    ASSERT_TRUE(tool_test::write_file(path(input.name), input.file));
    const std::string in = path(input.name), out = path("out.tga");
    const linscale_cli::ResizeArgs args{in.c_str(), out.c_str(), 5, 6, "lanczos3", &RECORDER};
    char* Ptext = nullptr;
    size_t text_size = 0;
    std::FILE* Pmessages = open_memstream(&Ptext, &text_size);
    ASSERT_NE(Pmessages, nullptr);
    EXPECT_EQ(linscale_cli::resize_file(args, Pmessages), linscale_cli::RUN_NO_MEMORY);
    std::fclose(Pmessages);
    const std::string text(Ptext, text_size);
    std::free(Ptext);
    EXPECT_NE(text.find("Out of memory!\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("Writing"), std::string::npos) << text;
    EXPECT_EQ(m_recorder.begins, 1);
    EXPECT_EQ(m_recorder.aborts, 1);
    EXPECT_EQ(m_recorder.finishes, 0);
    EXPECT_FALSE(tool_test::file_exists(out));
    EXPECT_TRUE(tool_test::temp_files_in(m_dir).empty());
  }
}

}  // namespace
