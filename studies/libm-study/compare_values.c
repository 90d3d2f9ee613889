/* Compares value streams of libm_values (see there) from several C
 * libraries against the first one, section by section: how many doubles and
 * how many kept floats differ, with the first example of each.
 *
 *   compare_values glibc=a.bin musl=b.bin ...
 *
 * Streams may be pipes; they are read in step. Exit status 0 when every
 * float agrees, 1 when some float differs, 2 on a broken stream. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Checks each file's four-byte tag, then loops over sections: a header from every stream, then one
   record from every stream at a time, so memory use does not grow with the section size. Stream 0
   is the reference for names, counts, arguments and values. All reads must follow the stream order
   exactly, because nothing seeks back. This limit sizes the per-stream arrays in main. */
#define MAX_STREAMS 8

/* One record takes 16 bytes in the stream (4 + 8 + 4). It is read field by field because the
   compiler may pad this struct. */
struct Record {
  uint32_t arg;
  uint64_t value;
  uint32_t kept;
};

struct Stream {
  const char* label;
  FILE* Pfile;
};

/* Assembles the bytes least significant first, whatever the host's byte order: 78 56 34 12 gives
   0x12345678. A short read returns 0 and leaves the output untouched. */
static int get_u32(FILE* Pfile, uint32_t* Pv) {
  unsigned char b[4];
  if (fread(b, 1, 4, Pfile) != 4) return 0;
  *Pv = (uint32_t)b[0] | (uint32_t)b[1] << 8 | (uint32_t)b[2] << 16 | (uint32_t)b[3] << 24;
  return 1;
}

/* The low word comes first in the stream. */
static int get_u64(FILE* Pfile, uint64_t* Pv) {
  uint32_t lo, hi;
  if (!get_u32(Pfile, &lo) || !get_u32(Pfile, &hi)) return 0;
  *Pv = (uint64_t)hi << 32 | lo;
  return 1;
}

/* The && chain fixes the read order and stops at the first short field. */
static int get_record(FILE* Pfile, struct Record* Pr) {
  return get_u32(Pfile, &Pr->arg) && get_u64(Pfile, &Pr->value) && get_u32(Pfile, &Pr->kept);
}

/* Used only for printing; differences are decided on the raw bits. */
static double as_double(uint64_t bits) {
  double d;
  memcpy(&d, &bits, sizeof d);
  return d;
}

static float as_float(uint32_t bits) {
  float f;
  memcpy(&f, &bits, sizeof f);
  return f;
}

