// The names the thumbnail library reads: output formats from file
// extensions, and thumbnail sizes from text.
#include <strings.h>

#include <cstring>

#include "files/limits.h"
#include "files/thumbnail_size.h"
#include "linscale/thumbnail.h"

namespace linscale {

const char* thumbnail_format_for_path(const char* path) {
  if (!path) return nullptr;
  const char* Pdot = std::strrchr(path, '.');
  // A dot in a folder's name is no extension.
  if (!Pdot || std::strchr(Pdot, '/')) return nullptr;
  static const struct {
    const char* Pextension;
    const char* Pformat;
  } EXTENSIONS[] = {
      {".jpg", "jpeg"}, {".jpeg", "jpeg"}, {".png", "png"}, {".webp", "webp"}, {".tga", "tga"},
  };
  for (const auto& entry : EXTENSIONS)
    if (strcasecmp(Pdot, entry.Pextension) == 0) return entry.Pformat;
  return nullptr;
}

bool parse_thumbnail_size(const char* Ptext, ThumbnailOptions* Poptions) {
  linscale_cli::ThumbnailSize size{};
  if (!Poptions || !linscale_cli::parse_thumbnail_size(Ptext, linscale_cli::MAX_DIMENSION, &size))
    return false;
  static const ThumbnailFit FITS[] = {FIT_INSIDE, FIT_WIDTH, FIT_HEIGHT, FIT_EXACT};
  Poptions->fit = FITS[size.mode];
  // The free side keeps the value it had: it is ignored by that fit.
  if (size.width != 0) Poptions->width = size.width;
  if (size.height != 0) Poptions->height = size.height;
  return true;
}

}  // namespace linscale
