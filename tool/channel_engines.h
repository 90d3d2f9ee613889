// One resampling engine per channel, all working from channel 0's tables.
#pragma once

#include <cstdint>

#include "color_tables.h"
#include "linscale/scaler.h"
#include "tool_limits.h"

namespace linscale_cli {

struct ChannelEngines {
  linscale::Scaler* Pscalers[MAX_CHANNELS];  // entries 0..count-1 exist
  int32_t count;
};

// Creates n engines in channel order for a src -> dst resize with EDGE_CLAMP,
// output clamped to 0..1. Channel 0 builds the contributor tables; the others
// borrow them. Stops at the first engine whose status is not STATUS_OK and
// returns that status (STATUS_NO_MEMORY when an engine object cannot be
// allocated). Whatever was created is in *Pengines either way.
int create_channel_engines(ChannelEngines* Pengines, int32_t n, int32_t src_width,
                           int32_t src_height, int32_t dst_width, int32_t dst_height,
                           const char* filter_name);

// Destroys the engines channel 0 first: the owner of the shared tables goes
// first, which is safe because borrowers never touch them on destruction.
void destroy_channel_engines(ChannelEngines* Pengines);

}  // namespace linscale_cli