int main(int argc, char** argv) {
  struct Stream streams[MAX_STREAMS];
  int n = argc - 1;
  if (n < 2 || n > MAX_STREAMS) {
    fprintf(stderr, "usage: compare_values label=file label=file [...] (2..%d)\n", MAX_STREAMS);
    return 2;
  }
  for (int s = 0; s < n; ++s) {
    /* Splits at the first '=', so a=b=c gives label a and path b=c. The label points into argv,
       which outlives the streams array. */
    char* Peq = strchr(argv[s + 1], '=');
    if (!Peq) {
      fprintf(stderr, "compare_values: %s is not label=file\n", argv[s + 1]);
      return 2;
    }
    *Peq = '\0';
    streams[s].label = argv[s + 1];
    streams[s].Pfile = fopen(Peq + 1, "rb");
    char magic[4];
    if (!streams[s].Pfile || fread(magic, 1, 4, streams[s].Pfile) != 4 ||
        memcmp(magic, "LMS1", 4) != 0) {
      fprintf(stderr, "compare_values: %s is not a value stream\n", Peq + 1);
      return 2;
    }
  }

  int floats_differ = 0;
  uint64_t total_records = 0;
  uint64_t total_doubles[MAX_STREAMS] = {0}, total_floats[MAX_STREAMS] = {0};
  printf("%-14s %10s", "section", "values");
  for (int s = 1; s < n; ++s) printf("  %s vs %s: doubles, floats differ", streams[s].label,
                                     streams[0].label);
  printf("\n");
  for (;;) {
    /* 16 name bytes plus a terminator, which the memset below supplies for strcmp and printf. */
    char name[MAX_STREAMS][17];
    uint64_t count[MAX_STREAMS];
    int ended = 0;
    for (int s = 0; s < n; ++s) {
      memset(name[s], 0, sizeof name[s]);
      if (fread(name[s], 1, 16, streams[s].Pfile) != 16) {
        ++ended;
        continue;
      }
      if (!get_u64(streams[s].Pfile, &count[s])) {
        fprintf(stderr, "compare_values: %s: stream cut in a section header\n", streams[s].label);
        return 2;
      }
    }
    if (ended == n) break;
    for (int s = 1; s < n; ++s) {
      /* Testing ended first matters: a stream that has ended left its count unset. */
      if (ended || strcmp(name[s], name[0]) != 0 || count[s] != count[0]) {
        fprintf(stderr, "compare_values: %s and %s do not hold the same sections\n",
                streams[s].label, streams[0].label);
        return 2;
      }
    }
    uint64_t doubles[MAX_STREAMS] = {0}, floats[MAX_STREAMS] = {0};
    for (uint64_t i = 0; i < count[0]; ++i) {
      struct Record r[MAX_STREAMS];
      for (int s = 0; s < n; ++s) {
        if (!get_record(streams[s].Pfile, &r[s])) {
          fprintf(stderr, "compare_values: %s: stream cut in section %s\n", streams[s].label,
                  name[0]);
          return 2;
        }
      }
      for (int s = 1; s < n; ++s) {
        /* Values are comparable only at the same argument, so a mismatch stops the run instead of
           counting as a difference. */
        if (r[s].arg != r[0].arg) {
          fprintf(stderr, "compare_values: %s and %s evaluate different arguments in %s\n",
                  streams[s].label, streams[0].label, name[0]);
          return 2;
        }
        /* Bits are compared, so 0.0 and -0.0 differ. The increment runs only on a difference; its
           old value 0 selects the section's first one for printing. */
        if (r[s].value != r[0].value && doubles[s]++ == 0) {
          printf("  %s: first double difference, %s vs %s at argument 0x%08x: %.17g vs %.17g\n",
                 name[0], streams[s].label, streams[0].label, (unsigned)r[0].arg,
                 as_double(r[s].value), as_double(r[0].value));
        }
        /* Doubles can differ yet round to the same float, hence the separate count. */
        if (r[s].kept != r[0].kept && floats[s]++ == 0) {
          printf("  %s: FIRST FLOAT difference, %s vs %s at argument 0x%08x: %.9g vs %.9g\n",
                 name[0], streams[s].label, streams[0].label, (unsigned)r[0].arg,
                 (double)as_float(r[s].kept), (double)as_float(r[0].kept));
        }
      }
    }
    printf("%-14s %10llu", name[0], (unsigned long long)count[0]);
    for (int s = 1; s < n; ++s) {
      /* Lines up with the heading: for musl and glibc the width is 4 + 5 + 20 = 29, and a
         six-digit float count ends flush with it. */
      printf("  %*llu, %llu", (int)(strlen(streams[s].label) + strlen(streams[0].label) + 20),
             (unsigned long long)doubles[s], (unsigned long long)floats[s]);
      total_doubles[s] += doubles[s];
      total_floats[s] += floats[s];
      if (floats[s]) floats_differ = 1;
    }
    printf("\n");
    total_records += count[0];
  }
  printf("%-14s %10llu", "total", (unsigned long long)total_records);
  for (int s = 1; s < n; ++s) {
    printf("  %*llu, %llu", (int)(strlen(streams[s].label) + strlen(streams[0].label) + 20),
           (unsigned long long)total_doubles[s], (unsigned long long)total_floats[s]);
  }
  printf("\n");
  /* Differing doubles alone still give 0. */
  return floats_differ;
}
