// Helpers for the codec encoders' tests: test images laid out as the
// resizer hands rows to an encoder, one call that drives an encoder through
// begin, next_row and finish, and the metadata the tests embed. Each format's
// output is decoded in its test with the format's own library.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "files/encode/output_encoder.h"
#include "files/image_metadata.h"

namespace encode_test {

using Bytes = std::vector<uint8_t>;

// Samples of n channels (grey[,alpha] or R,G,B[,A]), 8 or 16 bits, rows
// packed top row first; 16-bit samples in native byte order.
struct Image {
  int32_t width;
  int32_t height;
  int32_t n;
  int32_t bits;
  std::vector<uint16_t> samples;  // width * height * n, each below 1 << bits

  uint16_t at(int32_t x, int32_t y, int32_t k) const {
    return samples[(static_cast<size_t>(y) * width + x) * n + k];
  }
};

// Every sample different from its neighbours in x, y and channel, spanning
// the whole range of the depth, so that any byte out of place shows.
Image busy_image(int32_t width, int32_t height, int32_t n, int32_t bits);
// A smooth 8-bit image (slow gradients, no edges, alpha a gentle ramp), on
// which lossy coding keeps every sample close.
Image smooth_image(int32_t width, int32_t height, int32_t n);

// The image's rows in the layout the encoder asks for (grey stored as three
// equal samples when it wants grey_as_rgb; no encoder here wants bgr).
int32_t pixel_bytes_for(const linscale_cli::OutputEncoder& encoder, const Image& image);
Bytes encoder_rows(const linscale_cli::OutputEncoder& encoder, const Image& image);

struct EncodeResult {
  bool began;
  bool finished;
  Bytes file;
};

// Drives the encoder as a run does: begin, each row written into the place
// next_row gives, finish. Pmeta may be freed by the caller as soon as begin
// has returned, and the helper does that with its own copy.
EncodeResult encode_image(const linscale_cli::OutputEncoder& encoder, const Image& image,
                          const linscale_cli::EncodeSettings* Psettings = nullptr,
                          const linscale_cli::ImageMetadata* Pmeta = nullptr);

// Metadata as owned byte strings, for building requests and for comparing
// what a decoder read back.
struct Metadata {
  Bytes icc;
  Bytes exif;
  Bytes xmp;
};

// A real ICC profile from the system, a small big-endian TIFF block with an
// orientation tag, and an XMP packet with non-ASCII text.
Metadata sample_metadata();
// A view of meta for a request (the blocks stay meta's).
linscale_cli::ImageMetadata metadata_view(const Metadata& meta);
Bytes read_file_bytes(const std::string& path);

// Mean and largest absolute difference between samples, over all of them.
struct SampleError {
  double mean;
  int32_t max;
};
SampleError sample_error(const Image& expected, const Image& got);

}  // namespace encode_test
