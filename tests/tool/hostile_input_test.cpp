// Inputs that once reached the output as made-up or leftover bytes, or made
// the tool work for seconds on a few bytes: each is now refused or decoded
// to bytes that follow from the file alone.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "files/decode/decoder_bounds.h"
#include "files/resize_file.h"
#include "message_lines.h"
#include "files/messages.h"
#include "png_fixture.h"
#include "tool_test_support.h"

namespace {

using tool_test::Bytes;
using tool_test::read_file;
using tool_test::run_linscale;
using tool_test::RunResult;
using tool_test::write_file;

// What the tool prints for an input it cannot decode.
std::string load_failure(const std::string& in) {
  return tool_test::loading_line(in) + linscale_cli::MSG_LOAD_FAILED;
}

const std::string SEEDS = LINSCALE_SEED_DIR;
const std::string REGRESSIONS = LINSCALE_REGRESSION_DIR;

Bytes file_bytes(const std::string& path) {
  Bytes bytes;
  EXPECT_TRUE(read_file(path, &bytes)) << path;
  return bytes;
}

void put_le(Bytes* Pb, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) Pb->push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void put_be(Bytes* Pb, uint32_t v, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) Pb->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// An 8-bit BMP with the given palette (B,G,R,0 per entry) and index rows,
// bottom row first, each padded to 4 bytes.
Bytes bmp_8bit(int32_t width, int32_t height, const Bytes& palette, const Bytes& indices) {
  const uint32_t offset = 14 + 40 + static_cast<uint32_t>(palette.size());
  Bytes file = {'B', 'M'};
  put_le(&file, 0, 4);  // file size, unread
  put_le(&file, 0, 4);
  put_le(&file, offset, 4);
  put_le(&file, 40, 4);
  put_le(&file, static_cast<uint32_t>(width), 4);
  put_le(&file, static_cast<uint32_t>(height), 4);
  put_le(&file, 1, 2);
  put_le(&file, 8, 2);
  for (int i = 0; i < 6; ++i) put_le(&file, 0, 4);
  file.insert(file.end(), palette.begin(), palette.end());
  const int32_t stride = (width + 3) / 4 * 4;
  for (int32_t y = 0; y < height; ++y) {
    file.insert(file.end(), indices.begin() + y * width, indices.begin() + (y + 1) * width);
    file.insert(file.end(), static_cast<size_t>(stride - width), 0);
  }
  return file;
}

// A PSD header (RGB, no mode data, resources or layers) for the given data.
Bytes psd_header(uint32_t width, uint32_t height, uint16_t channels, uint16_t compression) {
  Bytes file = {'8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0};
  put_be(&file, channels, 2);
  put_be(&file, height, 4);
  put_be(&file, width, 4);
  put_be(&file, 8, 2);   // bits per channel
  put_be(&file, 3, 2);   // RGB
  put_be(&file, 0, 4);   // mode data
  put_be(&file, 0, 4);   // image resources
  put_be(&file, 0, 4);   // layers
  put_be(&file, compression, 2);
  return file;
}

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

class HostileInput : public tool_test::ScratchDirTest {
 protected:
  // Runs the tool on bytes written to a file; the output file's bytes, if any.
  RunResult run_on(const Bytes& input, Bytes* Pout, const std::string& prefix = "",
                   const std::vector<std::string>& size = {"5", "3"}) {
    const std::string in = path("in.img"), out = path("out.tga");
    EXPECT_TRUE(write_file(in, input));
    unlink(out.c_str());
    std::vector<std::string> args = {in, out};
    args.insert(args.end(), size.begin(), size.end());
    const RunResult r = run_linscale(args, prefix);
    Pout->clear();
    if (tool_test::file_exists(out)) {
      EXPECT_TRUE(read_file(out, Pout));
    }
    return r;
  }
};

TEST_F(HostileInput, PipedInputIsReadOnceAndGuardedLikeAFile) {
  const std::string out_file = path("from_file.tga"), out_pipe = path("from_pipe.tga");
  for (const char* seed : {"rgb.png", "rgb_420.jpg", "rle.hdr", "rgba.psd"}) {
    const std::string in = SEEDS + "/" + seed;
    ASSERT_EQ(run_linscale({in, out_file, "7", "5"}).status, 0) << seed;
    const RunResult r = run_linscale({"/dev/stdin", out_pipe, "7", "5"}, "cat '" + in + "' | exec ");
    EXPECT_EQ(r.status, 0) << seed << "\n" << r.output;
    EXPECT_EQ(file_bytes(out_pipe), file_bytes(out_file)) << seed;
  }
  // Faults the guards keep from the decoder, through a pipe: refused at once
  // (the timeout turns a hang into a failure here instead of a stuck suite).
  const std::string pad = path("pad");
  ASSERT_TRUE(write_file(pad, Bytes(4096, 0)));
  const std::string hdr = REGRESSIONS + "/hdr_rle_cut_off_spins_forever.hdr";
  const std::string jpg = REGRESSIONS + "/jpeg_dht_over_256_symbols.jpg";
  for (const std::string& feed :
       {"cat '" + hdr + "'", "cat '" + pad + "' '" + hdr + "'", "cat '" + jpg + "'"}) {
    const RunResult r =
        run_linscale({"/dev/stdin", out_pipe, "8", "8"}, feed + " | exec timeout 60 ");
    EXPECT_EQ(r.output, load_failure("/dev/stdin")) << feed;
    EXPECT_EQ(r.status, 1) << feed;
  }
}

TEST_F(HostileInput, ShortPalettesDecodeToBlackWhateverTheMemoryHeld) {
  // Two palette entries, indices up to 255: every index past the palette is
  // black. The output must not change with what malloc hands out.
  Bytes indices(16 * 4);
  for (size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<uint8_t>(i * 17);
  const Bytes png = tool_test::make_png({16, 4, 3, 8, indices, {200, 100, 50, 10, 20, 30}});
  const Bytes bmp = bmp_8bit(16, 4, {50, 100, 200, 0, 30, 20, 10, 0}, indices);
  // Index 0 is (200,100,50) and 1 is (10,20,30); every other one is black.
  for (const bool bottom_up : {false, true}) {
    const Bytes& file = bottom_up ? bmp : png;
    Bytes first, second;
    ASSERT_EQ(run_on(file, &first, "MALLOC_PERTURB_=85 exec ", {"16", "4", "box"}).status, 0);
    ASSERT_EQ(run_on(file, &second, "MALLOC_PERTURB_=170 exec ", {"16", "4", "box"}).status, 0);
    EXPECT_EQ(first, second);
    ASSERT_EQ(first.size(), 18u + 16 * 4 * 3);
    for (size_t i = 0; i < indices.size(); ++i) {
      // Output rows are bottom first; the BMP's indices are stored that way too.
      const size_t row = i / 16, column = i % 16;
      const size_t stored = (bottom_up ? row : 3 - row) * 16 + column;
      const uint8_t index = indices[stored];
      const uint8_t* Ppixel = first.data() + 18 + 3 * i;
      const Bytes expected = index == 0 ? Bytes{50, 100, 200} : index == 1 ? Bytes{30, 20, 10} : Bytes{0, 0, 0};
      EXPECT_EQ(Bytes(Ppixel, Ppixel + 3), expected) << "pixel " << i << " index " << int(index);
    }
  }
}

TEST_F(HostileInput, NoUninitialisedByteReachesTheFileUnderValgrind) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "valgrind cannot run a program built with AddressSanitizer";
#endif
  if (tool_test::TOOL_UNDER_EMULATOR) GTEST_SKIP() << "valgrind cannot run the tool under qemu";
  if (std::system("valgrind --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no valgrind";
  Bytes indices(8 * 2);
  for (size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<uint8_t>(255 - i);
  const std::vector<Bytes> inputs = {
      tool_test::make_png({8, 2, 3, 8, indices, {1, 2, 3}}),
      bmp_8bit(8, 2, {1, 2, 3, 0}, indices),
      file_bytes(SEEDS + "/colormap.tga"),
      file_bytes(SEEDS + "/rgba_rle.psd"),
      file_bytes(SEEDS + "/rgb_422_progressive.jpg"),
      file_bytes(SEEDS + "/rle.hdr"),
  };
  for (const Bytes& input : inputs) {
    Bytes out;
    // Valgrind reports uninitialised bytes handed to write(2), and then exits 99.
    const RunResult r = run_on(input, &out, "exec valgrind -q --error-exitcode=99 ");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_FALSE(out.empty());
  }
}

// The tool's exit status for the first `cut` bytes of a file.
int resize_first_bytes(const Bytes& whole, size_t cut) {
  const linscale_cli::ResizeArgs args{"in", "out", 3, 2, "blackman"};
  uint8_t* Ptga = nullptr;
  size_t size = 0;
  const int status = linscale_cli::resize_encoded_image(args, whole.data(), cut, &Ptga, &size);
  std::free(Ptga);
  return status;
}

TEST_F(HostileInput, CutStoredAndRunLengthFilesAreRefused) {
  // Any cut from 10 % on that loses pixel bytes (the seeds end in 3 spare
  // bytes, and a BMP row in up to 3 bytes of padding) would have the decoder
  // make pixels up as zeros.
  for (const char* seed : {"rgb24.bmp", "rgb16.bmp", "rgba32.bmp", "palette8.bmp", "rgb.psd",
                           "rgb16.psd", "rgba.psd", "rgb.tga", "grey.tga", "grey_alpha.tga",
                           "colormap.tga", "rgb15.tga", "rgba_bottom_up.tga", "flat.hdr",
                           "rle.hdr", "rgb_rle.tga", "grey_rle.tga", "rgba_rle.psd"}) {
    const Bytes whole = file_bytes(SEEDS + "/" + seed);
    for (size_t cut = whole.size() / 10; cut <= whole.size() - 7; cut += 3) {
      EXPECT_EQ(resize_first_bytes(whole, cut), 1)
          << seed << " cut to " << cut << " of " << whole.size();
    }
  }
}

TEST_F(HostileInput, CutJpegFilesAreRefused) {
  // The decoder wants a marker after the last scan, so a JPEG that has lost
  // even the last byte of its end-of-image marker fails to load rather than
  // decoding partly (the seeds end in 3 spare bytes).
  for (const char* seed : {"grey_baseline.jpg", "grey_restart.jpg", "rgb_420.jpg",
                           "rgb_422_progressive.jpg", "rgb_444.jpg"}) {
    const Bytes whole = file_bytes(SEEDS + "/" + seed);
    for (size_t cut = 1; cut + 3 < whole.size(); ++cut) {
      EXPECT_EQ(resize_first_bytes(whole, cut), 1)
          << seed << " cut to " << cut << " of " << whole.size();
    }
  }
}

TEST_F(HostileInput, TinyFilesClaimingHugeImagesAreRefusedBeforeDecoding) {
  std::vector<std::pair<std::string, Bytes>> cases;
  cases.push_back({"tga", tool_test::input_tga(2, 16384, 16384, 32, Bytes(100, 7))});
  cases.push_back({"rle tga", tool_test::input_tga(10, 16384, 16384, 32, Bytes(100, 0xFF))});
  cases.push_back({"bmp", tool_test::input_bmp_24(16384, 16384, Bytes(64, 7))});
  cases.push_back({"psd", tool_test::concat(psd_header(16384, 16384, 3, 0), Bytes(64, 7))});
  cases.push_back({"rle psd", tool_test::concat(psd_header(16384, 16384, 3, 1), Bytes(64, 0x81))});
  cases.push_back({"flat hdr", text("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 16384 +X 4\n")});
  cases.push_back({"rle hdr", text("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 16384 +X 16384\n\x02\x02\x40")});
  // A PNG header claiming 16384 x 16384 RGBA, 16 bits, with a few bytes of data.
  Bytes png = tool_test::make_png({2, 2, 6, 16, {}, {}});
  for (size_t at : {16, 20}) {
    png[at] = 0, png[at + 1] = 0, png[at + 2] = 0x40, png[at + 3] = 0;
  }
  cases.push_back({"png", png});
  for (const auto& [name, file] : cases) {
    Bytes out;
    const RunResult r = run_on(file, &out);
    EXPECT_EQ(r.output, load_failure(path("in.img"))) << name;
    EXPECT_EQ(r.status, 1) << name;
    EXPECT_TRUE(out.empty()) << name;
  }
}

// The densest files that can be made pass, and one byte less does not: the
// checks never refuse a complete file, however well it compresses.
TEST(DecoderBounds, DensestValidFilesPass) {
  const uint32_t side = 16384;
  const uint64_t pixels = uint64_t{side} * side;
  // RLE TGA, grey: every packet repeats one pixel 128 times.
  Bytes tga = tool_test::input_tga(11, side, side, 8, {});
  for (uint64_t p = 0; p < pixels / 128; ++p) tga.insert(tga.end(), {0xFF, 0x80});
  // RLE PSD, three channels: the row table, then runs of 128 from 2 bytes.
  Bytes psd = psd_header(side, side, 3, 1);
  psd.insert(psd.end(), size_t{side} * 3 * 2, 0);
  for (uint64_t p = 0; p < 3 * pixels / 128; ++p) psd.insert(psd.end(), {0x81, 0x40});
  for (Bytes* Pfile : {&tga, &psd}) {
    EXPECT_TRUE(linscale_cli::pixel_data_fits({Pfile->data(), Pfile->size()}));
    EXPECT_FALSE(linscale_cli::pixel_data_fits({Pfile->data(), Pfile->size() - 1}));
  }
  // The best zlib does on 256 MB of zeros, and then the same file claiming
  // eight times the samples (RGBA, 16 bits), which no deflate stream can hold.
  Bytes png = tool_test::make_png({side, side, 0, 8, {}, {}});
  EXPECT_TRUE(linscale_cli::pixel_data_fits({png.data(), png.size()}));
  png[24] = 16;
  png[25] = 6;
  EXPECT_FALSE(linscale_cli::pixel_data_fits({png.data(), png.size()}));
}

// The PNG stream check once read on past IEND into an IDAT chunk
// claiming about 2 GiB, far past the end of the file (SIGSEGV here, in
// the command and in Python; AddressSanitizer's heap-buffer-overflow on the
// small one). Chunks after IEND are not the decoder's, and nothing there is read.
TEST_F(HostileInput, IdatAfterIendClaiming2GiBIsNotRead) {
  for (const auto& [zero_bits, tail] :
       {std::pair<bool, size_t>{false, 300}, std::pair<bool, size_t>{true, 200},
        std::pair<bool, size_t>{true, size_t{3} << 20}}) {
    const Bytes file = tool_test::idat_after_iend_claiming_2gib(zero_bits, tail);
    Bytes out;
    const RunResult r = run_on(file, &out);
    EXPECT_EQ(r.output, load_failure(path("in.img")))
        << file.size() << " bytes";
    EXPECT_EQ(r.status, 1) << file.size() << " bytes";
    // And in memory, from a buffer of exactly the file's size.
    const linscale_cli::ResizeArgs args{"in", "out", 4, 4, "blackman"};
    uint8_t* Ptga = nullptr;
    size_t size = 0;
    EXPECT_EQ(linscale_cli::resize_encoded_image(args, file.data(), file.size(), &Ptga, &size), 1);
    std::free(Ptga);
  }
}

// A 1 MB PNG declaring one pixel whose stream inflates 1 GiB of zeros
// passed every guard, which bound what a file declares, and stb_image
// inflated it all (seconds and gigabytes). Refused now on every path once
// the stream passes its rows' need plus 1 MiB.
TEST_F(HostileInput, InflateBombsAreRefused) {
  for (const bool interlaced : {false, true}) {
    for (const uint8_t cmf : {uint8_t{0x78}, uint8_t{0x88}}) {
      tool_test::PngImage image{1, 1, 0, 8, {}, {}};
      image.interlaced = interlaced;
      image.zlib_cmf = cmf;  // 0x88: a header zlib refuses and stb_image takes
      image.extra_zeros = uint64_t{1} << 30;
      Bytes out;
      const RunResult r = run_on(tool_test::make_png(image), &out);
      const std::string name =
          std::string(interlaced ? "interlaced" : "plain") + " CMF " + std::to_string(cmf);
      EXPECT_EQ(r.output, load_failure(path("in.img"))) << name;
      EXPECT_EQ(r.status, 1) << name;
      EXPECT_TRUE(out.empty()) << name;
    }
  }
}

// The rows' need: a filter byte and the packed samples of every row, each
// Adam7 pass a small image of its own; then 1 MiB on top. (The bound is
// tried on the streams of many shapes in png_rows_test.)
TEST(DecoderBounds, PngInflateBoundIsTheRowsNeedPlus1MiB) {
  using linscale_cli::png_inflate_bound;
  const uint64_t slack = uint64_t{1} << 20;
  EXPECT_EQ(png_inflate_bound(8, 8, 8, 0, false), 8 * 9 + slack);
  // Passes of 1x1, 1x1, 2x1, 2x2, 4x2, 4x4 and 8x4 pixels.
  EXPECT_EQ(png_inflate_bound(8, 8, 8, 0, true), 2 + 2 + 3 + 3 * 2 + 5 * 2 + 5 * 4 + 9 * 4 + slack);
  EXPECT_EQ(png_inflate_bound(1, 1, 1, 3, true), 2 + slack);  // only the first pass has pixels
  EXPECT_EQ(png_inflate_bound(16384, 16384, 16, 6, false),
            uint64_t{16384} * (16384 * 8 + 1) + slack);
}

TEST_F(HostileInput, EmptyIdatChunkIsSkipped) {
  Bytes pixels(6 * 3 * 3);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 5);
  tool_test::PngImage image{6, 3, 2, 8, pixels, {}};
  Bytes plain, with_empty;
  ASSERT_EQ(run_on(tool_test::make_png(image), &plain).status, 0);
  image.empty_idat_first = true;
  const RunResult r = run_on(tool_test::make_png(image), &with_empty);
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(with_empty, plain);
}

}  // namespace

namespace {

// Beyond 2 GiB the decoder's memory reader cannot count the bytes; such an
// input is read through its callbacks from the same buffer, with the same result.
TEST(LargeInput, BufferOver2GiBDecodesLikeTheFileItHolds) {
  const Bytes png = file_bytes(SEEDS + "/rgba.png");
  const size_t padded_size = size_t{1} << 31 | 4096;
  // Zero pages: only the first few are ever touched.
  uint8_t* Ppadded = static_cast<uint8_t*>(std::calloc(padded_size, 1));
  ASSERT_NE(Ppadded, nullptr);
  std::copy(png.begin(), png.end(), Ppadded);
  const linscale_cli::ResizeArgs args{"in", "out", 5, 4, "lanczos3"};
  uint8_t *Pplain = nullptr, *Pfrom_padded = nullptr;
  size_t plain_size = 0, padded_tga_size = 0;
  ASSERT_EQ(linscale_cli::resize_encoded_image(args, png.data(), png.size(), &Pplain, &plain_size), 0);
  EXPECT_EQ(linscale_cli::resize_encoded_image(args, Ppadded, padded_size, &Pfrom_padded,
                                               &padded_tga_size),
            0);
  EXPECT_EQ(Bytes(Pfrom_padded, Pfrom_padded + padded_tga_size), Bytes(Pplain, Pplain + plain_size));
  std::free(Pplain);
  std::free(Pfrom_padded);
  std::free(Ppadded);
}

}  // namespace
