// What a file says about its pixels besides the pixels: the colour profile
// and the EXIF and XMP packets, as raw bytes. Decoders fill it, encoders
// embed what they are given.
#pragma once

#include <cstddef>
#include <cstdint>

namespace linscale_cli {

// Bytes owned by whoever holds the struct (malloc'd, freed with std::free);
// Pdata null and size 0 when absent.
struct MetadataBytes {
  uint8_t* Pdata;
  size_t size;
};

struct ImageMetadata {
  MetadataBytes icc;   // an ICC profile, whole
  MetadataBytes exif;  // the TIFF structure, starting "II*\0" or "MM\0*" (no "Exif\0\0")
  MetadataBytes xmp;   // the XMP packet, UTF-8
};

// Frees the three blocks and sets them empty.
void free_image_metadata(ImageMetadata* Pmeta);

// A malloc'd copy of size bytes into *Pbytes (empty when size is 0); false
// when memory runs out, leaving *Pbytes empty.
bool copy_metadata_bytes(const uint8_t* Pdata, size_t size, MetadataBytes* Pbytes);

}  // namespace linscale_cli
