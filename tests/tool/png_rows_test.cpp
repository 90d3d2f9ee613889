// PNG decoded row by row with libspng against stb_image decoding it whole:
// for every file the row path takes and finishes, stb_image must give the
// same size, channels and bytes; every other file is stb_image's alone. Also
// the run's lines when a PNG fails half-way while something after loading
// would fail too.
#include "files/decode/png_rows.h"

#include <dirent.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "files/decode/decoder_bounds.h"
#include "files/decode/image_loader.h"
#include "message_lines.h"
#include "png_fixture.h"
#include "tool_test_support.h"

namespace {

using tool_test::Bytes;

struct Decoded {
  bool ok;
  int32_t width, height, channels;
  Bytes pixels;
};

Decoded decode_with_stb(const Bytes& file) {
  linscale_cli::SourceImage image;
  const bool ok = linscale_cli::load_image(linscale_cli::image_bytes(file.data(), file.size()),
                                           &image) == linscale_cli::LOAD_OK;
  Decoded d{ok, image.width, image.height, image.channels, {}};
  if (ok)
    d.pixels.assign(image.Ppixels, image.Ppixels + static_cast<size_t>(image.width) * image.height *
                                                       image.channels);
  linscale_cli::free_image(&image);
  return d;
}

enum RowPath { NOT_TAKEN, ROWS_FAILED, ROWS_DONE };

struct Collected {
  Bytes pixels;
  size_t row_bytes;
  int32_t next_y;
};

// *Prefused: whether the row path refused the file outright.
RowPath decode_by_rows(const Bytes& file, Decoded* Pd, bool* Prefused = nullptr) {
  if (Prefused) *Prefused = false;
  linscale_cli::PngRowsSource source;
  if (!linscale_cli::open_png_rows(linscale_cli::image_bytes(file.data(), file.size()), &source))
    return NOT_TAKEN;
  const linscale_cli::PngLayout& layout = source.layout;
  Collected rows{{}, static_cast<size_t>(layout.width) * layout.channels, 0};
  auto take = [](void* Puser, int32_t y, const uint8_t* Prow) {
    Collected* Prows = static_cast<Collected*>(Puser);
    EXPECT_EQ(y, Prows->next_y++);
    Prows->pixels.insert(Prows->pixels.end(), Prow, Prow + Prows->row_bytes);
  };
  const bool ok =
      linscale_cli::decode_png_rows(source, linscale_cli::PngRowSink{&rows, take}, Prefused);
  *Pd = Decoded{ok, layout.width, layout.height, layout.channels, rows.pixels};
  linscale_cli::close_png_rows(&source);
  return ok ? ROWS_DONE : ROWS_FAILED;
}

// Compares both paths on one file; returns the row path's verdict.
RowPath expect_same_decoding(const Bytes& file, const std::string& name) {
  Decoded rows;
  const RowPath path = decode_by_rows(file, &rows);
  if (path != ROWS_DONE) return path;
  const Decoded stb = decode_with_stb(file);
  EXPECT_TRUE(stb.ok) << name << ": libspng decoded a file stb_image refuses";
  if (!stb.ok) return path;
  EXPECT_EQ(rows.width, stb.width) << name;
  EXPECT_EQ(rows.height, stb.height) << name;
  EXPECT_EQ(rows.channels, stb.channels) << name;
  EXPECT_EQ(rows.pixels.size(), stb.pixels.size()) << name;
  if (rows.pixels != stb.pixels) {
    size_t i = 0;
    while (i < rows.pixels.size() && i < stb.pixels.size() && rows.pixels[i] == stb.pixels[i]) ++i;
    ADD_FAILURE() << name << ": first different byte at " << i;
  }
  return path;
}

// A PNG as a list of chunks, to add, change, damage or drop some.
struct Chunk {
  std::string type;
  Bytes data;
  bool bad_crc = false;
};

std::vector<Chunk> chunks_of(const Bytes& png) {
  std::vector<Chunk> chunks;
  for (size_t at = 8; at + 12 <= png.size();) {
    const uint32_t length =
        uint32_t{png[at]} << 24 | png[at + 1] << 16 | png[at + 2] << 8 | png[at + 3];
    Chunk c;
    c.type.assign(reinterpret_cast<const char*>(&png[at + 4]), 4);
    c.data.assign(png.begin() + static_cast<long>(at + 8),
                  png.begin() + static_cast<long>(at + 8 + length));
    chunks.push_back(c);
    at += 12 + length;
  }
  return chunks;
}

// The same file with its image data in one IDAT chunk.
std::vector<Chunk> one_idat(const std::vector<Chunk>& chunks) {
  std::vector<Chunk> out;
  for (const Chunk& c : chunks) {
    if (c.type == "IDAT" && !out.empty() && out.back().type == "IDAT")
      out.back().data.insert(out.back().data.end(), c.data.begin(), c.data.end());
    else
      out.push_back(c);
  }
  return out;
}

// The chunk CRC (ISO 3309), without zlib, which cross builds lack.
uint32_t crc_of(const uint8_t* Pdata, size_t size) {
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < size; ++i) {
    c ^= Pdata[i];
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
  }
  return c ^ 0xFFFFFFFFu;
}

