#include "codecs/metadata/orientation.h"

#include <libexif/exif-data.h>
#include <libexif/exif-utils.h>

#include <climits>
#include <cstdlib>
#include <cstring>

namespace linscale_cli {

namespace {

// libexif reads an APP1 payload, which starts with this header; our blocks
// are the TIFF structure after it.
constexpr uint8_t EXIF_HEADER[] = {'E', 'x', 'i', 'f', 0, 0};
constexpr size_t EXIF_HEADER_BYTES = sizeof(EXIF_HEADER);
// libexif's option (on by default) that "fixes" a block as it loads it,
// adding the tags the EXIF standard calls mandatory; its value in exif-data.h.
constexpr ExifDataOption EXIF_OPTION_FIX_ON_LOAD = static_cast<ExifDataOption>(1 << 1);

bool starts_as_tiff(const MetadataBytes& exif) {
  if (exif.size < 8) return false;
  const uint8_t* Pd = exif.Pdata;
  return (Pd[0] == 'I' && Pd[1] == 'I' && Pd[2] == 42 && Pd[3] == 0) ||
         (Pd[0] == 'M' && Pd[1] == 'M' && Pd[2] == 0 && Pd[3] == 42);
}

// The block parsed by libexif, or null when it is empty, not TIFF, too large
// for libexif's 32-bit sizes, or memory runs out.
ExifData* load_exif(const MetadataBytes& exif) {
  if (!starts_as_tiff(exif) || exif.size > UINT_MAX - EXIF_HEADER_BYTES) return nullptr;
  uint8_t* Pwith_header = static_cast<uint8_t*>(std::malloc(exif.size + EXIF_HEADER_BYTES));
  if (!Pwith_header) return nullptr;
  std::memcpy(Pwith_header, EXIF_HEADER, EXIF_HEADER_BYTES);
  std::memcpy(Pwith_header + EXIF_HEADER_BYTES, exif.Pdata, exif.size);
  ExifData* Pdata = exif_data_new();
  if (Pdata) {
    // Keep every tag as it was, unknown ones and maker notes included:
    // by default libexif drops unknown tags and adds "mandatory" ones.
    exif_data_unset_option(Pdata, EXIF_DATA_OPTION_IGNORE_UNKNOWN_TAGS);
    exif_data_unset_option(Pdata, EXIF_OPTION_FIX_ON_LOAD);
    exif_data_set_option(Pdata, EXIF_DATA_OPTION_DONT_CHANGE_MAKER_NOTE);
    exif_data_load_data(Pdata, Pwith_header,
                        static_cast<unsigned int>(exif.size + EXIF_HEADER_BYTES));
  }
  std::free(Pwith_header);
  return Pdata;
}

// IFD 0's orientation entry when it holds a usable number (SHORT as the
// standard says, LONG as some writers store it); null otherwise.
ExifEntry* orientation_entry(ExifData* Pdata) {
  ExifEntry* Pentry = exif_content_get_entry(Pdata->ifd[EXIF_IFD_0], EXIF_TAG_ORIENTATION);
  if (!Pentry || !Pentry->data || Pentry->components < 1) return nullptr;
  if (Pentry->format == EXIF_FORMAT_SHORT && Pentry->size >= 2) return Pentry;
  if (Pentry->format == EXIF_FORMAT_LONG && Pentry->size >= 4) return Pentry;
  return nullptr;
}

uint32_t entry_value(ExifEntry* Pentry, ExifByteOrder order) {
  if (Pentry->format == EXIF_FORMAT_SHORT) return exif_get_short(Pentry->data, order);
  return exif_get_long(Pentry->data, order);
}

// Where source pixel (x, y) lands in the destination, in pixels:
// origin + x * step_x + y * step_y.
struct OrientationWalk {
  int64_t origin;
  int64_t step_x;
  int64_t step_y;
};

OrientationWalk orientation_walk(int32_t orientation, int64_t width, int64_t height) {
  switch (orientation) {
    case 2:  // mirrored left-right
      return {width - 1, -1, width};
    case 3:  // turned 180 degrees
      return {width * height - 1, -1, -width};
    case 4:  // mirrored top-bottom
      return {(height - 1) * width, 1, -width};
    case 5:  // transposed: stored rows become columns, left to right
      return {0, height, 1};
    case 6:  // turned 90 degrees clockwise: the first row becomes the right column
      return {height - 1, height, -1};
    case 7:  // transverse: the first row becomes the right column, bottom up
      return {width * height - 1, -height, -1};
    case 8:  // turned 90 degrees anticlockwise: the first row becomes the left column
      return {(width - 1) * height, -height, 1};
    default:
      return {0, 1, width};
  }
}

// A constant pixel size lets memcpy become one move. Offsets, not pointers,
// walk the destination: a pointer stepped past either end is undefined.
template <int32_t PIXEL_BYTES>
void scatter_pixels(const uint8_t* Psrc, int32_t width, int32_t height, int32_t pixel_bytes,
                    const OrientationWalk& walk, uint8_t* Pdst) {
  const ptrdiff_t bytes = PIXEL_BYTES > 0 ? PIXEL_BYTES : pixel_bytes;
  const ptrdiff_t step_x = static_cast<ptrdiff_t>(walk.step_x) * bytes;
  const uint8_t* Pfrom = Psrc;
  for (int32_t y = 0; y < height; ++y) {
    ptrdiff_t to = static_cast<ptrdiff_t>(walk.origin + y * walk.step_y) * bytes;
    for (int32_t x = 0; x < width; ++x, Pfrom += bytes, to += step_x) {
      std::memcpy(Pdst + to, Pfrom, static_cast<size_t>(bytes));
    }
  }
}

}  // namespace

int32_t exif_orientation(const MetadataBytes& exif) {
  ExifData* Pdata = load_exif(exif);
  if (!Pdata) return 1;
  int32_t orientation = 1;
  if (ExifEntry* Pentry = orientation_entry(Pdata)) {
    const uint32_t value = entry_value(Pentry, exif_data_get_byte_order(Pdata));
    if (value >= 1 && value <= 8) orientation = static_cast<int32_t>(value);
  }
  exif_data_unref(Pdata);
  return orientation;
}

bool exif_with_orientation_applied(const MetadataBytes& exif, MetadataBytes* Pout) {
  *Pout = MetadataBytes{nullptr, 0};
  if (exif.size == 0) return true;
  ExifData* Pdata = load_exif(exif);
  if (!Pdata) return false;
  // A block in which libexif found nothing at all is too damaged to carry.
  bool usable = false;
  for (ExifContent* Pifd : Pdata->ifd) usable = usable || Pifd->count > 0;
  ExifEntry* Pentry = orientation_entry(Pdata);
  if (!usable || !Pentry) {
    exif_data_unref(Pdata);
    // No tag to change: the block goes on byte for byte.
    return usable && copy_metadata_bytes(exif.Pdata, exif.size, Pout);
  }
  const ExifByteOrder order = exif_data_get_byte_order(Pdata);
  if (Pentry->format == EXIF_FORMAT_SHORT) {
    exif_set_short(Pentry->data, order, 1);
  } else {
    exif_set_long(Pentry->data, order, 1);
  }
  unsigned char* Psaved = nullptr;
  unsigned int saved_size = 0;
  exif_data_save_data(Pdata, &Psaved, &saved_size);
  exif_data_unref(Pdata);
  // libexif's default allocator is malloc's, so free() matches it.
  const bool saved =
      Psaved && saved_size > EXIF_HEADER_BYTES &&
      std::memcmp(Psaved, EXIF_HEADER, EXIF_HEADER_BYTES) == 0 &&
      copy_metadata_bytes(Psaved + EXIF_HEADER_BYTES, saved_size - EXIF_HEADER_BYTES, Pout);
  std::free(Psaved);
  return saved;
}

void apply_orientation(const uint8_t* Psrc, int32_t width, int32_t height, int32_t pixel_bytes,
                       int32_t orientation, uint8_t* Pdst) {
  const OrientationWalk walk = orientation_walk(orientation, width, height);
  switch (pixel_bytes) {
    case 1:
      return scatter_pixels<1>(Psrc, width, height, pixel_bytes, walk, Pdst);
    case 2:
      return scatter_pixels<2>(Psrc, width, height, pixel_bytes, walk, Pdst);
    case 3:
      return scatter_pixels<3>(Psrc, width, height, pixel_bytes, walk, Pdst);
    case 4:
      return scatter_pixels<4>(Psrc, width, height, pixel_bytes, walk, Pdst);
    case 6:
      return scatter_pixels<6>(Psrc, width, height, pixel_bytes, walk, Pdst);
    case 8:
      return scatter_pixels<8>(Psrc, width, height, pixel_bytes, walk, Pdst);
    default:
      return scatter_pixels<0>(Psrc, width, height, pixel_bytes, walk, Pdst);
  }
}

}  // namespace linscale_cli
