// Whole images: interleaved pixels in, interleaved pixels out.
//
// The image-level pipeline on top of the per-channel Scaler: bytes to linear
// light, one engine per channel sharing one set of tables, the row loop, and
// linear light back to bytes. Two forms:
//
//   // One call, whole images in memory (strides in bytes, rows top to bottom):
//   int status = linscale::resize_image(src, 640, 480, 640 * 3, dst, 320, 240, 320 * 3,
//                                       3, "lanczos3");
//
//   // 16-bit samples: the same with uint16_t pointers (strides still in bytes).
//   status = linscale::resize_image(src16, 640, 480, 640 * 6, dst16, 320, 240, 320 * 6, 3,
//                                   "lanczos3");
//
//   // Streaming, a few rows in memory at a time:
//   linscale::ImageResizer r(src_w, src_h, 4, dst_w, dst_h, "blackman");
//   if (r.status() != linscale::STATUS_OK) return r.status();
//   for (int y = 0; y < src_h; ++y) {
//     if (!r.push_src_row(row(y))) return r.status();   // src_w * 4 bytes
//     while (const uint8_t* out = r.pull_dst_row()) consume(out);  // dst_w * 4 bytes
//   }
//
// Channel k of an n-channel image (n = 1..4) is alpha when n is 2 or 4 and k
// is the last channel (unless ResizeOptions::has_alpha is false); the others
// are colour. Every channel is resampled with EDGE_CLAMP and clamped to 0..1
// in linear light. A null filter name means DEFAULT_FILTER_NAME.
//
// The defaults reproduce the linscale command line exactly: colour through
// the power-1.75 curve, alpha linear and scaled independently of colour.
//
// 16-bit images convert as 8-bit ones do, with the codes 0..65535 in place of
// the bytes: colour through the curve (a 65536-entry table per curve, each
// entry the curve in double rounded to float once), alpha and TRANSFER_NONE
// linear (code / 65535); back to the nearest code in the curve's encoded
// domain, exactly (every code survives the round trip), below 0 and NaN
// giving 0 and above 1 giving 65535. Every option applies to them, the
// layout switches included.
//
// A source crop window (ResizeOptions::src_crop_*) resizes only that region of
// the source to the whole destination, exactly as resizing a copy of it
// would, with no copy made: the one-call forms read only the window, the
// streaming forms take every full source row and skip what lies outside.
//
// Sizes: 1..MAX_SOURCE_LENGTH source samples and 1..MAX_DESTINATION_LENGTH
// destination samples per axis; anything else gives STATUS_INVALID_ARGUMENT,
// as do a channel count outside 1..4, an unknown option value, a crop window
// with a negative value or reaching outside the source (both checked by the
// streaming forms too), a null pointer, a stride shorter than a row or too
// long (see resize_image) or, for 16-bit and float samples, not a whole
// number of samples, or a thread count below 1 (checked by the streaming
// forms too). An unknown filter name gives
// STATUS_UNKNOWN_FILTER, a reduction too large for the filter's window
// STATUS_LIST_TOO_LONG. Errors are status values
// (linscale/status.h, status_message); no exception leaves these functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "linscale/status.h"

namespace linscale {

// The resizers' state, the same for both sample types; defined in the library.
struct ImageResizerState;

// How colour bytes relate to linear light.
enum TransferCurve : int32_t {
  // byte / 255 raised to the power 1.75; back through a 4096-step table.
  TRANSFER_POWER_1_75 = 0,
  // The piecewise sRGB curve (IEC 61966-2-1), tables of the same sizes.
  TRANSFER_SRGB = 1,
  // None: colour bytes are linear and convert exactly as alpha bytes do.
  TRANSFER_NONE = 2,
};

// How alpha takes part in the resampling of colour.
enum AlphaMode : int32_t {
  // Colour and alpha are resampled independently of each other.
  ALPHA_SEPARATE = 0,
  // Colour is weighted by alpha while resampling: multiplied by it before,
  // divided by the resampled alpha after (0 where that alpha is 0, at most 1
  // when clamping), so the colour of transparent pixels cannot bleed into
  // visible ones. Images without an alpha channel are resampled as with
  // ALPHA_SEPARATE.
  ALPHA_PREMULTIPLIED = 1,
};

struct ResizeOptions {
  TransferCurve transfer = TRANSFER_POWER_1_75;  // 8- and 16-bit images only
  AlphaMode alpha = ALPHA_SEPARATE;
  // False: every channel is colour, whatever the channel count.
  bool has_alpha = true;
  // Float images: clamp outputs to 0..1 (8-bit images always are).
  bool clamp = true;
  // The one-call forms: threads to use, each on its own band of destination
  // rows (at most one band per destination row and MAX_RESIZE_THREADS in all;
  // the calling thread does one). Results are bit-identical for every count.
  // Each band has its own engines, so memory grows with the count: use no
  // more than there are cores.
  int32_t threads = 1;
  // 8- and 16-bit images: how destination pixels are laid out. By default n
  // values per pixel in channel order, rows top row first; the three
  // switches combine (all three on give the pixels of an uncompressed TGA
  // file). Any of them on a float image gives STATUS_INVALID_ARGUMENT.
  // Colour channels reversed for 3 and 4 channels: B,G,R and B,G,R,A.
  bool dst_bgr = false;
  // Grey stored as three equal bytes for 1 and 2 channels: G,G,G (3 bytes
  // per pixel) and G,G,G,A (4 bytes).
  bool dst_grey_as_rgb = false;
  // resize_image: rows stored bottom row first, row y at
  // Pdst + (dst_height-1-y) * dst_stride. The streaming form always gives
  // the top row first.
  bool dst_bottom_up = false;
  // The window of the source that fills the destination: columns
  // src_crop_x..src_crop_x+src_crop_width-1, rows likewise. A width or
  // height of 0 is the whole axis (its start must then be 0). The engines
  // see the window as the source, edges clamped at the window's edges.
  // Streaming: push every full source row (src_width pixels, all src_height
  // rows); rows outside the window are taken and skipped, columns outside it
  // never read. Negative values or a window reaching outside the source give
  // STATUS_INVALID_ARGUMENT.
  int32_t src_crop_x = 0;
  int32_t src_crop_y = 0;
  int32_t src_crop_width = 0;
  int32_t src_crop_height = 0;
};

// Larger thread counts run as this many: a count from a careless setting must
// not start a thread per row of a tall image.
constexpr int32_t MAX_RESIZE_THREADS = 128;

// Streaming resizer for interleaved 8-bit images; destination pixels come in
// the layout ResizeOptions::dst_bgr and dst_grey_as_rgb pick, rows always top
// row first. Push
// source rows top to bottom; after each push, pull destination rows until
// pull_dst_row returns null. Rows are copied or converted before
// push_src_row returns; a pulled row stays valid until the next push, pull or
// destruction. The constructor never fails loudly: read status() first. One
// object is used by one thread at a time.
class ImageResizer {
 public:
  ImageResizer(int32_t src_width, int32_t src_height, int32_t channels, int32_t dst_width,
               int32_t dst_height, const char* filter_name,
               const ResizeOptions& options = ResizeOptions());
  ~ImageResizer();
  ImageResizer(const ImageResizer&) = delete;
  ImageResizer& operator=(const ImageResizer&) = delete;

