/* Writes, to standard output, every value of the engine's C-library-
 * dependent formulas at the arguments our contributor tables use: the
 * windowed kernels at every distinct |t| that build_contributor_table passes
 * them for each src -> dst pair of a grid of sizes (study_grid.h), with
 * default and other kernel scales and source offsets, and every entry of
 * the colour tables. Built once per C library (glibc, musl, cross glibc);
 * compare_values.c compares the streams and engine_agrees.cpp checks one
 * against the engine.
 *
 *   libm_values full|small > values.bin
 *
 * The stream: "LMS1", then per section a 16-byte name, a u64 record count
 * and the records {u32 argument bits, u64 double bits, u32 float bits}, all
 * little-endian whatever the host. */
#include <float.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "engine_formulas.h"
#include "study_grid.h"

/* The engine rounds every float operation to float; a compiler that keeps
 * floats in double (GCC's strict C modes on s390x) would change arguments. */
#if FLT_EVAL_METHOD != 0
#error "float must be evaluated in float: build with -fexcess-precision=fast"
#endif

static uint32_t float_bits(float f) {
  uint32_t b;
  memcpy(&b, &f, sizeof b);
  return b;
}

static float bits_float(uint32_t b) {
  float f;
  memcpy(&f, &b, sizeof f);
  return f;
}

/* build_contributor_table's window and argument arithmetic, with the
 * widest support, recording |t| for every (destination, source) pair in a
 * map with one bit per float below the widest support (indexed by its
 * bits); a smaller support's arguments are the ones below it. */
static void mark_arguments(uint64_t* Pmap, int32_t src_len, int32_t dst_len, float kernel_scale,
                           float src_offset) {
  const float support = STUDY_WIDEST_SUPPORT;
  const float inv_kernel_scale = 1.0f / kernel_scale;
  const float scale = (float)dst_len / (float)src_len;
  const int reduced = 1.0f > scale;
  const float half_width = reduced ? (support / scale) * kernel_scale : support * kernel_scale;
  const uint32_t limit = float_bits(STUDY_WIDEST_SUPPORT);
  for (int32_t i = 0; i < dst_len; ++i) {
    const float src_center = (((float)i + 0.5f) / scale - 0.5f) + src_offset;
    const float lo = src_center - half_width;
    const float hi = src_center + half_width;
    const int32_t first = (int32_t)(float)floor((double)lo);
    const int32_t last = (int32_t)(float)ceil((double)hi);
    for (int32_t j = first; j <= last; ++j) {
      const float distance = src_center - (float)j;
      const float t = reduced ? (distance * scale) * inv_kernel_scale : distance * inv_kernel_scale;
      const uint32_t b = float_bits(t) & 0x7FFFFFFFu;
      if (b < limit) Pmap[b >> 6] |= (uint64_t)1 << (b & 63);
    }
  }
}

static void put_u32(uint32_t v) {
  unsigned char b[4];
  for (int i = 0; i < 4; ++i) b[i] = (unsigned char)(v >> (8 * i));
  fwrite(b, 1, 4, stdout);
}

static void put_u64(uint64_t v) {
  unsigned char b[8];
  for (int i = 0; i < 8; ++i) b[i] = (unsigned char)(v >> (8 * i));
  fwrite(b, 1, 8, stdout);
}

static void put_record(uint32_t arg_bits, double d, float f) {
  uint64_t db;
  memcpy(&db, &d, sizeof db);
  put_u32(arg_bits);
  put_u64(db);
  put_u32(float_bits(f));
}

static void put_section(const char* name, uint64_t count) {
  char padded[16] = {0};
  strncpy(padded, name, sizeof padded - 1);
  fwrite(padded, 1, sizeof padded, stdout);
  put_u64(count);
}

static uint64_t count_below(const uint64_t* Pmap, uint32_t limit) {
  uint64_t n = 0;
  for (uint32_t w = 0; w < (limit >> 6); ++w) n += (uint64_t)__builtin_popcountll(Pmap[w]);
  for (uint32_t b = limit & ~63u; b < limit; ++b) n += (Pmap[b >> 6] >> (b & 63)) & 1;
  return n;
}

int main(int argc, char** argv) {
  int32_t max_size = STUDY_FULL_MAX;
  if (argc != 2 || (strcmp(argv[1], "full") != 0 && strcmp(argv[1], "small") != 0)) {
    fprintf(stderr, "usage: libm_values full|small > values.bin\n");
    return 2;
  }
  if (strcmp(argv[1], "small") == 0) max_size = STUDY_SMALL_MAX;

  const uint32_t limit = float_bits(STUDY_WIDEST_SUPPORT);
  uint64_t* Pmap = calloc((limit >> 6) + 1, sizeof(uint64_t));
  if (!Pmap) {
    fprintf(stderr, "libm_values: out of memory\n");
    return 1;
  }
  for (int32_t v = 0; v < STUDY_VARIANT_COUNT; ++v)
    for (int32_t s = 0; s < STUDY_SIZE_COUNT && study_sizes[s] <= max_size; ++s)
      for (int32_t d = 0; d < STUDY_SIZE_COUNT && study_sizes[d] <= max_size; ++d)
        mark_arguments(Pmap, study_sizes[s], study_sizes[d], study_variants[v][0],
                       study_variants[v][1]);

  uint64_t total = 0;
  fwrite("LMS1", 1, 4, stdout);
  for (int f = 0; f < STUDY_FILTER_COUNT; ++f) {
    const uint32_t below = float_bits(study_filter_supports[f]);
    const uint64_t count = count_below(Pmap, below);
    put_section(study_filter_names[f], count);
    total += count;
    for (uint32_t b = 0; b < below; ++b) {
      if (Pmap[b >> 6] == 0) {
        b |= 63; /* skip the empty word */
        continue;
      }
      if (!((Pmap[b >> 6] >> (b & 63)) & 1)) continue;
      double d;
      const float k = study_kernel(f, bits_float(b), &d);
      put_record(b, d, k);
    }
  }
  struct {
    const char* name;
    int32_t size;
    float (*entry)(int, double*);
  } tables[] = {{"power_decode", 256, study_power_decode},
                {"power_encode", 4096, study_power_encode},
                {"srgb_decode", 256, study_srgb_decode},
                {"srgb_encode", 4096, study_srgb_encode}};
  for (size_t t = 0; t < sizeof tables / sizeof tables[0]; ++t) {
    put_section(tables[t].name, (uint64_t)tables[t].size);
    total += (uint64_t)tables[t].size;
    for (int32_t i = 0; i < tables[t].size; ++i) {
      double d;
      const float v = tables[t].entry(i, &d);
      put_record((uint32_t)i, d, v);
    }
  }
  free(Pmap);
  fprintf(stderr, "   %llu values\n", (unsigned long long)total);
  return fflush(stdout) == 0 ? 0 : 1;
}
