// Hostile inputs and failing surroundings: every failure gives its one line
// and status 1, never a crash, and no output file is left half-written.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "files/decode/image_loader.h"
#include "files/resize_file.h"
#include "linscale/filters.h"
#include "message_lines.h"
#include "files/messages.h"
#include "png_fixture.h"
#include "tool_test_support.h"

namespace {

using tool_test::Bytes;
using tool_test::file_exists;
using tool_test::read_file;
using tool_test::run_linscale;
using tool_test::RunResult;
using tool_test::write_file;
using namespace linscale_cli;

// The seed images of the file fuzz target: small valid files of the six
// formats in their common variants (fuzz/make_seeds.py makes them).
std::vector<std::string> seed_files(const std::string& extension) {
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(LINSCALE_SEED_DIR)) {
    if (entry.path().extension() == extension) files.push_back(entry.path().string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

Bytes seed(const std::string& name) {
  Bytes bytes;
  EXPECT_TRUE(read_file(std::string(LINSCALE_SEED_DIR) + "/" + name, &bytes)) << name;
  return bytes;
}

bool ends_with(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

const char* const FORMATS[] = {".jpg", ".png", ".bmp", ".psd", ".tga", ".hdr"};

class ResizeFaults : public tool_test::ScratchDirTest {};

TEST_F(ResizeFaults, EverySeedFormatIsPresentAndDecodes) {
  // The fixtures of the tests below: each format must really be exercised.
  for (const char* ext : FORMATS) {
    const std::vector<std::string> files = seed_files(ext);
    ASSERT_FALSE(files.empty()) << ext;
    const RunResult r = run_linscale({files[0], path("out.tga"), "3", "2"});
    EXPECT_EQ(r.status, 0) << files[0] << "\n" << r.output;
  }
}

TEST_F(ResizeFaults, UnwritableOutputPlacesFailAfterAllProgressLines) {
  const std::string in = std::string(LINSCALE_SEED_DIR) + "/rgb.png";
  const std::string folder_as_name = path("a_folder");
  ASSERT_EQ(mkdir(folder_as_name.c_str(), 0755), 0);
  // A folder nobody may create files in: root ignores permission bits, but
  // not the kernel's refusal to create files in /proc.
  std::string read_only_dir = path("read_only");
  ASSERT_EQ(mkdir(read_only_dir.c_str(), 0555), 0);
  const std::string probe = read_only_dir + "/probe";
  if (write_file(probe, {1})) {
    unlink(probe.c_str());
    read_only_dir = "/proc";
  }
  for (const std::string& out : {folder_as_name, read_only_dir + "/out.tga"}) {
    const RunResult r = run_linscale({in, out, "3", "2"});
    EXPECT_TRUE(ends_with(r.output, tool_test::writing_line(out) + MSG_WRITE_FAILED)) << r.output;
    EXPECT_EQ(r.status, 1) << out;
  }
  struct stat st;
  ASSERT_EQ(stat(folder_as_name.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode)) << "the folder must survive";
  EXPECT_FALSE(file_exists(read_only_dir + "/out.tga"));
}

// In memory, through the tool's own run: every prefix of every seed either
// decodes (the decoder pads some formats) or is refused, never worse. The
// sanitizer build turns any memory error here into a failure.
TEST_F(ResizeFaults, EveryTruncationOfEverySeedIsHandledInMemory) {
  for (const char* ext : FORMATS) {
    for (const std::string& file : seed_files(ext)) {
      Bytes bytes;
      ASSERT_TRUE(read_file(file, &bytes));
      for (size_t length = 0; length < bytes.size(); ++length) {
        const linscale_cli::ResizeArgs args{"in", "out", 3, 2, "blackman"};
        uint8_t* Ptga = nullptr;
        size_t size = 0;
        const int status =
            linscale_cli::resize_encoded_image(args, bytes.data(), length, &Ptga, &size);
        ASSERT_TRUE(status == 0 || status == 1) << file << " cut at " << length;
        if (status == 0) {
          EXPECT_TRUE(size == 18 + 3 * 2 * 3 || size == 18 + 3 * 2 * 4) << file << " @" << length;
        } else {
          EXPECT_EQ(Ptga, nullptr);
        }
        std::free(Ptga);
      }
    }
  }
}

// The same through the program, at spread offsets of one seed per format:
// the one line, status 1, and no output file.
TEST_F(ResizeFaults, TruncatedFilesGiveOneLineAndNoOutput) {
  for (const char* ext : FORMATS) {
    const std::string file = seed_files(ext)[0];
    Bytes bytes;
    ASSERT_TRUE(read_file(file, &bytes));
    const size_t cuts[] = {
        0, 1, 2, 8, 17, 30, bytes.size() / 3, bytes.size() / 2, bytes.size() - 4};
    for (size_t cut : cuts) {
      const std::string in = path("cut" + std::string(ext));
      ASSERT_TRUE(
          write_file(in, Bytes(bytes.begin(), bytes.begin() + std::min(cut, bytes.size()))));
      const std::string out = path("out.tga");
      const RunResult r = run_linscale({in, out, "3", "2"});
      const std::string context = file + " cut at " + std::to_string(cut) + ":\n" + r.output;
      if (r.status == 0) {
        Bytes written;
        ASSERT_TRUE(read_file(out, &written)) << context;
        EXPECT_TRUE(written.size() == 18 + 18 || written.size() == 18 + 24) << context;
        unlink(out.c_str());
      } else {
        EXPECT_EQ(r.status, 1) << context;
        EXPECT_TRUE(ends_with(r.output, std::string("\n") + MSG_LOAD_FAILED) ||
                    ends_with(r.output, std::string("\n") + MSG_NO_PIXELS))
            << context;
        EXPECT_FALSE(file_exists(out)) << context;
      }
    }
  }
}

void put_be16(Bytes* Pb, size_t at, uint32_t v) {
  (*Pb)[at] = static_cast<uint8_t>(v >> 8);
  (*Pb)[at + 1] = static_cast<uint8_t>(v);
}
void put_be32(Bytes* Pb, size_t at, uint32_t v) {
  put_be16(Pb, at, v >> 16);
  put_be16(Pb, at + 2, v & 0xFFFF);
}
void put_le16(Bytes* Pb, size_t at, uint32_t v) {
  (*Pb)[at] = static_cast<uint8_t>(v);
  (*Pb)[at + 1] = static_cast<uint8_t>(v >> 8);
}
void put_le32(Bytes* Pb, size_t at, uint32_t v) {
  put_le16(Pb, at, v & 0xFFFF);
  put_le16(Pb, at + 2, v >> 16);
}

// Offset of the first baseline or progressive frame header's height field.
size_t jpeg_frame_height_at(const Bytes& jpeg) {
  for (size_t i = 2; i + 9 < jpeg.size(); ++i)
    if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC2)) return i + 5;
  return 0;
}

TEST_F(ResizeFaults, OversizedHeadersOfEachFormatAreAnsweredBeforeDecoding) {
  struct Case {
    const char* name;
    Bytes file;
    const char* size;  // as the Resolution line prints it
  };
  std::vector<Case> cases;
  for (uint32_t big : {16385u, 100000u}) {
    const std::string n = std::to_string(big);
    Bytes png = seed("rgb.png");
    put_be32(&png, 16, big);  // IHDR width; the decoder does not check the CRC
    cases.push_back({"wide.png", png, nullptr});
    Bytes psd = seed("rgb.psd");
    put_be32(&psd, 14, big);  // height
    cases.push_back({"tall.psd", psd, nullptr});
    Bytes bmp = seed("rgb24.bmp");
    put_le32(&bmp, 18, big);  // width
    cases.push_back({"wide.bmp", bmp, nullptr});
    // A negative height means top-down rows: the magnitude is what counts.
    Bytes top_down = seed("rgb24.bmp");
    put_le32(&top_down, 22, 0u - big);
    cases.push_back({"tall_top_down.bmp", top_down, nullptr});
  }
  Bytes jpg = seed("rgb_420.jpg");
  const size_t at = jpeg_frame_height_at(jpg);
  ASSERT_NE(at, 0u);
  put_be16(&jpg, at, 16385);
  cases.push_back({"tall.jpg", jpg, nullptr});
  Bytes jpg_wide = seed("grey_baseline.jpg");
  put_be16(&jpg_wide, jpeg_frame_height_at(jpg_wide) + 2, 65535);
  cases.push_back({"wide.jpg", jpg_wide, nullptr});
  Bytes tga = seed("rgb.tga");
  put_le16(&tga, 12, 16385);
  cases.push_back({"wide.tga", tga, nullptr});
  const std::string hdr_text = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 100000 +X 16385\n";
  cases.push_back({"huge.hdr", Bytes(hdr_text.begin(), hdr_text.end()), nullptr});

  for (const Case& c : cases) {
    const std::string in = path(c.name);
    ASSERT_TRUE(write_file(in, c.file));
    const RunResult r = run_linscale({in, path("out.tga"), "4", "4"});
    // The header's size is printed, then refused; nothing is decoded, so this
    // is immediate even for 100000 x 100000.
    const std::string head = tool_test::loading_line(in);
    ASSERT_EQ(r.output.rfind(head, 0), 0u) << r.output;
    ASSERT_TRUE(ends_with(r.output, MSG_TOO_LARGE)) << c.name << ": " << r.output;
    const std::string size_line = r.output.substr(
        head.size(), r.output.size() - head.size() - std::strlen(MSG_TOO_LARGE));
    unsigned width = 0, height = 0, channels = 0;
    std::sscanf(size_line.c_str(), MSG_RESOLUTION, &width, &height, &channels);
    EXPECT_EQ(size_line, tool_test::resolution_line(width, height, channels)) << c.name;
    EXPECT_TRUE(r.output.find("16385x") != std::string::npos ||
                r.output.find("x16385,") != std::string::npos ||
                r.output.find("100000") != std::string::npos ||
                r.output.find("65535") != std::string::npos)
        << r.output;
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_FALSE(file_exists(path("out.tga")));
  }
}

TEST_F(ResizeFaults, TopDownBmpHeaderIsProbedByItsMagnitude) {
  // Otherwise a 40-byte file claiming -10 million rows slips past the size
  // check and makes the decoder allocate and fill gigabytes before refusing.
  Bytes bmp = seed("rgb24.bmp");
  put_le32(&bmp, 22, 0u - 10000000u);
  int32_t width = 0, height = 0, channels = 0;
  ASSERT_TRUE(linscale_cli::probe_image(linscale_cli::image_bytes(bmp.data(), bmp.size()), &width,
                                        &height, &channels));
  EXPECT_EQ(height, 10000000);
}

TEST_F(ResizeFaults, CappedAddressSpaceGivesOutOfMemoryNeverACrash) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer cannot run under an address-space limit";
#endif
  if (tool_test::TOOL_UNDER_EMULATOR) {
    GTEST_SKIP() << "qemu needs address space of its own: a cap would test qemu, not the tool";
  }
  // 1024 x 1024 RGBA to 2048 x 2048: about 4 MB decoded, 16 MB of output
  // image, engines in between. Each cap fails at a different allocation.
  const uint16_t w = 1024, h = 1024;
  Bytes pixels(static_cast<size_t>(w) * h * 4);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 7);
  // The same pixels as a PNG, which streams row by row into the engines.
  const std::string tga = path("big.tga"), png = path("big.png");
  ASSERT_TRUE(write_file(tga, tool_test::input_tga(2, w, h, 32, pixels)));
  ASSERT_TRUE(write_file(png, tool_test::make_png({w, h, 6, 8, pixels, {}})));
  for (const std::string& in : {tga, png}) {
    bool saw_failure = false, saw_success = false;
    for (const char* kib : {"8192", "12288", "16384", "20480", "24576", "32768", "262144"}) {
      const std::string out = path("out.tga");
      const RunResult r = run_linscale({in, out, "2048", "2048", "box"},
                                       "ulimit -v " + std::string(kib) + "; exec ");
      const std::string context = std::string("ulimit -v ") + kib + ":\n" + r.output;
      ASSERT_TRUE(r.status == 0 || r.status == 1) << context;
      if (r.status == 1) {
        saw_failure = true;
        EXPECT_TRUE(ends_with(r.output, std::string("\n") + MSG_OUT_OF_MEMORY) ||
                    ends_with(r.output, std::string("\n") + MSG_LOAD_FAILED))
            << context;
        EXPECT_FALSE(file_exists(out)) << context;
      } else {
        saw_success = true;
        Bytes written;
        ASSERT_TRUE(read_file(out, &written));
        EXPECT_EQ(written.size(), 18u + 2048u * 2048u * 4u) << context;
        unlink(out.c_str());
      }
    }
    EXPECT_TRUE(saw_failure) << in << ": the lowest cap must fail";
    EXPECT_TRUE(saw_success) << in << ": the highest cap must succeed";
  }
}