  // src_width * channels bytes. False when Psrc is null, every row is in
  // already, or the resizer failed (then status() says why).
  bool push_src_row(const uint8_t* Psrc);
  // dst_width * dst_pixel_bytes() bytes in the chosen layout, or null when
  // the next row needs more source rows, every row is out, or the resizer
  // failed.
  const uint8_t* pull_dst_row();
  // The same row written straight to Pdst (dst_width * dst_pixel_bytes()
  // bytes) instead of the resizer's own buffer; false where pull_dst_row
  // returns null, or when Pdst is null (then nothing is written).
  bool pull_dst_row_into(uint8_t* Pdst);
  // Bytes per destination pixel: the channel count, or 3 or 4 for grey
  // stored as RGB (0 when the resizer failed).
  int32_t dst_pixel_bytes() const;

  int status() const;

 private:
  std::unique_ptr<ImageResizerState> m_state;
};

// The same for float samples that are linear already: no conversion, the
// transfer option is ignored, and outputs are clamped to 0..1 only when
// ResizeOptions::clamp is set.
class FloatImageResizer {
 public:
  FloatImageResizer(int32_t src_width, int32_t src_height, int32_t channels, int32_t dst_width,
                    int32_t dst_height, const char* filter_name,
                    const ResizeOptions& options = ResizeOptions());
  ~FloatImageResizer();
  FloatImageResizer(const FloatImageResizer&) = delete;
  FloatImageResizer& operator=(const FloatImageResizer&) = delete;

  bool push_src_row(const float* Psrc);  // src_width * channels floats
  const float* pull_dst_row();           // dst_width * channels floats
  int status() const;

 private:
  std::unique_ptr<ImageResizerState> m_state;
};

// The same for 16-bit samples (codes 0..65535 through the transfer curve):
// rows of src_width * channels and dst_width * dst_pixel_bytes() / 2 values.
class ImageResizer16 {
 public:
  ImageResizer16(int32_t src_width, int32_t src_height, int32_t channels, int32_t dst_width,
                 int32_t dst_height, const char* filter_name,
                 const ResizeOptions& options = ResizeOptions());
  ~ImageResizer16();
  ImageResizer16(const ImageResizer16&) = delete;
  ImageResizer16& operator=(const ImageResizer16&) = delete;

  bool push_src_row(const uint16_t* Psrc);  // src_width * channels values
  const uint16_t* pull_dst_row();
  bool pull_dst_row_into(uint16_t* Pdst);
  // Bytes per destination pixel: twice the values (2 * channels, or 6 or 8
  // for grey stored as RGB); 0 when the resizer failed.
  int32_t dst_pixel_bytes() const;

  int status() const;

 private:
  std::unique_ptr<ImageResizerState> m_state;
};

// Whole images in memory. Strides are in bytes from one row's start to the
// next's, at least a row's length (dst_width times the bytes per pixel) and at
// most what keeps stride * (height - 1) + a row's length within PTRDIFF_MAX.
// On failure the destination may be partly written.
int resize_image(const uint8_t* Psrc, int32_t src_width, int32_t src_height,
                 ptrdiff_t src_stride, uint8_t* Pdst, int32_t dst_width, int32_t dst_height,
                 ptrdiff_t dst_stride, int32_t channels, const char* filter_name,
                 const ResizeOptions& options = ResizeOptions());
int resize_image(const uint16_t* Psrc, int32_t src_width, int32_t src_height,
                 ptrdiff_t src_stride, uint16_t* Pdst, int32_t dst_width, int32_t dst_height,
                 ptrdiff_t dst_stride, int32_t channels, const char* filter_name,
                 const ResizeOptions& options = ResizeOptions());
int resize_image(const float* Psrc, int32_t src_width, int32_t src_height, ptrdiff_t src_stride,
                 float* Pdst, int32_t dst_width, int32_t dst_height, ptrdiff_t dst_stride,
                 int32_t channels, const char* filter_name,
                 const ResizeOptions& options = ResizeOptions());

}  // namespace linscale