void put_be32(Bytes* Pout, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) Pout->push_back(static_cast<uint8_t>(v >> shift));
}

Bytes file_of(const std::vector<Chunk>& chunks) {
  Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  for (const Chunk& c : chunks) {
    put_be32(&out, static_cast<uint32_t>(c.data.size()));
    const size_t type_at = out.size();
    out.insert(out.end(), c.type.begin(), c.type.end());
    out.insert(out.end(), c.data.begin(), c.data.end());
    const uint32_t crc = crc_of(out.data() + type_at, c.data.size() + 4);
    put_be32(&out, c.bad_crc ? crc ^ 0x5A5A5A5A : crc);
  }
  return out;
}

size_t index_of(const std::vector<Chunk>& chunks, const std::string& type) {
  for (size_t i = 0; i < chunks.size(); ++i)
    if (chunks[i].type == type) return i;
  return chunks.size();
}

void insert_before(std::vector<Chunk>* Pchunks, const std::string& before, const Chunk& c) {
  Pchunks->insert(Pchunks->begin() + static_cast<long>(index_of(*Pchunks, before)), c);
}

uint32_t stored_samples(uint8_t colour) {
  return colour == 2 ? 3 : colour == 4 ? 2 : colour == 6 ? 4 : 1;
}

// Rows of varied, photo-free but unpatterned samples.
Bytes noise(size_t n, uint32_t seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) {
    seed = seed * 1664525u + 1013904223u;
    b[i] = static_cast<uint8_t>(seed >> 24);
  }
  return b;
}

struct Variant {
  const char* name;
  bool row_path;  // the row path must take and finish it
};

