// Proves the study measures the engine: reads a libm_values stream made
// with the same C library the engine is linked against, and checks
//   1. every kernel value equals the engine's own filter_table kernel at the
//      same argument, and every colour table entry the engine's own table,
//      bit for bit;
//   2. every argument the engine's own contributor table builder passes a
//      kernel, for every pair and variant of the grid, is among the stream's
//      arguments (so the study's argument generator misses none).
//
//   engine_agrees full|small values.bin
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "colour/colour_tables.h"
#include "linscale/contributors.h"
#include "linscale/filters.h"
#include "study_grid.h"

namespace {

bool get_u32(std::FILE* Pfile, uint32_t* Pv) {
  unsigned char b[4];
  if (std::fread(b, 1, 4, Pfile) != 4) return false;
  *Pv = uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
  return true;
}

bool get_u64(std::FILE* Pfile, uint64_t* Pv) {
  uint32_t lo = 0, hi = 0;
  if (!get_u32(Pfile, &lo) || !get_u32(Pfile, &hi)) return false;
  *Pv = uint64_t{hi} << 32 | lo;
  return true;
}

uint32_t float_bits(float f) {
  uint32_t b = 0;
  std::memcpy(&b, &f, sizeof b);
  return b;
}

float bits_float(uint32_t b) {
  float f = 0.0f;
  std::memcpy(&f, &b, sizeof f);
  return f;
}

uint8_t encode_byte(float v) {
  const float f = v * 255.0f + 0.5f;
  if (!(f >= 0.0f)) return 0;
  if (f >= 255.0f) return 255;
  return static_cast<uint8_t>(static_cast<int32_t>(f));
}

// The arguments of the widest kernel's section, one bit per float.
std::vector<uint64_t> g_evaluated;
uint64_t g_recorded = 0;
uint64_t g_missing = 0;
uint32_t g_first_missing = 0;

// A kernel that records its argument and gives 1, so every table builds.
float recording_kernel(float t) {
  const uint32_t b = float_bits(t) & 0x7FFFFFFFu;
  if (b < float_bits(STUDY_WIDEST_SUPPORT)) {
    ++g_recorded;
    if (!((g_evaluated[b >> 6] >> (b & 63)) & 1) && g_missing++ == 0) g_first_missing = b;
  }
  return 1.0f;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || (std::strcmp(argv[1], "full") != 0 && std::strcmp(argv[1], "small") != 0)) {
    std::fprintf(stderr, "usage: engine_agrees full|small values.bin\n");
    return 2;
  }
  const int32_t max_size = std::strcmp(argv[1], "small") == 0 ? STUDY_SMALL_MAX : STUDY_FULL_MAX;
  std::FILE* Pfile = std::fopen(argv[2], "rb");
  char magic[4];
  if (!Pfile || std::fread(magic, 1, 4, Pfile) != 4 || std::memcmp(magic, "LMS1", 4) != 0) {
    std::fprintf(stderr, "engine_agrees: %s is not a value stream\n", argv[2]);
    return 2;
  }
  g_evaluated.assign((float_bits(STUDY_WIDEST_SUPPORT) >> 6) + 1, 0);
  auto Ppower = std::make_unique<linscale::ColourTables>();
  auto Psrgb = std::make_unique<linscale::ColourTables>();
  linscale::build_colour_tables(Ppower.get(), linscale::TRANSFER_POWER_1_75);
  linscale::build_colour_tables(Psrgb.get(), linscale::TRANSFER_SRGB);

  uint64_t checked = 0, differ = 0;
  int kernel_sections = 0;
  char name[17] = {0};
  while (std::fread(name, 1, 16, Pfile) == 16) {
    uint64_t count = 0;
    if (!get_u64(Pfile, &count)) return 2;
    const linscale::FilterEntry* Pfilter = linscale::find_filter(name);
    const std::string section = name;
    const bool widest = Pfilter && Pfilter->support == STUDY_WIDEST_SUPPORT;
    if (Pfilter) ++kernel_sections;
    uint64_t section_differ = 0;
    for (uint64_t i = 0; i < count; ++i) {
      uint32_t arg = 0, kept = 0;
      uint64_t value = 0;
      if (!get_u32(Pfile, &arg) || !get_u64(Pfile, &value) || !get_u32(Pfile, &kept)) {
        std::fprintf(stderr, "engine_agrees: stream cut in section %s\n", name);
        return 2;
      }
      bool same = true;
      if (Pfilter) {
        same = float_bits(Pfilter->kernel(bits_float(arg))) == kept;
        if (widest) g_evaluated[arg >> 6] |= uint64_t{1} << (arg & 63);
      } else if (section == "power_decode" || section == "srgb_decode") {
        const linscale::ColourTables& t = section == "power_decode" ? *Ppower : *Psrgb;
        same = arg < 256 && float_bits(t.byte_to_linear[arg]) == kept;
      } else if (section == "power_encode" || section == "srgb_encode") {
        const linscale::ColourTables& t = section == "power_encode" ? *Ppower : *Psrgb;
        same = arg < 4096 && t.linear_to_byte[arg] == encode_byte(bits_float(kept));
      } else {
        std::fprintf(stderr, "engine_agrees: unknown section %s\n", name);
        return 2;
      }
      ++checked;
      if (!same && section_differ++ == 0) {
        std::printf("engine_agrees: %s differs from the engine at argument 0x%08x\n", name,
                    static_cast<unsigned>(arg));
      }
    }
    differ += section_differ;
  }

  // The engine's own table builder, through a recording kernel of the
  // widest support, over the same grid.
  for (int32_t v = 0; v < STUDY_VARIANT_COUNT; ++v) {
    for (int32_t s = 0; s < STUDY_SIZE_COUNT && study_sizes[s] <= max_size; ++s) {
      for (int32_t d = 0; d < STUDY_SIZE_COUNT && study_sizes[d] <= max_size; ++d) {
        linscale::ContributorList* Ptable = linscale::build_contributor_table(
            study_sizes[s], study_sizes[d], linscale::EDGE_CLAMP, recording_kernel,
            STUDY_WIDEST_SUPPORT, study_variants[v][0], study_variants[v][1]);
        linscale::free_contributor_table(Ptable);
      }
    }
  }
  std::printf("engine_agrees: %llu values checked against the engine (%d kernels, 4 colour "
              "tables), %llu differ; %llu kernel arguments of the engine's table builder, %llu "
              "not evaluated\n",
              static_cast<unsigned long long>(checked), kernel_sections,
              static_cast<unsigned long long>(differ),
              static_cast<unsigned long long>(g_recorded),
              static_cast<unsigned long long>(g_missing));
  if (g_missing) {
    std::printf("engine_agrees: first argument not evaluated: 0x%08x\n",
                static_cast<unsigned>(g_first_missing));
  }
  return differ == 0 && g_missing == 0 && kernel_sections == 7 ? 0 : 1;
}
