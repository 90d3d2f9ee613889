#include "files/decode/decoder_fixups.h"

#include <cstdlib>
#include <cstring>

#include "files/decode/png_chunks.h"
#include "files/read/format_bytes.h"

namespace linscale_cli {

namespace {


// What one chunk becomes in the repaired copy.
struct ChunkEdit {
  bool drop;
  uint32_t pad_bytes;  // zeros appended to the data, with the length raised to match
};

// Entries a palette needs so that every index of this bit depth finds one.
uint32_t palette_entries_needed(uint32_t depth) { return depth >= 8 ? 256 : 1u << depth; }

ChunkEdit png_chunk_edit(uint32_t type, uint64_t length, bool paletted, uint32_t depth) {
  if (type == PNG_IDAT && length == 0) return {true, 0};
  // The decoder refuses a PLTE of any other shape itself.
  if (type == PNG_PLTE && paletted && length > 0 && length % 3 == 0 && length <= 768) {
    const uint64_t needed = 3 * uint64_t{palette_entries_needed(depth)};
    if (length < needed) return {false, static_cast<uint32_t>(needed - length)};
  }
  return {false, 0};
}

// Walks the chunks up to IEND (or a chunk cut off by the end of the file,
// which the decoder refuses anyway), calling visit(at, type, length, edit).
template <typename Visit>
void walk_png_chunks(const uint8_t* Pd, size_t size, Visit visit) {
  bool paletted = false;
  uint32_t depth = 8;
  uint64_t at = PNG_SIGNATURE_BYTES;
  while (at + PNG_CHUNK_FRAME_BYTES <= size) {
    const uint64_t length = be32_at(Pd, size, at);
    const uint32_t type = be32_at(Pd, size, at + 4);
    if (length > size - at - PNG_CHUNK_FRAME_BYTES) return;
    if (type == PNG_IHDR && length == PNG_IHDR_LENGTH) {
      depth = byte_at(Pd, size, at + 16);
      paletted = byte_at(Pd, size, at + 17) == 3;
    }
    visit(at, type, length, png_chunk_edit(type, length, paletted, depth));
    if (type == PNG_IEND) return;
    at += PNG_CHUNK_FRAME_BYTES + length;
  }
}

// The decoder refuses a palette's tRNS with more entries than the PLTE
// before it, a check the padding would defeat: so it is made here, against
// the PLTE as stored. (Other tRNS chunks are the decoder's to judge; the
// padding changes nothing for them.)
bool trns_longer_than_stored_palette(const uint8_t* Pd, size_t size) {
  bool paletted = false, longer = false;
  uint64_t palette_entries = 0;  // of the last PLTE, as the decoder keeps it
  walk_png_chunks(Pd, size, [&](uint64_t at, uint32_t type, uint64_t length, ChunkEdit) {
    if (type == PNG_IHDR && length == PNG_IHDR_LENGTH) paletted = byte_at(Pd, size, at + 17) == 3;
    if (type == PNG_PLTE) palette_entries = length / 3;
    // No PLTE yet: refused by the decoder whatever the padding.
    if (type == PNG_TRNS && paletted && palette_entries > 0 && length > palette_entries)
      longer = true;
  });
  return longer;
}

PrepareStatus prepare_png(const ImageInput& input, DecoderInput* Pprepared) {
  const uint8_t* Pd = input.Pdata;
  const size_t size = input.size;
  int64_t growth = 0;
  bool edited = false;
  walk_png_chunks(Pd, size, [&](uint64_t, uint32_t, uint64_t length, ChunkEdit edit) {
    if (edit.drop) growth -= static_cast<int64_t>(PNG_CHUNK_FRAME_BYTES + length);
    growth += edit.pad_bytes;
    edited = edited || edit.drop || edit.pad_bytes != 0;
  });
  if (!edited) return PREPARE_OK;
  if (trns_longer_than_stored_palette(Pd, size)) return PREPARE_REFUSED;

  uint8_t* Pcopy = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(size + growth)));
  if (!Pcopy) return PREPARE_NO_MEMORY;
  uint8_t* Pout = Pcopy;
  uint64_t copied = 0;  // input bytes already dealt with
  walk_png_chunks(Pd, size, [&](uint64_t at, uint32_t, uint64_t length, ChunkEdit edit) {
    std::memcpy(Pout, Pd + copied, at - copied);
    Pout += at - copied;
    copied = at + PNG_CHUNK_FRAME_BYTES + length;
    if (edit.drop) return;
    put_be32(Pout, static_cast<uint32_t>(length + edit.pad_bytes));
    std::memcpy(Pout + 4, Pd + at + 4, 4 + length);  // type and data
    Pout += 8 + length;
    std::memset(Pout, 0, edit.pad_bytes);
    Pout += edit.pad_bytes;
    std::memcpy(Pout, Pd + at + 8 + length, 4);  // CRC
    Pout += 4;
  });
  std::memcpy(Pout, Pd + copied, size - copied);
  Pprepared->Powned = Pcopy;
  Pprepared->input = ImageInput{Pcopy, static_cast<size_t>(size + growth)};
  return PREPARE_OK;
}

