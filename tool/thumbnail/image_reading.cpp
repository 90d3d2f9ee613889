// Reading images for callers that want pixels rather than thumbnails: the
// header alone, the whole image upright, or rows one band at a time.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include "codecs/metadata/orientation.h"
#include "files/limits.h"
#include "files/read/input_file.h"
#include "linscale/thumbnail.h"
#include "sample_conversion.h"
#include "source_rows.h"
#include "thumbnail_errors.h"

namespace linscale {

namespace {

using linscale_thumb::set_failure;
using linscale_thumb::set_success;
using linscale_thumb::SourceRows;

// The header needs no pixel limit: nothing is decoded for it but by the
// formats stb_image reads, which the side limit bounds.
constexpr uint64_t INFO_MAX_PIXELS =
    uint64_t{linscale_cli::MAX_DIMENSION} * uint64_t{linscale_cli::MAX_DIMENSION};

// A caller can cast any int32_t to SampleType; the range test works because the enumerators run
// from 0 to 3 without gaps.
bool valid_type(SampleType type) { return type >= SAMPLES_AS_STORED && type <= SAMPLES_F32; }

}  // namespace

// Opens the source only to describe it. ImageFileInfo holds no pointers, so the result stays valid
// after the source is closed and the input bytes are freed.
int read_image_info_memory(const uint8_t* Pdata, size_t size, ImageFileInfo* Pinfo,
                           ThumbnailError* Perror) {
  // Null data with size 0 passes, leaving an empty input for open_source_rows to judge.
  if (!Pinfo || (!Pdata && size != 0))
    return set_failure(Perror, THUMBNAIL_INVALID_ARGUMENT, "a null pointer");
  SourceRows source;
  // The colour is kept: a header is read without planning any conversion.
  const int status =
      linscale_thumb::open_source_rows(Pdata, size, INFO_MAX_PIXELS, true, &source, Perror);
  if (status != THUMBNAIL_OK) return status;
  linscale_thumb::describe_source(source, Pinfo);
  linscale_thumb::close_source_rows(&source);
  return THUMBNAIL_OK;
}

int read_image_info(const char* path, ImageFileInfo* Pinfo, ThumbnailError* Perror) {
  linscale_cli::InputBuffer input{};
  const int status = linscale_thumb::read_source_file(path, &input, Perror);
  if (status != THUMBNAIL_OK) return status;
  const int result = read_image_info_memory(input.Pdata, input.size, Pinfo, Perror);
  linscale_cli::free_input(&input);
  return result;
}

// Works in two stages: bands of stored rows are converted into Pstored, then the whole image is
// turned if its orientation asks for it. After the allocations every failure only sets status and
// falls through to the shared cleanup, and *Pout stays empty unless everything succeeded.
int read_image_memory(const uint8_t* Pdata, size_t size, const ReadOptions& options,
                      ImagePixels* Pout, ThumbnailError* Perror) {
  if (!Pout || (!Pdata && size != 0))
    return set_failure(Perror, THUMBNAIL_INVALID_ARGUMENT, "a null pointer");
  *Pout = ImagePixels{nullptr, 0, 0, 0, SAMPLES_U8};
  if (!valid_type(options.type))
    return set_failure(Perror, THUMBNAIL_INVALID_ARGUMENT, "unknown sample type %d", options.type);
  SourceRows source;
  int status =
      linscale_thumb::open_source_rows(Pdata, size, options.max_pixels, false, &source, Perror);
  if (status != THUMBNAIL_OK) return status;
  const SampleType type = linscale_thumb::resolved_sample_type(options.type, source.bits);
  // Three channels as SAMPLES_F32 take 12 bytes a pixel, so a 300x200 image has rows of 3600 bytes
  // and 720000 bytes in all.
  const int32_t out_pixel = source.channels * linscale_thumb::sample_type_bytes(type);
  const size_t out_row = static_cast<size_t>(source.width) * out_pixel;
  const size_t out_bytes = out_row * source.height;
  const size_t band_row = linscale_thumb::source_row_bytes(source);
  constexpr int32_t BAND_ROWS = 16;
  // The stored rows, converted to the asked type, then turned upright.
  uint8_t* Pstored = static_cast<uint8_t*>(std::malloc(out_bytes));
  uint8_t* Pband = static_cast<uint8_t*>(std::malloc(band_row * BAND_ROWS));
  // Either buffer may be null here; the loop is then skipped, and free() accepts null.
  if (!Pstored || !Pband) status = set_failure(Perror, THUMBNAIL_NO_MEMORY, "out of memory");
  // y moves by the rows actually delivered. The request stays at 16 even near the end, so the loop
  // relies on read_source_rows returning no more rows than remain, as Pstored has room for exactly
  // height rows.
  for (int32_t y = 0; status == THUMBNAIL_OK && y < source.height;) {
    int32_t got = 0;
    status = linscale_thumb::read_source_rows(&source, Pband, static_cast<ptrdiff_t>(band_row),
                                              BAND_ROWS, &got, Perror);
    // No rows and no error before the last row would otherwise repeat this loop for ever.
    if (status == THUMBNAIL_OK && got == 0)
      status = set_failure(Perror, THUMBNAIL_TRUNCATED, "truncated data");
    for (int32_t r = 0; status == THUMBNAIL_OK && r < got; ++r)
      linscale_thumb::convert_row_samples(Pband + r * band_row, source.bits, source.width,
                                          source.channels, type, Pstored + (y + r) * out_row);
    y += got;
  }
  std::free(Pband);
  const int32_t orientation = options.rotate ? source.Pinfo->orientation : 1;
  const bool swaps = linscale_cli::orientation_swaps_axes(orientation);
  // pixels takes over Pstored. A 4000x3000 image with orientation 6 is reported as 3000x4000; the
  // byte count is the same either way.
  ImagePixels pixels{Pstored, swaps ? source.height : source.width,
                     swaps ? source.width : source.height, source.channels, type};
  if (status == THUMBNAIL_OK && orientation != 1) {
    // Turning goes from one buffer to another, so for a moment two full images are in memory.
    uint8_t* Pupright = static_cast<uint8_t*>(std::malloc(out_bytes));
    if (Pupright) {
      linscale_cli::apply_orientation(Pstored, source.width, source.height, out_pixel, orientation,
                                      Pupright);
    } else {
      status = set_failure(Perror, THUMBNAIL_NO_MEMORY, "out of memory");
    }
    std::free(Pstored);
    // Replaces the pointer just freed, even with null after a failed allocation, so the cleanup
    // below cannot free Pstored twice.
    pixels.Ppixels = Pupright;
  }
  // Comes after the last use of source.Pinfo and the source's dimensions.
  linscale_thumb::close_source_rows(&source);
  if (status != THUMBNAIL_OK) {
    std::free(pixels.Ppixels);
    return status;
  }
  *Pout = pixels;
  return set_success(Perror);
}

int read_image(const char* path, const ReadOptions& options, ImagePixels* Pout,
               ThumbnailError* Perror) {
  // Emptied here as well, because an unreadable file returns before read_image_memory could do it.
  // A null Pout is let through and refused there.
  if (Pout) *Pout = ImagePixels{nullptr, 0, 0, 0, SAMPLES_U8};
  linscale_cli::InputBuffer input{};
  const int status = linscale_thumb::read_source_file(path, &input, Perror);
  if (status != THUMBNAIL_OK) return status;
  const int result = read_image_memory(input.Pdata, input.size, options, Pout, Perror);
  linscale_cli::free_input(&input);
  return result;
}

struct ImageReaderState {
  SourceRows source;
  SampleType type;  // resolved
  ImageFileInfo info;
  ThumbnailError error;
  // A failure is final: read_rows() returns 0 from then on without touching the source.
  int status;
  uint8_t* Pband;  // stored rows awaiting the type's conversion; null when none is needed
};

namespace {
constexpr int32_t READER_BAND_ROWS = 16;
}

// A constructor has no return value, so failures are kept in the state for status() and error().
// If the state itself cannot be allocated, m_state stays null, and every member function checks
// for that.
ImageReader::ImageReader(const uint8_t* Pdata, size_t size, SampleType type, uint64_t max_pixels)
    : m_state(new (std::nothrow) ImageReaderState{}) {
  if (!m_state) return;
  ImageReaderState& s = *m_state;
  if (!Pdata && size != 0) {
    s.status = set_failure(&s.error, THUMBNAIL_INVALID_ARGUMENT, "a null pointer");
    return;
  }
  if (!valid_type(type)) {
    s.status = set_failure(&s.error, THUMBNAIL_INVALID_ARGUMENT, "unknown sample type %d", type);
    return;
  }
  s.status = linscale_thumb::open_source_rows(Pdata, size, max_pixels, false, &s.source, &s.error);
  if (s.status != THUMBNAIL_OK) return;
  linscale_thumb::describe_source(s.source, &s.info);
  s.type = linscale_thumb::resolved_sample_type(type, s.source.bits);
  // A band is needed only when the asked type differs from the stored one: SAMPLES_U8 from an
  // 8-bit source allocates nothing, SAMPLES_F32 does.
  if (s.type != linscale_thumb::resolved_sample_type(SAMPLES_AS_STORED, s.source.bits)) {
    s.Pband = static_cast<uint8_t*>(
        std::malloc(linscale_thumb::source_row_bytes(s.source) * READER_BAND_ROWS));
    if (!s.Pband) s.status = set_failure(&s.error, THUMBNAIL_NO_MEMORY, "out of memory");
  }
}

// Defined here, where ImageReaderState is complete, as unique_ptr needs to delete it. It also runs
// when the constructor stopped early, so close_source_rows must accept a source that was never
// opened.
ImageReader::~ImageReader() {
  if (!m_state) return;
  linscale_thumb::close_source_rows(&m_state->source);
  std::free(m_state->Pband);
}

int ImageReader::status() const { return m_state ? m_state->status : THUMBNAIL_NO_MEMORY; }

const ThumbnailError& ImageReader::error() const {
  // Static, because the function returns a reference that must outlive the call.
  static const ThumbnailError NO_MEMORY{THUMBNAIL_NO_MEMORY, 0, "out of memory"};
  return m_state ? m_state->error : NO_MEMORY;
}

const ImageFileInfo& ImageReader::info() const {
  static const ImageFileInfo NONE{};
  return m_state ? m_state->info : NONE;
}

int32_t ImageReader::read_rows(void* Prows, ptrdiff_t stride, int32_t count) {
  if (!m_state || m_state->status != THUMBNAIL_OK || count <= 0 || !Prows) return 0;
  ImageReaderState& s = *m_state;
  uint8_t* Pout = static_cast<uint8_t*>(Prows);
  int32_t got = 0;
  // With no conversion to do, rows go straight into the caller's buffer at the caller's stride.
  if (!s.Pband) {
    s.status = linscale_thumb::read_source_rows(&s.source, Pout, stride, count, &got, &s.error);
    return s.status == THUMBNAIL_OK ? got : 0;
  }
  const size_t band_row = linscale_thumb::source_row_bytes(s.source);
  int32_t total = 0;
  while (total < count) {
    // Never asks for more than the caller still wants, since surplus rows would be consumed from
    // the source and lost. A count of 40 is read as 16, 16 and 8.
    const int32_t want = count - total < READER_BAND_ROWS ? count - total : READER_BAND_ROWS;
    s.status = linscale_thumb::read_source_rows(
        &s.source, s.Pband, static_cast<ptrdiff_t>(band_row), want, &got, &s.error);
    // Returns 0 even if earlier bands of this call already reached Prows, so the caller must not
    // use them.
    if (s.status != THUMBNAIL_OK) return 0;
    for (int32_t r = 0; r < got; ++r)
      linscale_thumb::convert_row_samples(s.Pband + r * band_row, s.source.bits, s.source.width,
                                          s.source.channels, s.type, Pout + (total + r) * stride);
    total += got;
    // A short band is taken as the end of the image.
    if (got < want) break;
  }
  return total;
}

}  // namespace linscale
