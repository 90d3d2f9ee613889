// The image-level API: argument checks, the streaming resizers (one band for
// the whole image) and the one-call forms (image_resizer_threads.cpp).
#include "linscale/image_resizer.h"

#include <cstdlib>
#include <new>

#include "image/image_resizer_band.h"
#include "image/image_resizer_checks.h"
#include "plan/scale_plan.h"

namespace linscale {

struct ImageResizer::State {
  ImageFormat format;
  ScalePlan* Pplan;
  ImageBand band;
  int32_t src_height;
  int32_t src_rows_in;  // rows pushed so far: one too many is refused, not an engine failure
  void* Pdst_row;       // the row pull_dst_row hands out
  int status;
};

namespace {

template <class T>
ImageResizer::State* create_state(int32_t src_width, int32_t src_height, int32_t channels,
                                  int32_t dst_width, int32_t dst_height, const char* filter_name,
                                  const ResizeOptions& options) {
  ImageResizer::State* Pstate = new (std::nothrow) ImageResizer::State{};
  if (!Pstate) return nullptr;
  Pstate->src_height = src_height;
  Pstate->status = check_image_arguments(src_width, src_height, channels, dst_width, dst_height,
                                         filter_name, options, sizeof(T) == 1);
  if (Pstate->status != STATUS_OK) return Pstate;
  Pstate->format = image_format(src_width, channels, dst_width, options, sizeof(T) == 1);
  Pstate->status = build_image_plan(src_width, src_height, dst_width, dst_height, filter_name,
                                    Pstate->format.clamp, false, &Pstate->Pplan);
  if (Pstate->status != STATUS_OK) return Pstate;
  Pstate->status = create_band(&Pstate->band, Pstate->Pplan, &Pstate->format, 0, dst_height);
  if (Pstate->status != STATUS_OK) return Pstate;
  const int32_t pixel_values = dst_pixel_bytes(channels, Pstate->format.order);
  Pstate->Pdst_row =
      std::malloc(sizeof(T) * static_cast<size_t>(dst_width) * static_cast<size_t>(pixel_values));
  if (!Pstate->Pdst_row) Pstate->status = STATUS_NO_MEMORY;
  return Pstate;
}

void destroy_state(ImageResizer::State* Pstate) {
  if (!Pstate) return;
  destroy_band(&Pstate->band);  // engines before the plan they read
  free_scale_plan(Pstate->Pplan);
  std::free(Pstate->Pdst_row);
  delete Pstate;
}

template <class T>
bool push_row(ImageResizer::State* Pstate, const T* Psrc) {
  if (!Pstate || Pstate->status != STATUS_OK || !Psrc) return false;
  if (Pstate->src_rows_in == Pstate->src_height) return false;
  ++Pstate->src_rows_in;
  Pstate->status = band_push_row(&Pstate->band, Psrc);
  return Pstate->status == STATUS_OK;
}

template <class T>
bool pull_row_into(ImageResizer::State* Pstate, T* Pdst) {
  if (!Pstate || Pstate->status != STATUS_OK || !Pdst) return false;
  return band_pull_row(&Pstate->band, Pdst);
}

template <class T>
const T* pull_row(ImageResizer::State* Pstate) {
  if (!Pstate) return nullptr;
  T* Prow = static_cast<T*>(Pstate->Pdst_row);
  return pull_row_into(Pstate, Prow) ? Prow : nullptr;
}

int state_status(const ImageResizer::State* Pstate) {
  return Pstate ? Pstate->status : STATUS_NO_MEMORY;
}

}  // namespace

ImageResizer::ImageResizer(int32_t src_width, int32_t src_height, int32_t channels,
                           int32_t dst_width, int32_t dst_height, const char* filter_name,
                           const ResizeOptions& options)
    : m_state(create_state<uint8_t>(src_width, src_height, channels, dst_width, dst_height,
                                    filter_name, options)) {}

ImageResizer::~ImageResizer() { destroy_state(m_state); }

bool ImageResizer::push_src_row(const uint8_t* Psrc) { return push_row(m_state, Psrc); }

const uint8_t* ImageResizer::pull_dst_row() { return pull_row<uint8_t>(m_state); }

bool ImageResizer::pull_dst_row_into(uint8_t* Pdst) { return pull_row_into(m_state, Pdst); }

int32_t ImageResizer::dst_pixel_bytes() const {
  if (!m_state || m_state->status != STATUS_OK) return 0;
  return linscale::dst_pixel_bytes(m_state->format.channels, m_state->format.order);
}

int ImageResizer::status() const { return state_status(m_state); }

FloatImageResizer::FloatImageResizer(int32_t src_width, int32_t src_height, int32_t channels,
                                     int32_t dst_width, int32_t dst_height, const char* filter_name,
                                     const ResizeOptions& options)
    : m_state(create_state<float>(src_width, src_height, channels, dst_width, dst_height,
                                  filter_name, options)) {}

FloatImageResizer::~FloatImageResizer() { destroy_state(m_state); }

bool FloatImageResizer::push_src_row(const float* Psrc) { return push_row(m_state, Psrc); }

const float* FloatImageResizer::pull_dst_row() { return pull_row<float>(m_state); }

int FloatImageResizer::status() const { return state_status(m_state); }

}  // namespace linscale
