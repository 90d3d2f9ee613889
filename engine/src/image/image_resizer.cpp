// The image-level API: argument checks, the streaming resizers (one band for
// the whole image) and the one-call forms (image_resizer_threads.cpp).
#include "linscale/image_resizer.h"

#include <cstdlib>
#include <new>

#include "base/heap_block.h"
#include "image/image_resizer_band.h"
#include "image/image_resizer_setup.h"
#include "plan/scale_plan.h"

namespace linscale {

// The band reads the format and the plan: declared after them, it goes before them.
struct ImageResizerState {
  RowFormat format;
  OwnedScalePlan plan;
  // create_band receives the address of format, so the state has to stay where it was allocated.
  ImageBand band;
  int32_t src_height;
  int32_t src_rows_in;  // rows pushed so far: one too many is refused, not an engine failure
  CropWindow window;    // rows outside it are taken and skipped
  HeapArray<unsigned char> dst_row;  // the row pull_dst_row hands out
  // The first failure stays here and makes every later push and pull return false.
  int status;
};

namespace {

// Returns nullptr only when the state itself cannot be allocated; any other failure comes back as
// a state whose status names it. Each step uses what the earlier ones stored, so the order matters
// and the first failure ends the sequence.
template <class T>
ImageResizerState* create_state(int32_t src_width, int32_t src_height, int32_t channels,
                                int32_t dst_width, int32_t dst_height, const char* filter_name,
                                const ResizeOptions& options) {
  ImageResizerState* Pstate = new (std::nothrow) ImageResizerState{};
  if (!Pstate) return nullptr;
  Pstate->src_height = src_height;
  Pstate->status = check_image_arguments(src_width, src_height, channels, dst_width, dst_height,
                                         filter_name, options, sample_kind_of<T>());
  if (Pstate->status != STATUS_OK) return Pstate;
  // The arguments are checked against the whole source, but from here on the format and the plan
  // are built for the window alone.
  Pstate->window = crop_window(src_width, src_height, options);
  Pstate->status = row_format(Pstate->window, channels, dst_width, options, sample_kind_of<T>(),
                              &Pstate->format);
  if (Pstate->status != STATUS_OK) return Pstate;
  Pstate->status = build_image_plan(Pstate->format, Pstate->window.height, dst_height, filter_name,
                                    false, &Pstate->plan);
  if (Pstate->status != STATUS_OK) return Pstate;
  Pstate->status = create_band(&Pstate->band, Pstate->plan, &Pstate->format, 0, dst_height);
  if (Pstate->status != STATUS_OK) return Pstate;
  // Counts samples here, not bytes, because sizeof(T) scales it below. For uint16_t, 100 pixels of
  // 4 samples need 2 * 100 * 4 = 800 bytes; the product is formed in size_t so that a wide row
  // does not overflow int32_t.
  const int32_t pixel_values = dst_pixel_bytes(channels, Pstate->format.order);
  Pstate->dst_row = heap_array<unsigned char>(sizeof(T) * static_cast<size_t>(dst_width) *
                                              static_cast<size_t>(pixel_values));
  if (!Pstate->dst_row) Pstate->status = STATUS_NO_MEMORY;
  return Pstate;
}

// Takes the next source row, top to bottom. A null row or a row beyond src_height is refused
// without touching status, so the resizer stays usable.
template <class T>
bool push_row(ImageResizerState* Pstate, const T* Psrc) {
  if (!Pstate || Pstate->status != STATUS_OK || !Psrc) return false;
  if (Pstate->src_rows_in == Pstate->src_height) return false;
  // Counted before the crop test, so y is the row's place in the whole source and skipped rows
  // count as well.
  const int32_t y = Pstate->src_rows_in++;
  const CropWindow& w = Pstate->window;
  // With w.y = 10 and w.height = 5, rows 10 to 14 reach the band, while rows 0 to 9 and 15 onwards
  // are accepted and dropped.
  if (y < w.y || y >= w.y + w.height) return true;
  Pstate->status = band_push_row(&Pstate->band, Psrc);
  return Pstate->status == STATUS_OK;
}

// A false from the band leaves status unchanged, so the caller can read status to tell it from an
// earlier failure.
template <class T>
bool pull_row_into(ImageResizerState* Pstate, T* Pdst) {
  if (!Pstate || Pstate->status != STATUS_OK || !Pdst) return false;
  return band_pull_row(&Pstate->band, Pdst);
}

// Each call fills the same dst_row, so the returned pointer is good only until the next pull or
// the end of the resizer, and the caller must not free it.
template <class T>
const T* pull_row(ImageResizerState* Pstate) {
  if (!Pstate) return nullptr;
  T* Prow = reinterpret_cast<T*>(Pstate->dst_row.get());
  return pull_row_into(Pstate, Prow) ? Prow : nullptr;
}

// A missing state can only mean that its allocation failed.
int state_status(const ImageResizerState* Pstate) {
  return Pstate ? Pstate->status : STATUS_NO_MEMORY;
}

}  // namespace

// A failed setup is not reported here: the caller has to look at status(). The template argument
// fixes the sample type for the checks, the format and the size of dst_row.
ImageResizer::ImageResizer(int32_t src_width, int32_t src_height, int32_t channels,
                           int32_t dst_width, int32_t dst_height, const char* filter_name,
                           const ResizeOptions& options)
    : m_state(create_state<uint8_t>(src_width, src_height, channels, dst_width, dst_height,
                                    filter_name, options)) {}

// Defined in this file because deleting the state needs the complete ImageResizerState.
ImageResizer::~ImageResizer() = default;

bool ImageResizer::push_src_row(const uint8_t* Psrc) { return push_row(m_state.get(), Psrc); }

const uint8_t* ImageResizer::pull_dst_row() { return pull_row<uint8_t>(m_state.get()); }

// Pdst needs room for a full destination row, dst_width * dst_pixel_bytes() bytes.
bool ImageResizer::pull_dst_row_into(uint8_t* Pdst) { return pull_row_into(m_state.get(), Pdst); }

int32_t ImageResizer::dst_pixel_bytes() const {
  if (!m_state || m_state->status != STATUS_OK) return 0;
  // The qualifier is needed: the bare name would find this member function, which takes no
  // arguments.
  return linscale::dst_pixel_bytes(m_state->format.channels, m_state->format.order);
}

int ImageResizer::status() const { return state_status(m_state.get()); }

FloatImageResizer::FloatImageResizer(int32_t src_width, int32_t src_height, int32_t channels,
                                     int32_t dst_width, int32_t dst_height, const char* filter_name,
                                     const ResizeOptions& options)
    : m_state(create_state<float>(src_width, src_height, channels, dst_width, dst_height,
                                  filter_name, options)) {}

FloatImageResizer::~FloatImageResizer() = default;

bool FloatImageResizer::push_src_row(const float* Psrc) { return push_row(m_state.get(), Psrc); }

const float* FloatImageResizer::pull_dst_row() { return pull_row<float>(m_state.get()); }

int FloatImageResizer::status() const { return state_status(m_state.get()); }

ImageResizer16::ImageResizer16(int32_t src_width, int32_t src_height, int32_t channels,
                               int32_t dst_width, int32_t dst_height, const char* filter_name,
                               const ResizeOptions& options)
    : m_state(create_state<uint16_t>(src_width, src_height, channels, dst_width, dst_height,
                                     filter_name, options)) {}

ImageResizer16::~ImageResizer16() = default;

bool ImageResizer16::push_src_row(const uint16_t* Psrc) { return push_row(m_state.get(), Psrc); }

const uint16_t* ImageResizer16::pull_dst_row() { return pull_row<uint16_t>(m_state.get()); }

// Pdst is in uint16_t units, so a row takes half as many elements as dst_pixel_bytes() suggests.
bool ImageResizer16::pull_dst_row_into(uint16_t* Pdst) {
  return pull_row_into(m_state.get(), Pdst);
}

int32_t ImageResizer16::dst_pixel_bytes() const {
  if (!m_state || m_state->status != STATUS_OK) return 0;
  // The shared function counts samples per pixel and each takes two bytes, so 4 samples give 8.
  return 2 * linscale::dst_pixel_bytes(m_state->format.channels, m_state->format.order);
}

int ImageResizer16::status() const { return state_status(m_state.get()); }

}  // namespace linscale
