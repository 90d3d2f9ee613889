// Fuzz target: the thumbnail library on untrusted files.
//
// The input is an image file followed by one byte of options (last, so that
// the file starts at the first byte and the PNG chunk mutator sees its
// signature): the output format, crop, rotation, metadata and profile
// keeping, and a small box. Sources are limited to 4 million pixels, so no
// input spends its time on sheer size.
//
// Checked: the call either succeeds with a non-empty output or fails with a
// known failure and a one-line message; the pixel form agrees with it on
// success and failure alike.
#include <cstdlib>
#include <cstring>

#include "fuzz_support.h"
#include "linscale/thumbnail.h"

namespace {

constexpr const char* FORMATS[] = {"png", "jpeg", "webp", "tga"};

bool one_line(const char* Pmessage) {
  const size_t length = strnlen(Pmessage, sizeof(linscale::ThumbnailError::message));
  return length > 0 && length < sizeof(linscale::ThumbnailError::message) &&
         std::strchr(Pmessage, '\n') == nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Pdata, size_t size) {
  if (size < 2) return 0;
  const uint8_t choice = Pdata[size - 1];
  const size_t file_size = size - 1;

  linscale::ThumbnailOptions options;
  options.width = 1 + (choice & 0x7) * 5;
  options.height = 1 + ((choice >> 3) & 0x3) * 7;
  options.crop = (choice & 0x20) != 0;
  options.rotate = (choice & 0x40) == 0;
  options.keep_metadata = (choice & 0x80) != 0;
  options.keep_profile = (choice & 0x10) != 0 && options.keep_metadata;
  options.max_pixels = uint64_t{4} << 20;
  const char* format = FORMATS[(choice >> 5) & 0x3];

  linscale::ThumbnailError error{};
  uint8_t* Pout = nullptr;
  size_t out_size = 0;
  const int status =
      linscale::thumbnail_memory(Pdata, file_size, format, options, &Pout, &out_size, &error);
  if (status == linscale::THUMBNAIL_OK) {
    FUZZ_CHECK(Pout != nullptr && out_size > 0);
  } else {
    FUZZ_CHECK(Pout == nullptr);
    FUZZ_CHECK(status > linscale::THUMBNAIL_OK && status <= linscale::THUMBNAIL_ENGINE_FAILED);
    FUZZ_CHECK(one_line(error.message));
  }
  std::free(Pout);

  linscale::ImagePixels pixels{};
  linscale::ThumbnailError pixel_error{};
  const int pixel_status = linscale::thumbnail_pixels(Pdata, file_size, options,
                                                      linscale::SAMPLES_AS_STORED, &pixels,
                                                      &pixel_error);
  // The encoders take every size this box gives, so the two agree.
  FUZZ_CHECK((pixel_status == linscale::THUMBNAIL_OK) == (status == linscale::THUMBNAIL_OK));
  if (pixel_status == linscale::THUMBNAIL_OK)
    FUZZ_CHECK(pixels.Ppixels != nullptr && pixels.width >= 1 && pixels.height >= 1);
  std::free(pixels.Ppixels);
  return 0;
}
