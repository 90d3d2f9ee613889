// EXIF orientation: the tag read from blocks libexif writes, written back as
// 1, and the eight ways of turning a stored image upright.
#include "codecs/metadata/orientation.h"

#include <gtest/gtest.h>
#include <libexif/exif-data.h>
#include <libexif/exif-utils.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace linscale_cli {
namespace {

using Bytes = std::vector<uint8_t>;

MetadataBytes view(const Bytes& bytes) {
  return MetadataBytes{const_cast<uint8_t*>(bytes.data()), bytes.size()};
}

void add_short_entry(ExifData* Pdata, ExifIfd ifd, ExifTag tag, uint16_t value) {
  ExifEntry* Pentry = exif_entry_new();
  exif_content_add_entry(Pdata->ifd[ifd], Pentry);
  exif_entry_initialize(Pentry, tag);
  exif_set_short(Pentry->data, exif_data_get_byte_order(Pdata), value);
  exif_entry_unref(Pentry);
}

// An EXIF block (TIFF structure, no "Exif\0\0") with the orientation tag in
// IFD 0 (none when orientation < 0), resolution unit 3 beside it and
// ColorSpace 0xffff (uncalibrated) in the EXIF IFD, saved by libexif in `order`.
Bytes exif_block(ExifByteOrder order, int32_t orientation) {
  ExifData* Pdata = exif_data_new();
  exif_data_set_byte_order(Pdata, order);
  if (orientation >= 0) {
    add_short_entry(Pdata, EXIF_IFD_0, EXIF_TAG_ORIENTATION, static_cast<uint16_t>(orientation));
  }
  add_short_entry(Pdata, EXIF_IFD_0, EXIF_TAG_RESOLUTION_UNIT, 3);
  add_short_entry(Pdata, EXIF_IFD_EXIF, EXIF_TAG_COLOR_SPACE, 0xffff);
  unsigned char* Psaved = nullptr;
  unsigned int size = 0;
  exif_data_save_data(Pdata, &Psaved, &size);
  exif_data_unref(Pdata);
  EXPECT_GT(size, 6u);
  Bytes block(Psaved + 6, Psaved + size);
  std::free(Psaved);
  return block;
}

// The SHORT value of tag in ifd as libexif reads the block back; -1 when absent.
int32_t short_tag(const Bytes& block, ExifIfd ifd, ExifTag tag) {
  Bytes with_header = {'E', 'x', 'i', 'f', 0, 0};
  with_header.insert(with_header.end(), block.begin(), block.end());
  ExifData* Pdata =
      exif_data_new_from_data(with_header.data(), static_cast<unsigned int>(with_header.size()));
  ExifEntry* Pentry = exif_content_get_entry(Pdata->ifd[ifd], tag);
  const int32_t value =
      Pentry && Pentry->format == EXIF_FORMAT_SHORT
          ? static_cast<int32_t>(exif_get_short(Pentry->data, exif_data_get_byte_order(Pdata)))
          : -1;
  exif_data_unref(Pdata);
  return value;
}

// The number of entries in IFD 0, read from the bytes themselves.
uint32_t ifd0_entry_count(const Bytes& block) {
  const bool intel = block[0] == 'I';
  const auto read16 = [&](size_t at) {
    return intel ? block[at] | block[at + 1] << 8 : block[at] << 8 | block[at + 1];
  };
  const size_t at = intel ? block[4] | block[5] << 8 | block[6] << 16 | block[7] << 24
                          : block[4] << 24 | block[5] << 16 | block[6] << 8 | block[7];
  return at + 2 <= block.size() ? static_cast<uint32_t>(read16(at)) : 0;
}

TEST(ExifOrientation, ReadsTheTagInBothByteOrders) {
  for (ExifByteOrder order : {EXIF_BYTE_ORDER_INTEL, EXIF_BYTE_ORDER_MOTOROLA}) {
    for (int32_t orientation = 1; orientation <= 8; ++orientation) {
      const Bytes block = exif_block(order, orientation);
      ASSERT_EQ(block[0], order == EXIF_BYTE_ORDER_INTEL ? 'I' : 'M');
      EXPECT_EQ(exif_orientation(view(block)), orientation) << "byte order " << order;
    }
  }
}

TEST(ExifOrientation, DamagedEmptyOrInvalidBlocksGiveOne) {
  const Bytes good = exif_block(EXIF_BYTE_ORDER_MOTOROLA, 6);
  ASSERT_EQ(exif_orientation(view(good)), 6);
  Bytes ifd_past_end = good;
  ifd_past_end[4] = 0x7f;  // IFD 0 offset far beyond the block
  Bytes not_tiff = good;
  not_tiff[0] = 'X';
  // The tag's type made ASCII: not a number any more.
  Bytes wrong_type = good;
  bool retyped = false;
  for (size_t at = 8; at + 4 <= wrong_type.size() && !retyped; ++at) {
    if (wrong_type[at] == 0x01 && wrong_type[at + 1] == 0x12) {
      wrong_type[at + 3] = EXIF_FORMAT_ASCII;
      retyped = true;
    }
  }
  ASSERT_TRUE(retyped);
  const struct {
    const char* name;
    Bytes block;
  } cases[] = {
      {"empty", {}},
      {"header only", Bytes(good.begin(), good.begin() + 8)},
      {"cut inside IFD 0", Bytes(good.begin(), good.begin() + 14)},
      {"IFD 0 past the end", ifd_past_end},
      {"not TIFF", not_tiff},
      {"tag is ASCII", wrong_type},
      {"value 0", exif_block(EXIF_BYTE_ORDER_INTEL, 0)},
      {"value 9", exif_block(EXIF_BYTE_ORDER_INTEL, 9)},
      {"no tag", exif_block(EXIF_BYTE_ORDER_INTEL, -1)},
  };
  for (const auto& c : cases) EXPECT_EQ(exif_orientation(view(c.block)), 1) << c.name;
}

TEST(ExifOrientation, AppliedBlockReadsOneAndKeepsOtherTags) {
  for (ExifByteOrder order : {EXIF_BYTE_ORDER_INTEL, EXIF_BYTE_ORDER_MOTOROLA}) {
    const Bytes block = exif_block(order, 8);
    ASSERT_EQ(short_tag(block, EXIF_IFD_EXIF, EXIF_TAG_COLOR_SPACE), 0xffff);
    MetadataBytes applied{};
    ASSERT_TRUE(exif_with_orientation_applied(view(block), &applied));
    const Bytes out(applied.Pdata, applied.Pdata + applied.size);
    std::free(applied.Pdata);
    ASSERT_EQ(out[0], block[0]) << "byte order kept";
    EXPECT_EQ(exif_orientation(view(out)), 1);
    EXPECT_EQ(short_tag(out, EXIF_IFD_0, EXIF_TAG_ORIENTATION), 1);
    EXPECT_EQ(short_tag(out, EXIF_IFD_0, EXIF_TAG_RESOLUTION_UNIT), 3);
    EXPECT_EQ(short_tag(out, EXIF_IFD_EXIF, EXIF_TAG_COLOR_SPACE), 0xffff);
    // Nothing added: libexif left alone would fill in "mandatory" tags.
    EXPECT_EQ(ifd0_entry_count(out), ifd0_entry_count(block));
  }
}

TEST(ExifOrientation, AppliedBlockWithoutTagEmptyOrDamaged) {
  const Bytes no_tag = exif_block(EXIF_BYTE_ORDER_INTEL, -1);
  MetadataBytes out{};
  ASSERT_TRUE(exif_with_orientation_applied(view(no_tag), &out));
  EXPECT_EQ(Bytes(out.Pdata, out.Pdata + out.size), no_tag) << "carried byte for byte";
  std::free(out.Pdata);

  ASSERT_TRUE(exif_with_orientation_applied(view(Bytes{}), &out));
  EXPECT_EQ(out.Pdata, nullptr);
  EXPECT_EQ(out.size, 0u);

  Bytes not_tiff = no_tag;
  not_tiff[1] = 'X';
  const Bytes empty_ifd = {'I', 'I', 42, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  for (const Bytes& unusable : {not_tiff, empty_ifd, Bytes(no_tag.begin(), no_tag.begin() + 9)}) {
    EXPECT_FALSE(exif_with_orientation_applied(view(unusable), &out));
    EXPECT_EQ(out.Pdata, nullptr);
  }
}

// Stored 3x2 image, pixels numbered in reading order:
//   0 1 2
//   3 4 5
// and, per orientation, the upright image's pixels in reading order (the
// EXIF meaning; Pillow's ImageOps.exif_transpose gives the same).
struct OrientationCase {
  int32_t orientation;
  int32_t width, height;
  int32_t upright[6];
};
constexpr OrientationCase ORIENTATION_CASES[] = {
    {1, 3, 2, {0, 1, 2, 3, 4, 5}},  // as stored
    {2, 3, 2, {2, 1, 0, 5, 4, 3}},  // mirrored left-right
    {3, 3, 2, {5, 4, 3, 2, 1, 0}},  // turned 180
    {4, 3, 2, {3, 4, 5, 0, 1, 2}},  // mirrored top-bottom
    {5, 2, 3, {0, 3, 1, 4, 2, 5}},  // transposed
    {6, 2, 3, {3, 0, 4, 1, 5, 2}},  // turned 90 clockwise
    {7, 2, 3, {5, 2, 4, 1, 3, 0}},  // transverse
    {8, 2, 3, {2, 5, 1, 4, 0, 3}},  // turned 90 anticlockwise
};

TEST(ApplyOrientation, AllEightForEveryPixelSize) {
  for (int32_t pixel_bytes = 1; pixel_bytes <= 8; ++pixel_bytes) {
    // Every byte distinct: pixel p's byte b is 16 * p + b + 1.
    Bytes stored(6 * pixel_bytes);
    for (size_t i = 0; i < stored.size(); ++i) {
      stored[i] = static_cast<uint8_t>(16 * (i / pixel_bytes) + i % pixel_bytes + 1);
    }
    for (const OrientationCase& c : ORIENTATION_CASES) {
      EXPECT_EQ(orientation_swaps_axes(c.orientation), c.width == 2);
      Bytes upright(stored.size(), 0);
      apply_orientation(stored.data(), 3, 2, pixel_bytes, c.orientation, upright.data());
      Bytes expected;
      for (int32_t p : c.upright) {
        expected.insert(expected.end(), stored.begin() + p * pixel_bytes,
                        stored.begin() + (p + 1) * pixel_bytes);
      }
      EXPECT_EQ(upright, expected)
          << "orientation " << c.orientation << ", pixel bytes " << pixel_bytes;
    }
  }
}

}  // namespace
}  // namespace linscale_cli
