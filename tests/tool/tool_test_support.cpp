#include "tool_test_support.h"

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace tool_test {

namespace {

std::string shell_quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'')
      quoted += "'\\''";
    else
      quoted += c;
  }
  return quoted + "'";
}

void put16(Bytes* Pbytes, uint32_t v) {
  Pbytes->push_back(static_cast<uint8_t>(v));
  Pbytes->push_back(static_cast<uint8_t>(v >> 8));
}

void put32(Bytes* Pbytes, uint32_t v) {
  put16(Pbytes, v & 0xFFFFu);
  put16(Pbytes, v >> 16);
}

}  // namespace

RunResult run_linscale(const std::vector<std::string>& args, const std::string& shell_prefix) {
  std::string command = shell_prefix + shell_quote(LINSCALE_BINARY);
  for (const std::string& arg : args) command += " " + shell_quote(arg);
  RunResult result{"", -1};
  std::FILE* Ppipe = popen(command.c_str(), "r");
  if (!Ppipe) return result;
  char buffer[4096];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, Ppipe)) > 0) result.output.append(buffer, got);
  const int wait_status = pclose(Ppipe);
  if (wait_status != -1 && WIFEXITED(wait_status)) result.status = WEXITSTATUS(wait_status);
  return result;
}

bool write_file(const std::string& path, const Bytes& bytes) {
  std::FILE* Pfile = std::fopen(path.c_str(), "wb");
  if (!Pfile) return false;
  // An empty vector's data() may be null, which fwrite must not be given.
  const bool written =
      bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), Pfile) == bytes.size();
  return std::fclose(Pfile) == 0 && written;
}

bool read_file(const std::string& path, Bytes* Pbytes) {
  Pbytes->clear();
  std::FILE* Pfile = std::fopen(path.c_str(), "rb");
  if (!Pfile) return false;
  uint8_t buffer[4096];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, Pfile)) > 0)
    Pbytes->insert(Pbytes->end(), buffer, buffer + got);
  const bool ok = !std::ferror(Pfile);
  std::fclose(Pfile);
  return ok;
}

bool file_exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

Bytes input_tga(uint8_t image_type, uint16_t width, uint16_t height, uint8_t bits_per_pixel,
                const Bytes& stored_pixels) {
  const uint8_t alpha_bits = (bits_per_pixel == 16 || bits_per_pixel == 32) ? 8 : 0;
  Bytes file = {0, 0, image_type, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  put16(&file, width);
  put16(&file, height);
  file.push_back(bits_per_pixel);
  file.push_back(static_cast<uint8_t>(0x20 | alpha_bits));  // bit 5: top row first
  file.insert(file.end(), stored_pixels.begin(), stored_pixels.end());
  return file;
}

Bytes input_bmp_24(int32_t width, int32_t height, const Bytes& pixel_bytes) {
  Bytes file = {'B', 'M'};
  put32(&file, static_cast<uint32_t>(54 + pixel_bytes.size()));  // file size
  put32(&file, 0);                                               // reserved
  put32(&file, 54);                                              // pixel data offset
  put32(&file, 40);                                              // BITMAPINFOHEADER
  put32(&file, static_cast<uint32_t>(width));
  put32(&file, static_cast<uint32_t>(height));
  put16(&file, 1);                              // planes
  put16(&file, 24);                             // bits per pixel
  for (int i = 0; i < 6; ++i) put32(&file, 0);  // no compression, sizes, resolution, palette
  file.insert(file.end(), pixel_bytes.begin(), pixel_bytes.end());
  return file;
}

Bytes output_tga_header(uint16_t width, uint16_t height, int n) {
  const bool alpha = (n % 2 == 0);
  Bytes header = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  put16(&header, width);
  put16(&header, height);
  header.push_back(alpha ? 32 : 24);
  header.push_back(alpha ? 8 : 0);
  return header;
}

Bytes concat(const Bytes& a, const Bytes& b) {
  Bytes joined = a;
  joined.insert(joined.end(), b.begin(), b.end());
  return joined;
}

void ScratchDirTest::SetUp() {
  const char* Ptmp = std::getenv("TMPDIR");
  std::string pattern = std::string(Ptmp && *Ptmp ? Ptmp : "/tmp") + "/linscale_test_XXXXXX";
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  m_dir = pattern;
}

void ScratchDirTest::TearDown() {
  std::error_code ignored;
  std::filesystem::remove_all(m_dir, ignored);
}

}  // namespace tool_test
