// The golden cases. Images are small (tens of pixels a side) so the whole
// list runs quickly even under an emulator; synthetic pixels come from
// integer formulas, never from a random generator, so every machine feeds the
// same input.
#include "golden_cases.h"

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "colour/colour_tables.h"
#include "engine_switches.h"
#include "files/resize_file.h"
#include "linscale/contributors.h"
#include "linscale/filters.h"
#include "linscale/image_resizer.h"
#include "linscale/scaler.h"
#include "plan/band_engine.h"

namespace golden {
namespace {

using namespace linscale;

// Goes into both lo and hi of a ScalerCase that is to run unclamped. A NaN compares unequal even
// to itself, so no real limit can be confused with it, but a test for it has to use isnan and not
// ==.
constexpr float NO_CLAMP = NAN;

// A null filter is a legal case value meaning the callee's own default. It has to be caught here
// because building a std::string from a null pointer is undefined.
std::string filter_label(const char* filter) { return filter ? filter : "default"; }

std::string size_label(int32_t sw, int32_t sh, int32_t dw, int32_t dh) {
  return std::to_string(sw) + "x" + std::to_string(sh) + "_to_" + std::to_string(dw) + "x" +
         std::to_string(dh);
}

// Goes in ahead of the pixels so that equal bytes in another shape hash differently: a 2x6 and a
// 3x4 image hold the same number of samples, and only these words tell them apart.
void hash_shape(Fnv64* Phash, int32_t w, int32_t h, int32_t n) {
  Phash->u32(static_cast<uint32_t>(w));
  Phash->u32(static_cast<uint32_t>(h));
  Phash->u32(static_cast<uint32_t>(n));
}

// Alpha is the last channel of two- and four-channel pixels. The test k == 3 needs no check of n,
// since k stays below n; with one or three channels nothing matches.
bool alpha_channel(int32_t k, int32_t n) { return k == 3 || (n == 2 && k == 1); }

// Ramps crossed with an xor pattern: smooth and sharp detail in every
// channel. Alpha takes 0, 255 and steps between, so premultiplication meets
// fully transparent pixels.
uint8_t synthetic_byte(int32_t x, int32_t y, int32_t k, int32_t n, int32_t seed) {
  // The remainder 0 to 6 picks the alpha: 0 gives 0, 6 gives 255, and 1 to 5 give 40 to 200 in
  // steps of 40. At y = 0 with seed 0, x = 0 gives 0, x = 1 gives 120 and x = 2 gives 255. A
  // negative x, y or seed could make the remainder negative, so callers keep them at zero or
  // above.
  if (alpha_channel(k, n)) {
    const int32_t v = (x * 3 + y * 5 + seed) % 7;
    return static_cast<uint8_t>(v == 0 ? 0 : v == 6 ? 255 : v * 40);
  }
  // The sum wraps at 256 and does not saturate, which is where the sharp jumps come from. For x =
  // 2, y = 1, k = 1 and seed 0 it is 74 + 91 + 53 + (2 ^ 5) * 7 = 267, stored as 11.
  return static_cast<uint8_t>((x * 37 + y * 91 + k * 53 + seed * 11 + ((x * y) ^ (x + 3 * k)) * 7) &
                              255);
}

// The same in float, with a few samples outside 0..1 so clamping matters.
float synthetic_float(int32_t x, int32_t y, int32_t k, int32_t n, int32_t seed) {
  // Tested first, so a sample that meets both conditions becomes 1.25. With k and seed 0, the
  // pixel (0, 0) gives 1.25, and (5, 1) gives -0.125 because 5 % 13 is 5. Alpha samples go through
  // the same two tests, so they leave 0..1 as well. Both constants are exact in binary.
  if ((x + 2 * y + k + seed) % 11 == 0) return 1.25f;
  if ((x * y + k) % 13 == 5) return -0.125f;
  return static_cast<float>(synthetic_byte(x, y, k, n, seed)) / 255.0f;
}

// ---------------------------------------------------------------------------
// The tool: decode, resample and encode a TGA, all in memory.

bool read_whole_file(const std::string& path, std::vector<uint8_t>* Pbytes) {
  // Binary mode keeps line-ending translation away from the image data. False means the file could
  // not be opened; an empty file returns true with an empty vector and is left for the decoder to
  // judge.
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  Pbytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

// The tool prints its progress lines on standard output; a few hundred of
// them would bury the check's own line, so they go to /dev/null meanwhile.
class QuietStdout {
 public:
  // Redirects descriptor 1 itself, so output is caught whether it comes through stdio or a direct
  // write. The redirection covers the whole process, so text printed by other threads meanwhile is
  // lost too.
  QuietStdout() {
    // Text already buffered belongs to the real output. Without this flush it would be written
    // after the switch and vanish.
    std::fflush(stdout);
    m_saved = dup(1);
    // If the open fails, the output is simply left visible; the case still runs and its hash is
    // unaffected.
    const int null_fd = open("/dev/null", O_WRONLY);
    if (null_fd >= 0) {
      dup2(null_fd, 1);
      // Descriptor 1 now refers to the same open file, so the extra descriptor would only leak,
      // once per tool case.
      close(null_fd);
    }
  }
  ~QuietStdout() {
    // Pushes the tool's buffered lines out while descriptor 1 still points at /dev/null. Flushed
    // after the switch back, they would land in the real output.
    std::fflush(stdout);
    if (m_saved >= 0) {
      dup2(m_saved, 1);
      close(m_saved);
    }
  }

 private:
  int m_saved;
};

// Filled by position, so the field order is part of the tables below. The pointers refer to string
// literals, which lets a case be copied and kept after its table is gone.
struct ToolCase {
  const char* file;  // relative to the repository root
  int32_t dst_w, dst_h;
  const char* filter;  // null: the tool's default
};

// Hashes the complete encoded file, header included, so a change in decoding, resampling or
// encoding shows up alike. On failure it writes a message and returns false, and the hash is then
// of no use.
bool run_tool_case(const std::string& path, const ToolCase& c, Fnv64* Phash, std::string* Perror) {
  std::vector<uint8_t> file;
  if (!read_whole_file(path, &file)) {
    *Perror = "cannot read " + path;
    return false;
  }
  // The arguments carry the repository-relative name, while the bytes were read from the full
  // path. Where the checkout lives therefore doesn't enter the run.
  const linscale_cli::ResizeArgs args{c.file, "golden.tga", c.dst_w, c.dst_h, c.filter};
  uint8_t* Ptga = nullptr;
  size_t size = 0;
  int status = 0;
  {
    // Lives only for this block, so standard output is restored before the result is examined.
    QuietStdout quiet;
    status = linscale_cli::resize_encoded_image(args, file.data(), file.size(), &Ptga, &size);
  }
  // A zero status without a buffer counts as a failure too, as there would be nothing to hash.
  if (status != 0 || !Ptga) {
    *Perror = "the tool's run failed";
    return false;
  }
  // The length goes in before the content, cut to 32 bits, which is ample for images of this size.
  Phash->u32(static_cast<uint32_t>(size));
  Phash->bytes(Ptga, size);
  // The buffer belongs to the caller after a successful run and is released with free, so it has
  // to come from the malloc family and not from new.
  std::free(Ptga);
  return true;
}

// Only records what to run. The sample files are opened when a case is executed, so a missing file
// appears as that case's error and not while the list is built.
void add_tool_cases(const std::string& source_dir, std::vector<Case>* Pcases) {
  const ToolCase cases[] = {
      {"samples/chart.png", 40, 30, nullptr},
      {"fuzz/corpus/file_to_tga/grey.png", 23, 16, "catmullrom"},
      {"fuzz/corpus/file_to_tga/grey.png", 3, 2, "box"},
      {"fuzz/corpus/file_to_tga/grey_alpha.png", 19, 13, "lanczos3"},
      {"fuzz/corpus/file_to_tga/grey_alpha.png", 4, 3, "gaussian"},
      {"fuzz/corpus/file_to_tga/palette.png", 17, 21, "mitchell"},
      {"fuzz/corpus/file_to_tga/palette.png", 2, 4, "tent"},
      {"fuzz/corpus/file_to_tga/rgb.png", 22, 15, "lanczos6"},
      {"fuzz/corpus/file_to_tga/rgb.png", 5, 2, nullptr},
      {"fuzz/corpus/file_to_tga/rgba.png", 20, 18, "kaiser"},
      {"fuzz/corpus/file_to_tga/rgba.png", 3, 3, "b-spline"},
      {"fuzz/corpus/file_to_tga/rgb16.png", 11, 9, "quadratic_mix"},
      {"fuzz/corpus/file_to_tga/rgba32.bmp", 13, 4, "bell"},
      {"fuzz/corpus/file_to_tga/grey_baseline.jpg", 21, 14, nullptr},
      {"fuzz/corpus/file_to_tga/rgb_444.jpg", 18, 12, "lanczos4"},
      {"fuzz/corpus/file_to_tga/rgb_420.jpg", 4, 9, "lanczos12"},
      // Radiance HDR: stb_image maps it to bytes through the C library's pow.
      {"fuzz/corpus/file_to_tga/rle.hdr", 9, 6, "quadratic_interp"},
  };
  for (const ToolCase& c : cases) {
    std::string file = c.file;
    // Keeps what follows the last slash: "fuzz/corpus/file_to_tga/grey.png" becomes "grey.png",
    // giving the name "tool_grey.png_23x16_catmullrom". Without a slash, npos + 1 wraps to 0 and
    // the whole name stays. Size and filter keep two cases on one file apart.
    file = file.substr(file.rfind('/') + 1);
    const std::string name = "tool_" + file + "_" + std::to_string(c.dst_w) + "x" +
                             std::to_string(c.dst_h) + "_" + filter_label(c.filter);
    const std::string path = source_dir + "/" + c.file;
    // The path and the case are captured by value because the array is local and the lambda runs
    // long after this function has returned.
    Pcases->push_back({name, [path, c](Fnv64* Phash, std::string* Perror) {
                         return run_tool_case(path, c, Phash, Perror);
                       }});
  }
}

// ---------------------------------------------------------------------------
// The image-level API, 8-bit and float.

struct ImageCase {
  int32_t n;
  int32_t src_w, src_h, dst_w, dst_h;
  const char* filter;
  TransferCurve transfer;
  AlphaMode alpha;
  bool has_alpha;
  int32_t threads;
  int32_t seed;
};

// Only departures from the usual options add a suffix, so the power curve, separate alpha and one
// thread leave no trace. A four-channel case can read
// "api8_blackman_4ch_27x19_to_10x13_srgb_premul_threads3". The seed is left out: two cases that
// differ only in seed would share a name.
std::string image_case_name(const char* prefix, const ImageCase& c) {
  std::string name = std::string(prefix) + "_" + filter_label(c.filter) + "_" +
                     std::to_string(c.n) + "ch_" + size_label(c.src_w, c.src_h, c.dst_w, c.dst_h);
  if (c.transfer == TRANSFER_SRGB) name += "_srgb";
  if (c.transfer == TRANSFER_NONE) name += "_linear";
  if (c.alpha == ALPHA_PREMULTIPLIED) name += "_premul";
  if (!c.has_alpha) name += "_noalpha";
  if (c.threads != 1) name += "_threads" + std::to_string(c.threads);
  return name;
}

// Fields not set here keep the defaults of ResizeOptions. Clamping is one of them; the float run
// sets it afterwards.
ResizeOptions options_of(const ImageCase& c) {
  ResizeOptions options;
  options.transfer = c.transfer;
  options.alpha = c.alpha;
  options.has_alpha = c.has_alpha;
  options.threads = c.threads;
  return options;
}

bool run_bytes_case(const ImageCase& c, Fnv64* Phash, std::string* Perror) {
  // A source stride longer than a row, so padding is never read as pixels.
  const ptrdiff_t src_stride = static_cast<ptrdiff_t>(c.src_w) * c.n + 5;
  // The pixel loop leaves the last five bytes of each row at 0xA5, so a resizer that steps by
  // width instead of stride picks them up and the hash changes. Widening to ptrdiff_t before
  // multiplying keeps the size out of 32-bit arithmetic.
  std::vector<uint8_t> src(static_cast<size_t>(src_stride) * c.src_h, 0xA5);
  for (int32_t y = 0; y < c.src_h; ++y)
    for (int32_t x = 0; x < c.src_w; ++x)
      for (int32_t k = 0; k < c.n; ++k)
        src[y * src_stride + x * c.n + k] = synthetic_byte(x, y, k, c.n, c.seed);
  // Destination rows are packed without padding, so the vector holds pixels only and can be hashed
  // in one piece.
  const ptrdiff_t dst_stride = static_cast<ptrdiff_t>(c.dst_w) * c.n;
  std::vector<uint8_t> dst(static_cast<size_t>(dst_stride) * c.dst_h);
  const int status = resize_image(src.data(), c.src_w, c.src_h, src_stride, dst.data(), c.dst_w,
                                  c.dst_h, dst_stride, c.n, c.filter, options_of(c));
  if (status != STATUS_OK) {
    *Perror = status_message(status);
    return false;
  }
  hash_shape(Phash, c.dst_w, c.dst_h, c.n);
  Phash->bytes(dst.data(), dst.size());
  return true;
}

// Follows the 8-bit run, but with packed source rows and with samples beyond 0..1, so the clamp
// flag can alter the result.
bool run_floats_case(const ImageCase& c, bool clamp, Fnv64* Phash, std::string* Perror) {
  const ptrdiff_t src_floats = static_cast<ptrdiff_t>(c.src_w) * c.n;
  std::vector<float> src(static_cast<size_t>(src_floats) * c.src_h);
  for (int32_t y = 0; y < c.src_h; ++y)
    for (int32_t x = 0; x < c.src_w; ++x)
      for (int32_t k = 0; k < c.n; ++k)
        src[y * src_floats + x * c.n + k] = synthetic_float(x, y, k, c.n, c.seed);
  const ptrdiff_t dst_floats = static_cast<ptrdiff_t>(c.dst_w) * c.n;
  std::vector<float> dst(static_cast<size_t>(dst_floats) * c.dst_h);
  ResizeOptions options = options_of(c);
  options.clamp = clamp;
  // Strides are passed in bytes for floats as well, hence the factor 4. The indexing above counts
  // in floats, and mixing the two units would read the wrong rows.
  const int status =
      resize_image(src.data(), c.src_w, c.src_h, src_floats * 4, dst.data(), c.dst_w, c.dst_h,
                   dst_floats * 4, c.n, c.filter, options);
  if (status != STATUS_OK) {
    *Perror = status_message(status);
    return false;
  }
  hash_shape(Phash, c.dst_w, c.dst_h, c.n);
  Phash->floats(dst.data(), dst.size());
  return true;
}

// Gathers the 8-bit cases in one vector, then adds the float ones. The last option rows cover the
// degenerate shapes: a single pixel, a single row and a single column as source.
void add_image_cases(std::vector<Case>* Pcases) {
  const TransferCurve P = TRANSFER_POWER_1_75, S = TRANSFER_SRGB, L = TRANSFER_NONE;
  const AlphaMode SEP = ALPHA_SEPARATE, PRE = ALPHA_PREMULTIPLIED;
  std::vector<ImageCase> bytes_cases;
  // Every filter reducing and enlarging, the channel count turning over.
  for (int32_t f = 0; f < FILTER_COUNT; ++f) {
    const char* filter = filter_name_at(f);
    // Filters 0 to 3 get 1 to 4 channels and filter 4 starts again at 1. Adding or reordering
    // filters changes the channel count, and so the name and hash, of those behind them.
    const int32_t n = f % 4 + 1;
    // Each filter is run once shrinking and once growing on both axes; the second seed differs so
    // that the two don't share a pixel pattern.
    bytes_cases.push_back({n, 29, 23, 11, 7, filter, P, SEP, true, 1, f});
    bytes_cases.push_back({n, 9, 7, 26, 19, filter, P, SEP, true, 1, f + 16});
  }
  // Options and shapes, default options elsewhere.
  const ImageCase option_cases[] = {
      {4, 31, 6, 12, 17, "lanczos3", S, SEP, true, 1, 40},
      {3, 31, 6, 12, 17, "lanczos3", S, SEP, true, 1, 41},
      {4, 21, 15, 30, 8, "mitchell", L, SEP, true, 1, 42},
      {1, 21, 15, 30, 8, "mitchell", L, SEP, true, 1, 43},
      {4, 27, 19, 10, 13, "blackman", P, PRE, true, 1, 44},
      {2, 27, 19, 10, 13, "blackman", P, PRE, true, 1, 45},
      {4, 27, 19, 10, 13, "blackman", S, PRE, true, 3, 46},
      {2, 11, 9, 25, 22, "catmullrom", S, PRE, true, 1, 47},
      {4, 16, 12, 7, 5, "lanczos4", P, SEP, false, 1, 48},
      {2, 16, 12, 7, 5, "lanczos4", P, PRE, false, 1, 49},
      {3, 40, 33, 13, 26, nullptr, P, SEP, true, 3, 50},
      {4, 40, 33, 13, 26, "kaiser", P, SEP, true, 3, 51},
      {4, 1, 1, 5, 3, "lanczos3", P, SEP, true, 1, 52},
      {3, 17, 1, 4, 1, "gaussian", P, SEP, true, 1, 53},
      {1, 1, 13, 1, 40, "lanczos12", P, SEP, true, 1, 54},
  };
  bytes_cases.insert(bytes_cases.end(), std::begin(option_cases), std::end(option_cases));
  for (const ImageCase& c : bytes_cases) {
    // Copies the case, since the vector dies with this function. The copy still holds the pointer
    // from filter_name_at, which has to stay valid until the case is run.
    Pcases->push_back({image_case_name("api8", c), [c](Fnv64* Phash, std::string* Perror) {
                         return run_bytes_case(c, Phash, Perror);
                       }});
  }

  // The flag sits outside ImageCase because the 8-bit run has no use for it.
  struct FloatCase {
    ImageCase image;
    bool clamp;
  };
  const FloatCase float_cases[] = {
      {{1, 25, 17, 9, 6, "lanczos3", P, SEP, true, 1, 60}, true},
      {{1, 25, 17, 9, 6, "lanczos3", P, SEP, true, 1, 60}, false},
      {{2, 8, 11, 21, 30, "catmullrom", P, SEP, true, 1, 61}, false},
      {{3, 33, 7, 14, 15, "blackman", P, SEP, true, 3, 62}, false},
      {{4, 19, 21, 7, 9, "mitchell", P, PRE, true, 1, 63}, true},
      {{4, 19, 21, 7, 9, "mitchell", P, PRE, true, 1, 63}, false},
      {{4, 12, 10, 29, 23, "lanczos6", P, SEP, false, 3, 64}, false},
      {{2, 12, 10, 29, 23, "kaiser", P, PRE, true, 3, 65}, false},
  };
  for (const FloatCase& c : float_cases) {
    // The shared name builder knows nothing of the clamp flag. Without this suffix the pairs that
    // run one image both ways would end up with the same name.
    const std::string name = image_case_name("apif", c.image) + (c.clamp ? "_clamp" : "_noclamp");
    Pcases->push_back({name, [c](Fnv64* Phash, std::string* Perror) {
                         return run_floats_case(c.image, c.clamp, Phash, Perror);
                       }});
  }
}

// ---------------------------------------------------------------------------
// The Scaler on its own: edge modes, kernel scales, source offsets, both
// pass orders, with and without clamping.

struct ScalerCase {
  const char* filter;
  int32_t src_w, src_h, dst_w, dst_h;
  int32_t edge;
  float scale_x, scale_y, offset_x, offset_y;
  switches::PassOrder order;
  float lo, hi;
};

// Streams a single-channel image through a Scaler row by row, hashing each destination row as it
// becomes available.
bool run_scaler_case(const ScalerCase& c, Fnv64* Phash, std::string* Perror) {
  // The forced order is state outside the Scaler and would carry over into later cases. A
  // destructor puts it back on every way out, including the early error returns.
  struct RestoreOrder {
    ~RestoreOrder() { switches::force_pass_order(switches::PASS_ORDER_AUTO); }
  } restore;
  // Has to precede the construction of the Scaler, whose order is checked right after it is built.
  switches::force_pass_order(c.order);
  Scaler s(c.src_w, c.src_h, c.dst_w, c.dst_h, c.edge, c.lo, c.hi, c.filter, nullptr, nullptr,
           c.scale_x, c.scale_y, c.offset_x, c.offset_y);
  if (s.status() != STATUS_OK) {
    *Perror = status_message(s.status());
    return false;
  }
  // Works as a yes-or-no comparison because each row of the table names one of the two orders. A
  // row with PASS_ORDER_AUTO would be reported as an error whenever the engine chose vertical
  // first. The check stops a hash being recorded under the wrong order's name.
  const bool want_vertical_first = c.order == switches::PASS_ORDER_VERTICAL_FIRST;
  if (vertical_first(s) != want_vertical_first) {
    *Perror = "the pass order was not forced";
    return false;
  }
  hash_shape(Phash, c.dst_w, c.dst_h, 1);
  std::vector<float> row(c.src_w);
  int32_t rows_out = 0;
  for (int32_t y = 0; y < c.src_h; ++y) {
    // The seed moves with the row and the edge mode, so the edge cases also differ in their input.
    // With one channel the alpha pattern is not used. The 1.25 test becomes (x + 9 * y + edge) %
    // 11 == 0; for edge 7 the first such sample of row 0 is x = 4.
    for (int32_t x = 0; x < c.src_w; ++x) row[x] = synthetic_float(x, y, 0, 1, c.edge + 7 * y);
    if (!s.push_src_row(row.data())) {
      *Perror = "push refused";
      return false;
    }
    // Takes out all finished rows before the next push, until a null says that more input is
    // needed. One push may release several rows, as 17 source rows must give 31, or none: going
    // from 34 rows to 5, at least 29 pushes yield nothing.
    while (const float* Pout = s.pull_dst_row()) {
      Phash->floats(Pout, c.dst_w);
      ++rows_out;
    }
  }
  // There is no closing flush, so the last source row has to release whatever is still due. A
  // missing or surplus row is named here instead of showing only as a different hash.
  if (rows_out != c.dst_h) {
    *Perror = "wrong number of destination rows";
    return false;
  }
  return true;
}

void add_scaler_cases(std::vector<Case>* Pcases) {
  const auto H = switches::PASS_ORDER_HORIZONTAL_FIRST;
  const auto V = switches::PASS_ORDER_VERTICAL_FIRST;
  const ScalerCase cases[] = {
      // Each edge mode on a reduction in x and an enlargement in y, both orders.
      {"lanczos3", 23, 17, 9, 31, EDGE_CLAMP, 1.0f, 1.0f, 0.0f, 0.0f, H, NO_CLAMP, NO_CLAMP},
      {"lanczos3", 23, 17, 9, 31, EDGE_CLAMP, 1.0f, 1.0f, 0.0f, 0.0f, V, NO_CLAMP, NO_CLAMP},
      {"lanczos3", 23, 17, 9, 31, EDGE_WRAP, 1.0f, 1.0f, 0.0f, 0.0f, H, NO_CLAMP, NO_CLAMP},
      {"lanczos3", 23, 17, 9, 31, EDGE_WRAP, 1.0f, 1.0f, 0.0f, 0.0f, V, NO_CLAMP, NO_CLAMP},
      {"lanczos3", 23, 17, 9, 31, EDGE_REFLECT, 1.0f, 1.0f, 0.0f, 0.0f, H, NO_CLAMP, NO_CLAMP},
      {"lanczos3", 23, 17, 9, 31, EDGE_REFLECT, 1.0f, 1.0f, 0.0f, 0.0f, V, NO_CLAMP, NO_CLAMP},
      {"lanczos3", 23, 17, 9, 31, 7, 1.0f, 1.0f, 0.0f, 0.0f, H, NO_CLAMP, NO_CLAMP},
      // Enlargement in x, reduction in y, clamped.
      {"catmullrom", 13, 34, 40, 5, EDGE_WRAP, 1.0f, 1.0f, 0.0f, 0.0f, H, 0.0f, 1.0f},
      {"catmullrom", 13, 34, 40, 5, EDGE_REFLECT, 1.0f, 1.0f, 0.0f, 0.0f, V, 0.0f, 1.0f},
      {"mitchell", 13, 34, 40, 5, EDGE_CLAMP, 1.0f, 1.0f, 0.0f, 0.0f, V, -0.05f, 0.9f},
      // Kernel scales and source offsets, every edge mode.
      {"lanczos4", 19, 15, 11, 21, EDGE_CLAMP, 0.6f, 2.5f, 0.37f, -3.5f, H, NO_CLAMP, NO_CLAMP},
      {"lanczos4", 19, 15, 11, 21, EDGE_WRAP, 0.6f, 2.5f, 0.37f, -3.5f, V, NO_CLAMP, NO_CLAMP},
      {"lanczos4", 19, 15, 11, 21, EDGE_REFLECT, 2.5f, 0.6f, -1.75f, 4.125f, H, NO_CLAMP,
       NO_CLAMP},
      {"blackman", 24, 24, 24, 24, EDGE_WRAP, 1.0f, 1.0f, 0.5f, -0.25f, H, NO_CLAMP, NO_CLAMP},
      {"blackman", 24, 24, 24, 24, EDGE_REFLECT, 1.3f, 1.3f, 0.0f, 0.0f, V, NO_CLAMP, NO_CLAMP},
      {"kaiser", 30, 8, 7, 19, EDGE_REFLECT, 1.9f, 0.75f, 2.0f, 0.1f, V, NO_CLAMP, NO_CLAMP},
      {"gaussian", 9, 26, 33, 10, EDGE_WRAP, 0.5f, 1.5f, -0.6f, 0.6f, H, NO_CLAMP, NO_CLAMP},
      {"box", 17, 13, 6, 29, EDGE_CLAMP, 1.0f, 1.0f, 0.5f, 0.5f, H, NO_CLAMP, NO_CLAMP},
      {"box", 17, 13, 6, 29, EDGE_WRAP, 2.0f, 1.5f, -0.5f, 0.25f, V, NO_CLAMP, NO_CLAMP},
      {"tent", 12, 20, 31, 3, EDGE_REFLECT, 1.0f, 3.0f, 0.0f, 1.5f, V, NO_CLAMP, NO_CLAMP},
      {"lanczos12", 40, 9, 14, 28, EDGE_CLAMP, 1.0f, 0.8f, 0.0f, -0.9f, H, NO_CLAMP, NO_CLAMP},
      {"quadratic_interp", 10, 10, 27, 27, EDGE_WRAP, 1.0f, 1.0f, 0.2f, 0.2f, V, NO_CLAMP,
       NO_CLAMP},
      {"b-spline", 20, 14, 8, 33, EDGE_REFLECT, 1.0f, 1.0f, 0.0f, 0.0f, H, 0.0f, 1.0f},
      {nullptr, 26, 18, 10, 7, EDGE_CLAMP, 1.0f, 1.0f, 0.0f, 0.0f, V, NO_CLAMP, NO_CLAMP},
  };
  // Indexed by the edge value, so the order has to follow the numbers behind the EDGE_ constants,
  // or cases would be mislabelled. Values outside 0 to 2 are called "other".
  const char* edge_names[] = {"wrap", "reflect", "clamp"};
  // Names leave out scales, offsets and limits, so the running number guarantees that they differ,
  // as in "scaler6_lanczos3_23x17_to_9x31_other_hfirst". A row inserted in the middle renames all
  // that follow it; new rows are best added at the end.
  int32_t index = 0;
  for (const ScalerCase& c : cases) {
    const char* edge = c.edge >= 0 && c.edge <= 2 ? edge_names[c.edge] : "other";
    const std::string name = "scaler" + std::to_string(index++) + "_" + filter_label(c.filter) +
                             "_" + size_label(c.src_w, c.src_h, c.dst_w, c.dst_h) + "_" + edge +
                             (c.order == switches::PASS_ORDER_VERTICAL_FIRST ? "_vfirst"
                                                                             : "_hfirst");
    Pcases->push_back({name, [c](Fnv64* Phash, std::string* Perror) {
                         return run_scaler_case(c, Phash, Perror);
                       }});
  }
}

// ---------------------------------------------------------------------------
// The engine's tables: kernel values, contributor tables, colour tables. A
// C library whose sin, cos, exp or pow rounds differently shows here first.

bool run_kernel_case(const FilterEntry& f, Fnv64* Phash) {
  // A 1/64 grid over the support and beyond, then an irregular sweep.
  const int32_t last = static_cast<int32_t>(f.support * 64.0f) + 8;
  for (int32_t i = -last; i <= last; ++i) Phash->f32(f.kernel(static_cast<float>(i) / 64.0f));
  // Reaches about 12.17 either way and mostly misses the 1/64 grid, catching rounding that shows
  // only at awkward arguments.
  for (int32_t i = -700; i <= 700; ++i) Phash->f32(f.kernel(static_cast<float>(i) * 0.0173913f));
  return true;
}

struct TableCase {
  int32_t src_len, dst_len, edge;
  float scale, offset;
};

// Hashes each destination sample's contributor count, then its source indices and weights in
// stored order. The count marks where one list ends, so an entry moving to the neighbouring sample
// changes the hash, as does a mere reordering.
bool run_table_case(const FilterEntry& f, const TableCase& c, Fnv64* Phash, std::string* Perror) {
  BuildFailure why = BUILD_OK;
  ContributorList* Ptable = build_contributor_table(c.src_len, c.dst_len, c.edge, f.kernel,
                                                    f.support, c.scale, c.offset, &why);
  // On failure there is no table to free; the reason is reported as its bare number.
  if (!Ptable) {
    *Perror = "table build failed, reason " + std::to_string(static_cast<int>(why));
    return false;
  }
  for (int32_t i = 0; i < c.dst_len; ++i) {
    Phash->u32(Ptable[i].count);
    for (int32_t k = 0; k < Ptable[i].count; ++k) {
      Phash->u32(Ptable[i].entries[k].src_index);
      Phash->f32(Ptable[i].entries[k].weight);
    }
  }
  free_contributor_table(Ptable);
  return true;
}

// Covers both directions, the floats that bytes are turned into and the bytes that linear values
// are turned back into. The tables are kept on the heap, so their size puts no load on the stack.
bool run_color_table_case(TransferCurve curve, Fnv64* Phash) {
  auto Ptables = std::make_unique<ColourTables>();
  build_colour_tables(Ptables.get(), curve);
  Phash->floats(Ptables->byte_to_linear, BYTE_TO_LINEAR_SIZE);
  Phash->bytes(Ptables->linear_to_byte, LINEAR_TO_BYTE_SIZE);
  return true;
}

void add_table_cases(std::vector<Case>* Pcases) {
  const TableCase table_cases[] = {
      {37, 11, EDGE_CLAMP, 1.0f, 0.0f},
      {7, 19, EDGE_WRAP, 1.0f, 0.0f},
      {100, 61, EDGE_REFLECT, 1.4f, 0.3f},
  };
  for (int32_t f = 0; f < FILTER_COUNT; ++f) {
    const FilterEntry& entry = filter_table[f];
    // Capturing the entry by reference is sound because it refers to the element of filter_table
    // itself, which outlives this function. The table case in the inner loop is local and is
    // copied instead.
    Pcases->push_back({std::string("kernel_") + entry.name,
                       [&entry](Fnv64* Phash, std::string*) { return run_kernel_case(entry, Phash); }});
    for (const TableCase& c : table_cases) {
      // Edge mode, scale and offset are not in the name; the lengths alone tell the rows apart, so
      // a new row needs a pair of lengths not used yet.
      const std::string name = std::string("table_") + entry.name + "_" + std::to_string(c.src_len) +
                               "_to_" + std::to_string(c.dst_len);
      Pcases->push_back({name, [&entry, c](Fnv64* Phash, std::string* Perror) {
                           return run_table_case(entry, c, Phash, Perror);
                         }});
    }
  }
  Pcases->push_back({"colour_tables_power_1_75", [](Fnv64* Phash, std::string*) {
                       return run_color_table_case(TRANSFER_POWER_1_75, Phash);
                     }});
  Pcases->push_back({"colour_tables_srgb", [](Fnv64* Phash, std::string*) {
                       return run_color_table_case(TRANSFER_SRGB, Phash);
                     }});
}

}  // namespace

// Goes from the lowest layer to the highest: tables, the Scaler, the image call, the whole tool.
// Read in order, the first mismatch thus points closest to its cause. Nothing is computed here,
// and source_dir matters only to the tool cases.
std::vector<Case> golden_cases(const std::string& source_dir) {
  std::vector<Case> cases;
  add_table_cases(&cases);
  add_scaler_cases(&cases);
  add_image_cases(&cases);
  add_tool_cases(source_dir, &cases);
  return cases;
}

}  // namespace golden