// Every colour type at every legal depth, at sizes that leave partial bytes,
// each plain and in the variants a decoder could get wrong.
std::vector<std::pair<std::string, Bytes>> generated_corpus() {
  struct Format {
    uint8_t colour, depth;
  };
  const Format formats[] = {{0, 1}, {0, 2}, {0, 4}, {0, 8}, {0, 16}, {2, 8}, {2, 16}, {3, 1},
                            {3, 2}, {3, 4}, {3, 8}, {4, 8}, {4, 16}, {6, 8}, {6, 16}};
  const uint32_t sizes[][2] = {{1, 1}, {13, 7}, {33, 5}};
  std::vector<std::pair<std::string, Bytes>> corpus;
  uint32_t seed = 1;
  for (const Format& f : formats) {
    for (const auto& size : sizes) {
      tool_test::PngImage image;
      image.width = size[0];
      image.height = size[1];
      image.colour_type = f.colour;
      image.depth = f.depth;
      const size_t row_bytes = (size_t{image.width} * stored_samples(f.colour) * f.depth + 7) / 8;
      image.pixels = noise(row_bytes * image.height, ++seed);
      if (f.colour == 3) image.palette = noise(3 * (1u << f.depth), ++seed);
      const std::string name = "colour " + std::to_string(f.colour) + " depth " +
                               std::to_string(f.depth) + " " + std::to_string(size[0]) + "x" +
                               std::to_string(size[1]);
      const Bytes plain = tool_test::make_png(image);
      const std::vector<Chunk> chunks = one_idat(chunks_of(plain));
      corpus.push_back({name, plain});

      // tRNS: a key equal to the first pixel (for grey below 8 bits also a
      // value out of range, which stb_image keeps in its own way); for a
      // palette fewer entries than the palette has.
      if (f.colour == 0 || f.colour == 2) {
        Bytes key;
        const Bytes& px = image.pixels;
        for (uint32_t k = 0; k < stored_samples(f.colour); ++k) {
          if (f.depth == 16) {
            key.insert(key.end(), {px[2 * k], px[2 * k + 1]});
          } else if (f.depth == 8) {
            key.insert(key.end(), {0, px[k]});
          } else {
            key.insert(key.end(), {0, static_cast<uint8_t>(px[0] >> (8 - f.depth))});
          }
        }
        std::vector<Chunk> keyed = chunks;
        insert_before(&keyed, "IDAT", Chunk{"tRNS", key});
        corpus.push_back({name + " tRNS", file_of(keyed)});
        if (f.depth < 8) {
          keyed = chunks;
          insert_before(&keyed, "IDAT", Chunk{"tRNS", {0x01, 0x03}});
          corpus.push_back({name + " tRNS out of range", file_of(keyed)});
        }
      }
      if (f.colour == 3) {
        std::vector<Chunk> keyed = chunks;
        insert_before(&keyed, "IDAT", Chunk{"tRNS", noise(1u << (f.depth - 1), ++seed)});
        corpus.push_back({name + " tRNS", file_of(keyed)});
        // Short PLTE: two entries for indices up to 2^depth - 1, with and without tRNS.
        std::vector<Chunk> short_plte = chunks;
        short_plte[index_of(short_plte, "PLTE")].data.resize(6);
        corpus.push_back({name + " short PLTE", file_of(short_plte)});
        insert_before(&short_plte, "IDAT", Chunk{"tRNS", {7}});
        corpus.push_back({name + " short PLTE tRNS", file_of(short_plte)});
      }
      // Ancillary chunks before and after the data (gAMA is ignored by
      // stb_image and must be here too), damaged CRCs, data after IEND.
      std::vector<Chunk> extra = chunks;
      insert_before(&extra, "IDAT", Chunk{"gAMA", {0, 0, 0x3, 0xE8}});
      insert_before(&extra, "IDAT", Chunk{"tEXt", {'a', 0, 'b'}});
      insert_before(&extra, "IEND", Chunk{"zzZz", {1, 2, 3}});
      corpus.push_back({name + " extra chunks", file_of(extra)});
      std::vector<Chunk> bad_crc = chunks;
      for (Chunk& c : bad_crc) c.bad_crc = true;
      corpus.push_back({name + " bad CRCs", file_of(bad_crc)});
      Bytes trailing = plain;
      trailing.insert(trailing.end(), {'j', 'u', 'n', 'k'});
      corpus.push_back({name + " data after IEND", trailing});
      // IDAT split into one-byte chunks.
      std::vector<Chunk> split = chunks;
      const size_t idat = index_of(split, "IDAT");
      const Bytes data = split[idat].data;
      split.erase(split.begin() + static_cast<long>(idat));
      for (size_t i = data.size(); i-- > 0;)
        split.insert(split.begin() + static_cast<long>(idat), Chunk{"IDAT", {data[i]}});
      corpus.push_back({name + " one-byte IDATs", file_of(split)});
    }
  }
  return corpus;
}

TEST(PngRows, SameBytesAsStbOnEveryGeneratedFile) {
  if (!linscale_cli::png_rows_available()) GTEST_SKIP() << "built without libspng";
  int taken = 0, total = 0;
  for (const auto& [name, file] : generated_corpus()) {
    ++total;
    const RowPath path = expect_same_decoding(file, name);
    // Every generated file is plain and whole: the row path must do it.
    EXPECT_EQ(path, ROWS_DONE) << name;
    taken += path == ROWS_DONE;
  }
  EXPECT_EQ(taken, total);
}