// 16384 -> 1 on either axis with each filter: lists over 65535 entries are
// refused with their message, all others give the one-pixel image. A
// 16384 x 1 and a 1 x 16384 input check each axis cheaply.
TEST_F(ResizeFaults, LargestReductionWithEachFilter) {
  const std::string wide = path("wide.tga"), tall = path("tall.tga");
  ASSERT_TRUE(write_file(wide, tool_test::input_tga(3, 16384, 1, 8, Bytes(16384, 150))));
  ASSERT_TRUE(write_file(tall, tool_test::input_tga(3, 1, 16384, 8, Bytes(16384, 150))));
  int refused = 0;
  for (int32_t k = 0; k < linscale::filter_count(); ++k) {
    const std::string filter = linscale::filter_name_at(k);
    const std::string too_long = tool_test::list_too_long_line(filter);
    int statuses[2];
    for (int axis = 0; axis < 2; ++axis) {
      const std::string in = axis == 0 ? wide : tall;
      const std::string out = path("dot.tga");
      const RunResult r = run_linscale({in, out, "1", "1", filter});
      statuses[axis] = r.status;
      const std::string context = filter + " on " + in + ":\n" + r.output;
      if (r.status == 1) {
        EXPECT_TRUE(ends_with(r.output, too_long)) << context;
        EXPECT_FALSE(file_exists(out)) << context;
      } else {
        ASSERT_EQ(r.status, 0) << context;
        Bytes written;
        ASSERT_TRUE(read_file(out, &written)) << context;
        ASSERT_EQ(written.size(), 21u) << context;
        // A flat image stays flat, give or take a rounding step.
        EXPECT_NEAR(written[18], 150, 1) << context;
        unlink(out.c_str());
      }
    }
    EXPECT_EQ(statuses[0], statuses[1]) << filter << ": both axes are built alike";
    refused += statuses[0] == 1;
    if (filter == "box" || filter == "tent") {
      EXPECT_EQ(statuses[0], 0) << filter;
    }
    if (filter == "blackman" || filter == "lanczos12") {
      EXPECT_EQ(statuses[0], 1) << filter;
    }
  }
  EXPECT_GT(refused, 0);
}

}  // namespace
