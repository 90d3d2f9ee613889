/*
 * Builds one scaler per channel and tears them down again. Channel 0 computes the contributor
 * tables and later channels receive pointers to them, so it must succeed before any other is
 * created. n must not exceed MAX_CHANNELS, the size of the array.
 */
#include "channel_engines.h"

#include <new>

namespace linscale_cli {

int create_channel_engines(ChannelEngines* Pengines, int32_t n, int32_t src_width,
                           int32_t src_height, int32_t dst_width, int32_t dst_height,
                           const char* filter_name) {
  Pengines->count = 0;
  for (int32_t k = 0; k < n; ++k) {
    const linscale::Scaler* Powner = (k == 0) ? nullptr : Pengines->Pscalers[0];
    linscale::Scaler* Pscaler = new (std::nothrow)
        linscale::Scaler(src_width, src_height, dst_width, dst_height, linscale::EDGE_CLAMP, 0.0f,
                         1.0f, filter_name, Powner ? Powner->contrib_x() : nullptr,
                         Powner ? Powner->contrib_y() : nullptr, 1.0f, 1.0f, 0.0f, 0.0f);
    if (!Pscaler) return linscale::STATUS_NO_MEMORY;
    // Counted before its status is checked, so destroy_channel_engines also deletes an engine that
    // failed to initialise.
    Pengines->Pscalers[Pengines->count++] = Pscaler;
    if (Pscaler->status() != linscale::STATUS_OK) return Pscaler->status();
  }
  return linscale::STATUS_OK;
}

void destroy_channel_engines(ChannelEngines* Pengines) {
  for (int32_t k = 0; k < Pengines->count; ++k) {
    delete Pengines->Pscalers[k];
    Pengines->Pscalers[k] = nullptr;
  }
  Pengines->count = 0;
}

}  // namespace linscale_cli