// Damage that stb_image and libspng must agree on: either libspng gives up
// (and stb_image decides) or both give the same bytes.
TEST(PngRows, DamagedFilesAgreeOrGoToStb) {
  if (!linscale_cli::png_rows_available()) GTEST_SKIP() << "built without libspng";
  struct Case {
    const char* name;
    std::vector<Chunk> chunks;
    RowPath expected;
  };
  std::vector<Case> cases;
  // Noise (stored deflate blocks) and a smooth ramp (Huffman-coded blocks).
  Bytes ramp(29 * 3 * 11);
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<uint8_t>(i / 7);
  for (const Bytes& pixels : {noise(29 * 3 * 11, 5), ramp}) {
    tool_test::PngImage image{29, 11, 2, 8, pixels, {}, false};
    const std::vector<Chunk> chunks = one_idat(chunks_of(tool_test::make_png(image)));
    const size_t idat = index_of(chunks, "IDAT");
    auto with = [&](const char* name, RowPath expected, auto edit) {
      std::vector<Chunk> c = chunks;
      edit(&c);
      cases.push_back({name, c, expected});
    };
    with("IDAT cut in half", ROWS_FAILED,
         [&](std::vector<Chunk>* Pc) { (*Pc)[idat].data.resize((*Pc)[idat].data.size() / 2); });
    // The end of the stream, cut a byte at a time into the checksum and the
    // last block: stb_image reads zeros past the end where zlib waits for more.
    for (size_t cut = 1; cut <= 8; ++cut)
      with("stream end cut", ROWS_FAILED,
           [&](std::vector<Chunk>* Pc) { (*Pc)[idat].data.resize((*Pc)[idat].data.size() - cut); });
    with("zlib checksum wrong", ROWS_FAILED,
         [&](std::vector<Chunk>* Pc) { (*Pc)[idat].data.back() ^= 1; });
    with("no IEND", NOT_TAKEN, [&](std::vector<Chunk>* Pc) { Pc->pop_back(); });
    with("interlaced", NOT_TAKEN, [&](std::vector<Chunk>* Pc) { (*Pc)[0].data[12] = 1; });
    with("IDAT after another chunk after IDAT", NOT_TAKEN, [&](std::vector<Chunk>* Pc) {
      Pc->insert(Pc->begin() + static_cast<long>(idat) + 1, Chunk{"tEXt", {'a', 0}});
      Pc->insert(Pc->begin() + static_cast<long>(idat) + 2, Chunk{"IDAT", {0}});
    });
    with("unknown critical chunk", NOT_TAKEN, [&](std::vector<Chunk>* Pc) {
      insert_before(Pc, "IDAT", Chunk{"ABCD", {1}});
    });
    with("tRNS on RGBA-less RGB of the wrong length", NOT_TAKEN, [&](std::vector<Chunk>* Pc) {
      insert_before(Pc, "IDAT", Chunk{"tRNS", {0, 1}});
    });
    for (int flip = 0; flip < 40; ++flip) {
      std::vector<Chunk> c = chunks;
      Bytes& data = c[idat].data;
      data[2 + static_cast<size_t>(flip) * 37 % (data.size() - 2)] ^=
          static_cast<uint8_t>(1 + flip);
      cases.push_back({"IDAT byte flipped", c, ROWS_FAILED});
    }
  }
  for (const Case& c : cases) {
    const Bytes file = file_of(c.chunks);
    const RowPath path = expect_same_decoding(file, c.name);
    // A flipped byte may still inflate; what matters is the agreement above.
    if (std::strcmp(c.name, "IDAT byte flipped") != 0 &&
        std::strcmp(c.name, "stream end cut") != 0) {
      EXPECT_EQ(path, c.expected) << c.name;
    }
  }
}

