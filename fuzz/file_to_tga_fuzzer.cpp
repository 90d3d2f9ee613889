// Fuzz target: any byte string through the tool's whole path, in memory.
//
// The bytes are the input file, handed to the same restricted decoder, size
// checks, engines, colour conversions and TGA encoder the tool uses. The last
// three bytes (which decoders ignore as trailing data) choose the output size
// (1..64 per axis) and the filter, including an unknown name. Images whose
// header claims more than MAX_FUZZ_PIXELS pixels or MAX_FUZZ_AXIS on an axis
// are skipped so that one input
// runs in milliseconds; the tool's own "too large" answer for them is covered
// by the fault tests.
#include <cstdio>
#include <cstdlib>

#include "fuzz_support.h"
#include "image_loader.h"
#include "linscale/filters.h"
#include "resize_run.h"
#include "tga_writer.h"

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Pdata, size_t size) {
  (void)g_quiet;
  int32_t width = 0, height = 0, channels = 0;
  if (linscale_cli::probe_image(linscale_cli::image_bytes(Pdata, size), &width, &height,
                                &channels) &&
      (static_cast<int64_t>(width) * height > MAX_FUZZ_PIXELS || width > MAX_FUZZ_AXIS ||
       height > MAX_FUZZ_AXIS))
    return 0;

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
  FUZZ_CHECK(tga_size == linscale_cli::tga_file_size(args.dst_width, args.dst_height, bpp == 4 ? 2 : 1));
  std::free(Ptga);
  return 0;
}
