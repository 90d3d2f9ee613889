// libFuzzer's mutator for the file target, aware of PNG's chunk framing.
//
// Byte-level mutation almost never changes which chunks a PNG has or where
// they stand: a new chunk needs a length, a type and a CRC that agree, and a
// run of IDATs that ends mid-stream needs whole chunks moved. So for an input
// that starts with the PNG signature the mutator parses the chunk list and
// inserts, deletes, duplicates, swaps, moves (past IEND), splits or edits
// whole chunks, or makes one length field lie; then it recomputes every CRC
// but those of lying chunks. Other inputs, and a fifth of the PNGs, get
// libFuzzer's own mutations. Every choice comes from the seed libFuzzer
// passes, so a run with -seed repeats itself.
//
// Only the libFuzzer build links this file: the replay driver has no
// LLVMFuzzerMutate.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" size_t LLVMFuzzerMutate(uint8_t* Pdata, size_t size, size_t max_size);

namespace {

constexpr uint8_t PNG_SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr size_t SIGNATURE_BYTES = sizeof PNG_SIGNATURE;
constexpr size_t LENGTH_AND_TYPE_BYTES = 8;
constexpr size_t CRC_BYTES = 4;
// Chunks past this many stay in the unparsed tail; no seed comes near it.
constexpr uint32_t MAX_PARSED_CHUNKS = 256;
// Edits applied in one call at most; each adds at most one chunk.
constexpr uint32_t MAX_EDITS = 4;
// Largest fresh chunk payload, and the room a data mutation may grow by.
constexpr uint32_t FRESH_DATA_BYTES = 32;
constexpr uint32_t MUTATION_GROWTH_BYTES = 64;

bool is_png(const uint8_t* Pdata, size_t size) {
  return size >= SIGNATURE_BYTES && std::memcmp(Pdata, PNG_SIGNATURE, SIGNATURE_BYTES) == 0;
}

uint32_t be32(const uint8_t* Pbytes) {
  return static_cast<uint32_t>(Pbytes[0]) << 24 | static_cast<uint32_t>(Pbytes[1]) << 16 |
         static_cast<uint32_t>(Pbytes[2]) << 8 | Pbytes[3];
}

void put_be32(uint8_t* Pbytes, uint32_t v) {
  for (int i = 0; i < 4; ++i) Pbytes[i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

struct CrcTable {
  uint32_t entries[256];
};

CrcTable make_crc_table() {
  CrcTable table;
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table.entries[n] = c;
  }
  return table;
}

// PNG's CRC-32, over the type and then the data.
uint32_t crc32_of(const uint8_t* Ptype, const uint8_t* Pdata, size_t size) {
  static const CrcTable s_table = make_crc_table();
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < 4; ++i) c = s_table.entries[(c ^ Ptype[i]) & 0xFF] ^ (c >> 8);
  for (size_t i = 0; i < size; ++i) c = s_table.entries[(c ^ Pdata[i]) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

// splitmix64: small, and the same sequence for the same seed everywhere.
struct Rng {
  uint64_t m_state;

  uint32_t next() {
    uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return static_cast<uint32_t>((z ^ (z >> 31)) >> 32);
  }
  uint32_t below(uint32_t n) { return n == 0 ? 0 : next() % n; }
  bool one_in(uint32_t n) { return below(n) == 0; }
};

struct Chunk {
  const uint8_t* Pdata;   // in the parsed input or the arena; both outlive the chunk list
  uint32_t data_bytes;    // bytes written after the type
  uint32_t length_field;  // what the length says: data_bytes unless it lies
  uint8_t type[4];
  uint8_t crc[4];
  bool has_crc;  // false when the length ran past the end of the file
};

// The parsed file: signature, chunks, and whatever bytes no chunk frame fits
// (for the file target, the three bytes that choose size and filter).
struct ChunkList {
  Chunk* Pchunks;
  uint32_t count;
  uint32_t capacity;
  const uint8_t* Ptail;
  size_t tail_bytes;
};

// Fresh bytes for edited chunks, freed together after the output is written.
struct Arena {
  uint8_t* Pbytes;
  size_t capacity;
  size_t used;
};

uint8_t* arena_take(Arena* Parena, size_t size) {
  if (Parena->capacity - Parena->used < size) return nullptr;
  uint8_t* Pout = Parena->Pbytes + Parena->used;
  Parena->used += size;
  return Pout;
}

bool lies(const Chunk& chunk) { return !chunk.has_crc || chunk.length_field != chunk.data_bytes; }

bool type_is(const Chunk& chunk, const char* Pname) {
  return std::memcmp(chunk.type, Pname, 4) == 0;
}

// Serialising the result gives back exactly the bytes parsed: a chunk whose
// length runs past the end keeps that length and takes the rest of the file.
bool parse_chunks(const uint8_t* Pdata, size_t size, uint32_t spare, ChunkList* Plist) {
  Plist->capacity = MAX_PARSED_CHUNKS + spare;
  Plist->Pchunks = static_cast<Chunk*>(std::malloc(Plist->capacity * sizeof(Chunk)));
  if (!Plist->Pchunks) return false;
  Plist->count = 0;
  size_t at = SIGNATURE_BYTES;
  while (Plist->count < MAX_PARSED_CHUNKS && size - at >= LENGTH_AND_TYPE_BYTES + CRC_BYTES) {
    Chunk& chunk = Plist->Pchunks[Plist->count++];
    chunk.length_field = be32(Pdata + at);
    std::memcpy(chunk.type, Pdata + at + 4, 4);
    chunk.Pdata = Pdata + at + LENGTH_AND_TYPE_BYTES;
    const size_t room = size - at - LENGTH_AND_TYPE_BYTES;
    if (chunk.length_field <= room - CRC_BYTES) {
      chunk.data_bytes = chunk.length_field;
      std::memcpy(chunk.crc, chunk.Pdata + chunk.data_bytes, CRC_BYTES);
      chunk.has_crc = true;
      at += LENGTH_AND_TYPE_BYTES + chunk.data_bytes + CRC_BYTES;
    } else {
      chunk.data_bytes = static_cast<uint32_t>(room);
      chunk.has_crc = false;
      at = size;
    }
  }
  Plist->Ptail = Pdata + at;
  Plist->tail_bytes = size - at;
  return true;
}

size_t chunk_bytes(const Chunk& chunk) {
  return LENGTH_AND_TYPE_BYTES + chunk.data_bytes + (chunk.has_crc ? CRC_BYTES : 0);
}

size_t serialised_size(const ChunkList& list) {
  size_t size = SIGNATURE_BYTES + list.tail_bytes;
  for (uint32_t i = 0; i < list.count; ++i) size += chunk_bytes(list.Pchunks[i]);
  return size;
}

// 0 when the file would not fit in max_size bytes.
size_t serialise(const ChunkList& list, uint8_t* Pout, size_t max_size) {
  const size_t size = serialised_size(list);
  if (size > max_size) return 0;
  std::memcpy(Pout, PNG_SIGNATURE, SIGNATURE_BYTES);
  uint8_t* Pat = Pout + SIGNATURE_BYTES;
  for (uint32_t i = 0; i < list.count; ++i) {
    const Chunk& chunk = list.Pchunks[i];
    put_be32(Pat, chunk.length_field);
    std::memcpy(Pat + 4, chunk.type, 4);
    if (chunk.data_bytes > 0)
      std::memcpy(Pat + LENGTH_AND_TYPE_BYTES, chunk.Pdata, chunk.data_bytes);
    Pat += LENGTH_AND_TYPE_BYTES + chunk.data_bytes;
    if (chunk.has_crc) {
      std::memcpy(Pat, chunk.crc, CRC_BYTES);
      Pat += CRC_BYTES;
    }
  }
  if (list.tail_bytes > 0) std::memcpy(Pat, list.Ptail, list.tail_bytes);
  return size;
}

// A lying chunk keeps its CRC, so the lie is all that is wrong with it.
void fix_crcs(ChunkList* Plist) {
  for (uint32_t i = 0; i < Plist->count; ++i) {
    Chunk& chunk = Plist->Pchunks[i];
    if (!lies(chunk)) put_be32(chunk.crc, crc32_of(chunk.type, chunk.Pdata, chunk.data_bytes));
  }
}

void insert_chunk(ChunkList* Plist, uint32_t at, const Chunk& chunk) {
  std::memmove(Plist->Pchunks + at + 1, Plist->Pchunks + at, (Plist->count - at) * sizeof(Chunk));
  Plist->Pchunks[at] = chunk;
  ++Plist->count;
}

void remove_chunk(ChunkList* Plist, uint32_t at) {
  std::memmove(Plist->Pchunks + at, Plist->Pchunks + at + 1,
               (Plist->count - at - 1) * sizeof(Chunk));
  --Plist->count;
}

// Index just past the first IEND, or the end of the list when there is none.
uint32_t after_iend(const ChunkList& list) {
  for (uint32_t i = 0; i < list.count; ++i)
    if (type_is(list.Pchunks[i], "IEND")) return i + 1;
  return list.count;
}

// IDATs carry the stream that most of the decoding code works on, so half
// the picks are among them.
uint32_t pick_chunk(const ChunkList& list, Rng* Prng) {
  if (Prng->one_in(2)) {
    uint32_t idats = 0;
    for (uint32_t i = 0; i < list.count; ++i) idats += type_is(list.Pchunks[i], "IDAT");
    if (idats > 0) {
      uint32_t k = Prng->below(idats);
      for (uint32_t i = 0; i < list.count; ++i)
        if (type_is(list.Pchunks[i], "IDAT") && k-- == 0) return i;
    }
  }
  return Prng->below(list.count);
}

// Where a new chunk goes: a third of the time straight after IEND, where
// readers that stop at IEND and readers that walk on disagree.
uint32_t pick_position(const ChunkList& list, Rng* Prng) {
  if (Prng->one_in(3)) return after_iend(list);
  return Prng->below(list.count + 1);
}

constexpr const char* FRESH_TYPES[] = {"IDAT", "PLTE", "tRNS", "IEND", "IHDR",
                                       "gAMA", "tEXt", "CgBI", "iCCP", "zzZz"};

Chunk fresh_chunk(const ChunkList& list, Rng* Prng, Arena* Parena) {
  Chunk chunk{};
  chunk.has_crc = true;
  const char* Ptype = FRESH_TYPES[Prng->below(sizeof FRESH_TYPES / sizeof FRESH_TYPES[0])];
  std::memcpy(chunk.type, Ptype, 4);
  if (list.count > 0 && Prng->one_in(2)) {
    // A slice of some chunk's data: real stream bytes, palette entries...
    const Chunk& source = list.Pchunks[Prng->below(list.count)];
    const uint32_t from = Prng->below(source.data_bytes + 1);
    chunk.Pdata = source.Pdata + from;
    chunk.data_bytes = Prng->below(source.data_bytes - from + 1);
  } else {
    const uint32_t size = Prng->below(FRESH_DATA_BYTES + 1);
    uint8_t* Pbytes = arena_take(Parena, size);
    if (!Pbytes) return chunk;  // an empty chunk of that type
    for (uint32_t i = 0; i < size; ++i) Pbytes[i] = static_cast<uint8_t>(Prng->next());
    chunk.Pdata = Pbytes;
    chunk.data_bytes = size;
  }
  chunk.length_field = chunk.data_bytes;
  return chunk;
}

// Lengths that readers mishandle: zero, the largest PNG allows and beyond,
// and near the bytes that really follow.
uint32_t lying_length(const ChunkList& list, uint32_t index, Rng* Prng) {
  size_t before = SIGNATURE_BYTES;
  for (uint32_t i = 0; i < index; ++i) before += chunk_bytes(list.Pchunks[i]);
  const size_t total = serialised_size(list);
  const size_t after_type = total - before - LENGTH_AND_TYPE_BYTES;
  const uint32_t near = Prng->below(17) - 8;  // -8..8, wrapping below zero on purpose
  switch (Prng->below(7)) {
    case 0:
      return 0;
    case 1:
      return 0x7FFFFFFFu;
    case 2:
      return 0x80000000u;
    case 3:
      return 0xFFFFFFFFu;
    case 4:
      return static_cast<uint32_t>(total) + near;
    case 5:
      return static_cast<uint32_t>(after_type) + near;
    default:
      return list.Pchunks[index].data_bytes + near;
  }
}

enum ChunkEdit {
  EDIT_INSERT,
  EDIT_DELETE,
  EDIT_DUPLICATE,
  EDIT_SWAP,
  EDIT_MOVE_AFTER_IEND,
  EDIT_SPLIT,
  EDIT_LIE_ABOUT_LENGTH,
  EDIT_MUTATE_DATA,
  EDIT_COUNT
};

// False when the edit does not apply to this list.
bool apply_edit(ChunkEdit edit, ChunkList* Plist, Rng* Prng, Arena* Parena) {
  ChunkList& list = *Plist;
  if (edit == EDIT_INSERT) {
    const bool copy = list.count > 0 && Prng->one_in(2);
    const Chunk chunk =
        copy ? list.Pchunks[Prng->below(list.count)] : fresh_chunk(list, Prng, Parena);
    insert_chunk(Plist, pick_position(list, Prng), chunk);
    return true;
  }
  if (list.count == 0) return false;
  const uint32_t i = pick_chunk(list, Prng);
  switch (edit) {
    case EDIT_DELETE:
      remove_chunk(Plist, i);
      return true;
    case EDIT_DUPLICATE: {
      const Chunk copy = list.Pchunks[i];
      insert_chunk(Plist, Prng->one_in(2) ? i + 1 : pick_position(list, Prng), copy);
      return true;
    }
    case EDIT_SWAP: {
      const uint32_t j = Prng->one_in(2) ? (i + 1) % list.count : Prng->below(list.count);
      if (i == j) return false;
      const Chunk held = list.Pchunks[i];
      list.Pchunks[i] = list.Pchunks[j];
      list.Pchunks[j] = held;
      return true;
    }
    case EDIT_MOVE_AFTER_IEND: {
      const Chunk moved = list.Pchunks[i];
      remove_chunk(Plist, i);
      insert_chunk(Plist, after_iend(list), moved);
      return true;
    }
    case EDIT_SPLIT: {
      Chunk& first = list.Pchunks[i];
      if (lies(first) || first.data_bytes < 2) return false;
      Chunk second = first;
      const uint32_t cut = 1 + Prng->below(first.data_bytes - 1);
      first.data_bytes = first.length_field = cut;
      second.Pdata += cut;
      second.data_bytes = second.length_field = second.data_bytes - cut;
      insert_chunk(Plist, i + 1, second);
      return true;
    }
    case EDIT_LIE_ABOUT_LENGTH: {
      const uint32_t length = lying_length(list, i, Prng);
      if (length == list.Pchunks[i].length_field) return false;
      list.Pchunks[i].length_field = length;
      return true;
    }
    case EDIT_MUTATE_DATA: {
      Chunk& chunk = list.Pchunks[i];
      if (lies(chunk)) return false;
      const size_t room = chunk.data_bytes + size_t{MUTATION_GROWTH_BYTES};
      uint8_t* Pbytes = arena_take(Parena, room);
      if (!Pbytes) return false;
      if (chunk.data_bytes > 0) std::memcpy(Pbytes, chunk.Pdata, chunk.data_bytes);
      chunk.Pdata = Pbytes;
      chunk.data_bytes = chunk.length_field =
          static_cast<uint32_t>(LLVMFuzzerMutate(Pbytes, chunk.data_bytes, room));
      return true;
    }
    default:
      return false;
  }
}

// 1 to MAX_EDITS edits on a copy of the input, written back into Pdata;
// 0 when none applied or the result would not fit.
size_t mutate_chunks(uint8_t* Pdata, size_t size, size_t max_size, Rng* Prng) {
  uint8_t* Pinput = static_cast<uint8_t*>(std::malloc(size));
  Arena arena{static_cast<uint8_t*>(
                  std::malloc(MAX_EDITS * (size + MUTATION_GROWTH_BYTES + FRESH_DATA_BYTES))),
              MAX_EDITS * (size + MUTATION_GROWTH_BYTES + FRESH_DATA_BYTES), 0};
  ChunkList list{nullptr, 0, 0, nullptr, 0};
  size_t out_size = 0;
  if (Pinput && arena.Pbytes) {
    std::memcpy(Pinput, Pdata, size);
    if (parse_chunks(Pinput, size, MAX_EDITS, &list)) {
      uint32_t applied = 0;
      for (uint32_t tries = 0; tries < MAX_EDITS; ++tries) {
        applied += apply_edit(static_cast<ChunkEdit>(Prng->below(EDIT_COUNT)), &list, Prng, &arena);
        if (applied > 0 && !Prng->one_in(3)) break;
      }
      if (applied > 0) {
        fix_crcs(&list);
        out_size = serialise(list, Pdata, max_size);
      }
    }
  }
  std::free(list.Pchunks);
  std::free(arena.Pbytes);
  std::free(Pinput);
  return out_size;
}

}  // namespace

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* Pdata, size_t size, size_t max_size,
                                          unsigned int seed) {
  Rng rng{seed};
  if (is_png(Pdata, size) && !rng.one_in(5)) {
    const size_t out_size = mutate_chunks(Pdata, size, max_size, &rng);
    if (out_size > 0) return out_size;
  }
  return LLVMFuzzerMutate(Pdata, size, max_size);
}

// Two PNGs: a run of one to three chunks of the second goes into the first,
// in place of one of its chunks half of the time. libFuzzer offers any pair,
// and declines gracefully (another mutation) when the answer is 0.
extern "C" size_t LLVMFuzzerCustomCrossOver(const uint8_t* Pdata1, size_t size1,
                                            const uint8_t* Pdata2, size_t size2, uint8_t* Pout,
                                            size_t max_out_size, unsigned int seed) {
  if (!is_png(Pdata1, size1) || !is_png(Pdata2, size2)) return 0;
  Rng rng{seed};
  constexpr uint32_t MAX_RUN = 3;
  ChunkList first{nullptr, 0, 0, nullptr, 0};
  ChunkList second{nullptr, 0, 0, nullptr, 0};
  size_t out_size = 0;
  if (parse_chunks(Pdata1, size1, MAX_RUN, &first) && parse_chunks(Pdata2, size2, 0, &second) &&
      second.count > 0) {
    uint32_t at = pick_position(first, &rng);
    if (at < first.count && rng.one_in(2)) remove_chunk(&first, at);
    const uint32_t from = rng.below(second.count);
    const uint32_t run = 1 + rng.below(MAX_RUN);
    for (uint32_t k = 0; k < run && from + k < second.count; ++k)
      insert_chunk(&first, at++, second.Pchunks[from + k]);
    fix_crcs(&first);
    out_size = serialise(first, Pout, max_out_size);
  }
  std::free(first.Pchunks);
  std::free(second.Pchunks);
  return out_size;
}