// The decoder stops at IEND: a stream that goes on in IDAT chunks after it
// is cut short there, and nothing after IEND is read, however long a chunk
// claims to be.
TEST(PngRows, NothingAfterIendIsInflated) {
  // An IDAT after IEND claims 2 GiB: the stream check read on into it,
  // a stored block's copy past the end of the bytes, or zero bits decoded
  // for ever. Exactly sized buffers, so AddressSanitizer sees a byte past.
  for (const bool zero_bits : {false, true}) {
    const Bytes file = tool_test::idat_after_iend_claiming_2gib(zero_bits, 200);
    Decoded rows;
    EXPECT_NE(decode_by_rows(file, &rows), ROWS_DONE);
    EXPECT_FALSE(decode_with_stb(file).ok);
  }
  // The last k bytes of a whole stream moved into an IDAT after IEND:
  // stb_image refuses the file once deflate data is there (with only the
  // checksum there, it depends on where the last code ends). Either way the
  // row path must not take it.
  if (!linscale_cli::png_rows_available()) GTEST_SKIP() << "built without libspng";
  Bytes ramp(29 * 3 * 11);
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<uint8_t>(i / 7);
  for (const Bytes& pixels : {noise(29 * 3 * 11, 5), ramp}) {
    const std::vector<Chunk> chunks =
        one_idat(chunks_of(tool_test::make_png({29, 11, 2, 8, pixels, {}})));
    const size_t idat = index_of(chunks, "IDAT");
    const size_t stream_bytes = chunks[idat].data.size();
    for (size_t k : {size_t{1}, size_t{4}, size_t{5}, size_t{6}, size_t{9}, stream_bytes / 2}) {
      std::vector<Chunk> split = chunks;
      Bytes& data = split[idat].data;
      const Bytes last(data.end() - static_cast<long>(k), data.end());
      data.resize(data.size() - k);
      split.push_back(Chunk{"IDAT", last});
      const std::string name = "last " + std::to_string(k) + " bytes after IEND";
      EXPECT_NE(expect_same_decoding(file_of(split), name), ROWS_DONE) << name;
      if (k >= 6) {
        EXPECT_FALSE(decode_with_stb(file_of(split)).ok) << name;
      }
    }
  }
}

// A palette's tRNS longer than the PLTE before it, as stored, is refused by
// the decoder; padding the palette for pixel indices past it must not make
// it acceptable.
TEST(PngRows, TrnsLongerThanTheStoredPaletteIsRefused) {
  struct Case {
    uint8_t depth;
    std::vector<uint32_t> palettes;  // entries of each PLTE, in order
    uint32_t trns;                   // entries of the tRNS after them
    bool decoded;                    // the decoder's verdict on the file as stored
  };
  const Case cases[] = {
      // The decoder refuses each of these as stored; padded, it took them all.
      {1, {1}, 2, false},
      {2, {1}, 4, false},
      {2, {3}, 4, false},
      {4, {2}, 3, false},
      {4, {15}, 16, false},
      {8, {1}, 2, false},
      {8, {200}, 256, false},
      // The last PLTE before tRNS counts.
      {2, {4, 1}, 3, false},
      {2, {1, 4}, 3, true},
      // As long as the stored palette, or shorter.
      {1, {1}, 1, true},
      {4, {3}, 3, true},
      {8, {200}, 200, true},
      {8, {2}, 0, true},
  };
  for (const Case& c : cases) {
    std::string name = "depth " + std::to_string(c.depth) + ", PLTE";
    tool_test::PngImage image{13, 5, 3, c.depth, {}, {}};
    const size_t row_bytes = (13 * size_t{c.depth} + 7) / 8;
    image.pixels = noise(row_bytes * 5, c.depth);  // indices all over, most past the palette
    std::vector<Chunk> chunks = one_idat(chunks_of(tool_test::make_png(image)));
    for (uint32_t entries : c.palettes) {
      insert_before(&chunks, "IDAT", Chunk{"PLTE", noise(3 * entries, entries)});
      name += " " + std::to_string(entries);
    }
    insert_before(&chunks, "IDAT", Chunk{"tRNS", noise(c.trns, 99)});
    name += ", tRNS " + std::to_string(c.trns);
    const Bytes file = file_of(chunks);
    EXPECT_EQ(decode_with_stb(file).ok, c.decoded) << name;
    const RowPath path = expect_same_decoding(file, name);
    if (!c.decoded) {
      EXPECT_EQ(path, NOT_TAKEN) << name;
    }
  }
}

