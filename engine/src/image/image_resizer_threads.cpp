// The one-call forms: the destination rows split into bands of consecutive
// rows, each band with its own engines on the image's one plan, reading only
// the source rows it needs. The calling thread makes every band's engines,
// then does the first band's rows while other threads do the rest.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <thread>

#include "image/image_resizer_band.h"
#include "image/image_resizer_setup.h"
#include "linscale/assert.h"
#include "linscale/image_resizer.h"
#include "plan/scale_plan.h"

namespace linscale {

namespace {

template <class T>
struct BandJob {
  ImageBand band;
  const uint8_t* Psrc;  // the source window's first row; strides in bytes
  ptrdiff_t src_stride;
  uint8_t* Pdst;
  ptrdiff_t dst_stride;
  int32_t dst_first;
  int32_t dst_end;
  int status;
};

template <class T>
void set_up_job(BandJob<T>* Pjob, const T* Psrc, ptrdiff_t src_stride, T* Pdst,
                ptrdiff_t dst_stride, int32_t dst_first, int32_t dst_end) {
  Pjob->Psrc = reinterpret_cast<const uint8_t*>(Psrc);
  Pjob->src_stride = src_stride;
  Pjob->Pdst = reinterpret_cast<uint8_t*>(Pdst);
  Pjob->dst_stride = dst_stride;
  Pjob->dst_first = dst_first;
  Pjob->dst_end = dst_end;
  Pjob->status = STATUS_OK;
}

// Pushes the band's source rows and stores its destination rows as they come.
template <class T>
void run_band_rows(BandJob<T>* Pjob) {
  ImageBand* Pband = &Pjob->band;
  int status = STATUS_OK;
  int32_t dst_y = Pjob->dst_first;
  const int32_t end = band_end_src_row(*Pband);
  for (int32_t y = band_first_src_row(*Pband); status == STATUS_OK && y < end; ++y) {
    status = band_push_row(Pband, reinterpret_cast<const T*>(Pjob->Psrc + y * Pjob->src_stride));
    while (status == STATUS_OK && dst_y < Pjob->dst_end &&
           band_pull_row(Pband, reinterpret_cast<T*>(Pjob->Pdst + dst_y * Pjob->dst_stride))) {
      ++dst_y;
    }
  }
  // The engines deliver every row of the band by its last source row.
  LINSCALE_ASSERT(status != STATUS_OK || dst_y == Pjob->dst_end);
  Pjob->status = status;
}

template <class T>
int resize_bands(const ScalePlan* Pplan, const RowFormat* Pformat, const T* Psrc,
                 ptrdiff_t src_stride, T* Pdst, ptrdiff_t dst_stride, int32_t dst_height,
                 int32_t threads) {
  const int32_t most = dst_height < MAX_RESIZE_THREADS ? dst_height : MAX_RESIZE_THREADS;
  const int32_t count = threads < most ? threads : most;
  if (count == 1) {
    // One band on this thread: no job array, whose place on the heap was
    // seen to make the allocator give its memory back after every call.
    BandJob<T> job{};
    set_up_job(&job, Psrc, src_stride, Pdst, dst_stride, 0, dst_height);
    job.status = create_band(&job.band, Pplan, Pformat, 0, dst_height);
    if (job.status == STATUS_OK) run_band_rows(&job);
    return job.status;
  }
  // Declared first, the jobs outlive the threads that run them.
  std::unique_ptr<BandJob<T>[]> jobs(new (std::nothrow) BandJob<T>[count]());
  std::unique_ptr<std::thread[]> threads_of(new (std::nothrow) std::thread[count - 1]);
  int status = jobs && threads_of ? STATUS_OK : STATUS_NO_MEMORY;
  // Every band's engines are made here, on the calling thread: its allocator
  // is warm from the plan, while a new thread's would first fault its pages
  // in (~1.5 ms a band for three channels here, against ~0.1 ms).
  for (int32_t b = 0; b < count && status == STATUS_OK; ++b) {
    // Band b: rows b*h/count up to (b+1)*h/count, sizes differing by at most one.
    const int64_t h = dst_height;
    BandJob<T>& job = jobs[b];
    set_up_job(&job, Psrc, src_stride, Pdst, dst_stride, static_cast<int32_t>(h * b / count),
               static_cast<int32_t>(h * (b + 1) / count));
    status = create_band(&job.band, Pplan, Pformat, job.dst_first, job.dst_end);
  }
  if (status == STATUS_OK) {
    for (int32_t b = 1; b < count; ++b) {
      // A thread that cannot start leaves its band to the calling thread.
      try {
        threads_of[b - 1] = std::thread(run_band_rows<T>, &jobs[b]);
      } catch (...) {
      }
    }
    run_band_rows(&jobs[0]);
    for (int32_t b = 1; b < count; ++b) {
      bool ran = false;
      if (threads_of[b - 1].joinable()) {
        try {
          threads_of[b - 1].join();
          ran = true;
        } catch (...) {
        }
      }
      if (!ran) run_band_rows(&jobs[b]);
    }
    for (int32_t b = 0; b < count && status == STATUS_OK; ++b) status = jobs[b].status;
  }
  return status;
}

template <class T>
int resize_whole(const T* Psrc, int32_t src_width, int32_t src_height, ptrdiff_t src_stride,
                 T* Pdst, int32_t dst_width, int32_t dst_height, ptrdiff_t dst_stride,
                 int32_t channels, const char* filter_name, const ResizeOptions& options) {
  const SampleKind kind = sample_kind_of<T>();
  int status = check_image_arguments(src_width, src_height, channels, dst_width, dst_height,
                                     filter_name, options, kind);
  if (status != STATUS_OK) return status;
  if (!Psrc || !Pdst) return STATUS_INVALID_ARGUMENT;
  const ptrdiff_t sample = static_cast<ptrdiff_t>(sizeof(T));
  const ptrdiff_t src_row = sample * src_width * channels;
  const ptrdiff_t dst_row =
      sample * dst_width * dst_pixel_bytes(channels, pixel_order(channels, options));
  if (!stride_valid(src_stride, src_height, src_row, sample) ||
      !stride_valid(dst_stride, dst_height, dst_row, sample)) {
    return STATUS_INVALID_ARGUMENT;
  }
  const CropWindow window = crop_window(src_width, src_height, options);
  RowFormat format;
  status = row_format(window, channels, dst_width, options, kind, &format);
  if (status != STATUS_OK) return status;
  // The bands read rows from the window's first; the format skips its columns.
  Psrc = reinterpret_cast<const T*>(reinterpret_cast<const uint8_t*>(Psrc) +
                                    static_cast<ptrdiff_t>(window.y) * src_stride);
  if (options.dst_bottom_up) {
    // Bottom row first: row 0 is the last in memory and each next row precedes it.
    Pdst = reinterpret_cast<T*>(reinterpret_cast<uint8_t*>(Pdst) +
                                static_cast<ptrdiff_t>(dst_height - 1) * dst_stride);
    dst_stride = -dst_stride;
  }
  OwnedScalePlan plan;
  const bool several_bands = options.threads > 1 && dst_height > 1;
  status = build_image_plan(format, window.height, dst_height, filter_name, several_bands, &plan);
  if (status != STATUS_OK) return status;
  return resize_bands(plan.get(), &format, Psrc, src_stride, Pdst, dst_stride, dst_height,
                      options.threads);
}

}  // namespace

int resize_image(const uint8_t* Psrc, int32_t src_width, int32_t src_height, ptrdiff_t src_stride,
                 uint8_t* Pdst, int32_t dst_width, int32_t dst_height, ptrdiff_t dst_stride,
                 int32_t channels, const char* filter_name, const ResizeOptions& options) {
  return resize_whole(Psrc, src_width, src_height, src_stride, Pdst, dst_width, dst_height,
                      dst_stride, channels, filter_name, options);
}

int resize_image(const uint16_t* Psrc, int32_t src_width, int32_t src_height, ptrdiff_t src_stride,
                 uint16_t* Pdst, int32_t dst_width, int32_t dst_height, ptrdiff_t dst_stride,
                 int32_t channels, const char* filter_name, const ResizeOptions& options) {
  return resize_whole(Psrc, src_width, src_height, src_stride, Pdst, dst_width, dst_height,
                      dst_stride, channels, filter_name, options);
}

int resize_image(const float* Psrc, int32_t src_width, int32_t src_height, ptrdiff_t src_stride,
                 float* Pdst, int32_t dst_width, int32_t dst_height, ptrdiff_t dst_stride,
                 int32_t channels, const char* filter_name, const ResizeOptions& options) {
  return resize_whole(Psrc, src_width, src_height, src_stride, Pdst, dst_width, dst_height,
                      dst_stride, channels, filter_name, options);
}

}  // namespace linscale