PrepareStatus prepare_bmp(const ImageInput& input, DecoderInput* Pprepared) {
  const uint8_t* Pd = input.Pdata;
  const size_t size = input.size;
  const int32_t offset = static_cast<int32_t>(le32_at(Pd, size, 10));
  const int32_t hsz = static_cast<int32_t>(le32_at(Pd, size, 14));
  const bool os2 = hsz == 12;
  const uint32_t bits = le16_at(Pd, size, os2 ? 24 : 28);
  if (bits != 1 && bits != 4 && bits != 8) return PREPARE_OK;  // no palette
  if (!os2 && le32_at(Pd, size, 30) != 0) return PREPARE_OK;   // refused by the decoder
  // The palette length as the decoder derives it from the pixel offset.
  const int64_t entry_bytes = os2 ? 3 : 4;
  const int64_t entries = os2 ? (int64_t{offset} - 14 - 24) / 3 : (int64_t{offset} - 14 - hsz) >> 2;
  if (entries < 0) return PREPARE_REFUSED;  // no palette would be read at all
  const int64_t needed = palette_entries_needed(bits);
  if (entries == 0 || entries >= needed) return PREPARE_OK;  // the decoder refuses 0 itself

  const uint64_t insert_at = static_cast<uint64_t>(14 + hsz + entries * entry_bytes);
  if (insert_at > size) return PREPARE_REFUSED;
  const size_t added = static_cast<size_t>((needed - entries) * entry_bytes);
  uint8_t* Pcopy = static_cast<uint8_t*>(std::malloc(size + added));
  if (!Pcopy) return PREPARE_NO_MEMORY;
  std::memcpy(Pcopy, Pd, insert_at);
  std::memset(Pcopy + insert_at, 0, added);
  std::memcpy(Pcopy + insert_at + added, Pd + insert_at, size - insert_at);
  put_le32(Pcopy + 10, static_cast<uint32_t>(offset + static_cast<int64_t>(added)));
  Pprepared->Powned = Pcopy;
  Pprepared->input = ImageInput{Pcopy, size + added};
  return PREPARE_OK;
}

}  // namespace

PrepareStatus prepare_for_decoder(const ImageInput& input, DecoderInput* Pprepared) {
  *Pprepared = DecoderInput{input, nullptr};
  switch (detect_format(input.Pdata, input.size)) {
    case FORMAT_PNG:
      return prepare_png(input, Pprepared);
    case FORMAT_BMP:
      return prepare_bmp(input, Pprepared);
    default:
      return PREPARE_OK;
  }
}

void free_decoder_input(DecoderInput* Pprepared) {
  std::free(Pprepared->Powned);
  *Pprepared = DecoderInput{ImageInput{nullptr, 0}, nullptr};
}

}  // namespace linscale_cli