// The decoder inflates a stream however far it runs past the rows; the
// tool refuses one that inflates more than the rows need plus 1 MiB, on
// every path: libspng's stream check, stb_image's own zlib-checked path,
// and (for streams zlib refuses) the decoder's own inflater. A stream
// that reaches the bound exactly still decodes, to the same bytes.
TEST(PngRows, StreamsInflatingPastTheBoundAreRefusedOnEveryPath) {
  struct Case {
    std::string name;
    tool_test::PngImage image;
    bool row_path;  // plain, with a zlib header that zlib takes
  };
  std::vector<Case> cases;
  // How the stream is made: a zlib header with a 64 KiB window (zlib
  // refuses it, ISA-L and stb_image take it), or 287 literal/length codes
  // (zlib and ISA-L refuse them, stb_image takes them).
  enum Stream { USUAL, WIDE_WINDOW, CODES_287 };
  auto add = [&](const char* name, tool_test::PngImage image, bool interlaced, Stream stream) {
    image.interlaced = interlaced;
    image.zlib_cmf = stream == WIDE_WINDOW ? 0x88 : 0x78;
    image.lit_codes_287 = stream == CODES_287;
    static const char* const STREAM_NAMES[] = {"", " 64 KiB window", " 287 codes"};
    cases.push_back({std::string(name) + (interlaced ? " interlaced" : "") + STREAM_NAMES[stream],
                     image, !interlaced && stream == USUAL});
  };
  for (const bool interlaced : {false, true}) {
    add("grey 13x7", {13, 7, 0, 8, {}, {}}, interlaced, USUAL);
    add("RGBA 16-bit 1x1", {1, 1, 6, 16, {}, {}}, interlaced, USUAL);
    add("RGB 16-bit 9x17", {9, 17, 2, 16, {}, {}}, interlaced, USUAL);
    add("palette 2-bit 33x5", {33, 5, 3, 2, {}, noise(12, 3)}, interlaced, USUAL);
    add("grey 4-bit 4x4", {4, 4, 0, 4, {}, {}}, interlaced, WIDE_WINDOW);
    add("grey 4-bit 4x4", {4, 4, 0, 4, {}, {}}, interlaced, CODES_287);
  }
  for (const Case& c : cases) {
    const Decoded plain = decode_with_stb(tool_test::make_png(c.image));
    ASSERT_TRUE(plain.ok) << c.name;
    for (const uint64_t extra :
         {linscale_cli::PNG_INFLATE_SLACK_BYTES, linscale_cli::PNG_INFLATE_SLACK_BYTES + 1}) {
      tool_test::PngImage image = c.image;
      image.extra_zeros = extra;
      const Bytes file = tool_test::make_png(image);
      const std::string name = c.name + " + " + std::to_string(extra) + " bytes";
      const bool within = extra <= linscale_cli::PNG_INFLATE_SLACK_BYTES;
      const Decoded stb = decode_with_stb(file);
      EXPECT_EQ(stb.ok, within) << name;
      if (within) {
        EXPECT_EQ(stb.pixels, plain.pixels) << name;
      }
      Decoded rows;
      bool refused = false;
      const RowPath path = decode_by_rows(file, &rows, &refused);
      if (!linscale_cli::png_rows_available()) continue;
      if (c.row_path) {
        EXPECT_EQ(path, within ? ROWS_DONE : ROWS_FAILED) << name;
        EXPECT_EQ(refused, !within) << name;
        if (within) {
          EXPECT_EQ(rows.pixels, plain.pixels) << name;
        }
      } else {
        // Left to stb_image's path (libspng's zlib refuses these streams),
        // or, where ISA-L takes a wide window, refused outright past the
        // bound, as that path would refuse it.
        EXPECT_NE(path, ROWS_DONE) << name;
        if (within) {
          EXPECT_FALSE(refused) << name;
        }
      }
    }
  }
}

