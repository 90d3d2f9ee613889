// Fuzz target: any byte string through the tool's whole path, in memory.
//
// The bytes are the input file, handed to the same restricted decoder, size
// checks, engines, colour conversions and TGA encoder the tool uses. The last
// three bytes (which decoders ignore as trailing data) choose the output size
// (1..64 per axis) and the filter, including an unknown name. Images whose
// header claims more than MAX_FUZZ_PIXELS pixels or MAX_FUZZ_AXIS on an axis
// are skipped so that one input
// runs in milliseconds; the tool's own "too large" answer for them is covered
// by the fault tests. A PNG that goes row by row through libspng is also
// decoded whole by stb_image, and the two must agree. Under libFuzzer, PNG
// inputs are mostly mutated chunk by chunk (png_chunk_mutator.cpp).
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "files/decode/image_loader.h"
#include "files/decode/png_rows.h"
#include "files/encode/tga_encoder.h"
#include "files/resize_file.h"
#include "fuzz_support.h"
#include "linscale/filters.h"

namespace {

constexpr int64_t MAX_FUZZ_PIXELS = 256 * 256;
// A tall strip reduced to a few rows makes the engine search its scan buffer
// linearly for thousands of held rows per output row: correct but slow.
constexpr int32_t MAX_FUZZ_AXIS = 512;

// The tool reports on standard output; a fuzzer has no use for those lines.
const bool g_quiet = std::freopen("/dev/null", "w", stdout) != nullptr;

const char* pick_filter(uint8_t b) {
  const int32_t k = b % (linscale::FILTER_COUNT + 1);
  return k < linscale::FILTER_COUNT ? linscale::filter_name_at(k) : "no-such-filter";
}

struct RowCopy {
  uint8_t* Pimage;
  size_t row_bytes;
};

void copy_row(void* Puser, int32_t y, const uint8_t* Prow) {
  const RowCopy* Pcopy = static_cast<const RowCopy*>(Puser);
  std::memcpy(Pcopy->Pimage + static_cast<size_t>(y) * Pcopy->row_bytes, Prow, Pcopy->row_bytes);
}

// A PNG that libspng decodes row by row must decode to the same image with
// stb_image, which the tool used to decode every PNG with.
void check_png_rows_match_stb(const linscale_cli::ImageInput& input) {
  linscale_cli::PngRowsSource source;
  if (!linscale_cli::open_png_rows(input, &source)) return;
  const linscale_cli::PngLayout& layout = source.layout;
  const size_t row_bytes = static_cast<size_t>(layout.width) * static_cast<size_t>(layout.channels);
  const size_t image_bytes = row_bytes * static_cast<size_t>(layout.height);
  uint8_t* Pimage = static_cast<uint8_t*>(std::malloc(image_bytes));
  FUZZ_CHECK(Pimage != nullptr);
  RowCopy copy{Pimage, row_bytes};
  const bool decoded = linscale_cli::decode_png_rows(source, linscale_cli::PngRowSink{&copy, copy_row});
  linscale_cli::close_png_rows(&source);
  if (decoded) {
    linscale_cli::SourceImage image;
    FUZZ_CHECK(linscale_cli::load_image(input, &image) == linscale_cli::LOAD_OK);
    FUZZ_CHECK(image.width == layout.width && image.height == layout.height &&
               image.channels == layout.channels);
    FUZZ_CHECK(std::memcmp(image.Ppixels, Pimage, image_bytes) == 0);
    linscale_cli::free_image(&image);
  }
  std::free(Pimage);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Pdata, size_t size) {
  (void)g_quiet;
  int32_t width = 0, height = 0, channels = 0;
  if (linscale_cli::probe_image(linscale_cli::image_bytes(Pdata, size), &width, &height,
                                &channels) &&
      (static_cast<int64_t>(width) * height > MAX_FUZZ_PIXELS || width > MAX_FUZZ_AXIS ||
       height > MAX_FUZZ_AXIS))
    return 0;
  check_png_rows_match_stb(linscale_cli::image_bytes(Pdata, size));

  const uint8_t tail0 = size >= 3 ? Pdata[size - 3] : 0;
  const uint8_t tail1 = size >= 2 ? Pdata[size - 2] : 0;
  const uint8_t tail2 = size >= 1 ? Pdata[size - 1] : 0;
  linscale_cli::ResizeArgs args{"fuzz-input", "fuzz-output", 1 + tail0 % 64, 1 + tail1 % 64,
                                pick_filter(tail2)};
  uint8_t* Ptga = nullptr;
  size_t tga_size = 0;
  const int status = linscale_cli::resize_encoded_image(args, Pdata, size, &Ptga, &tga_size);
  FUZZ_CHECK(status == 0 || status == 1);
  if (status != 0) {
    FUZZ_CHECK(Ptga == nullptr && tga_size == 0);
    return 0;
  }
  FUZZ_CHECK(Ptga != nullptr);
  // An image was decoded: the output has the layout promised for it.
  FUZZ_CHECK(tga_size >= static_cast<size_t>(linscale_cli::TGA_HEADER_SIZE));
  const int32_t bpp = Ptga[16] / 8;
  FUZZ_CHECK(bpp == 3 || bpp == 4);
  FUZZ_CHECK(Ptga[2] == 2);
  FUZZ_CHECK((Ptga[12] | (Ptga[13] << 8)) == args.dst_width);
  FUZZ_CHECK((Ptga[14] | (Ptga[15] << 8)) == args.dst_height);
  FUZZ_CHECK(Ptga[17] == (bpp == 4 ? 8 : 0));
  const size_t pixels = static_cast<size_t>(args.dst_width) * static_cast<size_t>(args.dst_height);
  FUZZ_CHECK(tga_size == static_cast<size_t>(linscale_cli::TGA_HEADER_SIZE) +
                             pixels * static_cast<size_t>(bpp));
  std::free(Ptga);
  return 0;
}