std::vector<std::string> png_files_in(const std::string& folder) {
  std::vector<std::string> files;
  if (DIR* Pdir = opendir(folder.c_str())) {
    while (const dirent* Pentry = readdir(Pdir)) {
      const std::string name = Pentry->d_name;
      if (name.size() > 4 && name.compare(name.size() - 4, 4, ".png") == 0)
        files.push_back(folder + "/" + name);
    }
    closedir(Pdir);
  }
  return files;
}

TEST(PngRows, SameBytesAsStbOnEverySeedAndRegression) {
  if (!linscale_cli::png_rows_available()) GTEST_SKIP() << "built without libspng";
  std::vector<std::string> files = png_files_in(LINSCALE_SEED_DIR);
  const std::vector<std::string> regressions = png_files_in(LINSCALE_REGRESSION_DIR);
  files.insert(files.end(), regressions.begin(), regressions.end());
  ASSERT_GE(files.size(), 7u);
  int taken = 0;
  for (const std::string& name : files) {
    Bytes file;
    ASSERT_TRUE(tool_test::read_file(name, &file)) << name;
    taken += expect_same_decoding(file, name) == ROWS_DONE;
  }
  EXPECT_GE(taken, 7) << "the plain seeds go row by row";
}

// The run's lines: a PNG that fails half-way reports only its failed load,
// as decoding it whole did, even where the engines would fail too.
class PngRunLines : public tool_test::ScratchDirTest {};

TEST_F(PngRunLines, FailedDecodeOutranksWhatComesAfterLoading) {
  // Wide enough for a reduction to one pixel to exceed any contributor list.
  tool_test::PngImage wide{16384, 6, 0, 8, noise(16384 * 6, 9), {}, false};
  std::vector<Chunk> chunks = one_idat(chunks_of(tool_test::make_png(wide)));
  const Bytes whole = file_of(chunks);
  const size_t idat = index_of(chunks, "IDAT");
  chunks[idat].data.resize(chunks[idat].data.size() * 2 / 3);  // rows stop half-way
  const Bytes cut = file_of(chunks);
  ASSERT_TRUE(tool_test::write_file(path("whole.png"), whole));
  ASSERT_TRUE(tool_test::write_file(path("cut.png"), cut));
  Decoded rows;
  ASSERT_EQ(decode_by_rows(cut, &rows),
            linscale_cli::png_rows_available() ? ROWS_FAILED : NOT_TAKEN);
  EXPECT_FALSE(decode_with_stb(cut).ok);

  struct Case {
    const char* file;
    const char* width;
    const char* filter;
    std::string after_loading;
  };
  using linscale_cli::MSG_LOAD_FAILED;
  const std::string resolution = tool_test::resolution_line(16384, 6, 1);
  const Case cases[] = {
      {"cut.png", "1", "blackman", MSG_LOAD_FAILED},
      {"cut.png", "5", "nosuch", MSG_LOAD_FAILED},
      {"cut.png", "5", "blackman", MSG_LOAD_FAILED},
      {"whole.png", "1", "blackman", resolution + tool_test::list_too_long_line("blackman")},
      {"whole.png", "5", "nosuch", resolution + tool_test::unknown_filter_line("nosuch")},
  };
  for (const Case& c : cases) {
    const std::string in = path(c.file), out = path("out.tga");
    const tool_test::RunResult r = tool_test::run_linscale({in, out, c.width, "1", c.filter});
    EXPECT_EQ(r.output, tool_test::loading_line(in) + c.after_loading) << c.file << " " << c.filter;
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(tool_test::file_exists(out));
  }
  // The whole file still resizes, with the lines of a successful run.
  const std::string out = path("out.tga");
  const tool_test::RunResult r = tool_test::run_linscale({path("whole.png"), out, "5", "1"});
  EXPECT_EQ(r.output, tool_test::progress_lines(path("whole.png"), 16384, 6, 1, out, 5, 1));
  EXPECT_EQ(r.status, 0);
}

}  // namespace
