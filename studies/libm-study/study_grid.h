/* The sizes and (kernel scale, source offset) variants the study covers,
 * shared by libm_values.c and engine_agrees.cpp. */
#ifndef LINSCALE_LIBM_STUDY_GRID_H
#define LINSCALE_LIBM_STUDY_GRID_H

#include <stdint.h>

/* Common lengths up to 4096; every src -> dst pair among them is used. The
 * "small" grid (for emulators) keeps those up to 512. */
static const int32_t study_sizes[] = {
    1,    2,    3,    4,    5,    6,    7,    8,    10,   12,   15,   16,   20,   24,
    25,   30,   32,   40,   48,   50,   60,   64,   72,   75,   80,   96,   100,  120,
    128,  144,  150,  160,  192,  200,  240,  256,  300,  320,  360,  384,  400,  480,
    500,  512,  600,  640,  720,  768,  800,  960,  1000, 1024, 1080, 1200, 1280, 1440,
    1536, 1600, 1920, 2000, 2048, 2160, 2400, 2560, 2880, 3000, 3072, 3840, 4000, 4096};
#define STUDY_SIZE_COUNT ((int32_t)(sizeof study_sizes / sizeof study_sizes[0]))
#define STUDY_FULL_MAX 4096
#define STUDY_SMALL_MAX 512

/* (kernel scale, source offset): the default and a few others. */
static const float study_variants[][2] = {{1.0f, 0.0f}, {0.75f, 0.25f}, {1.6f, -0.4f}, {1.0f, 0.5f}};
#define STUDY_VARIANT_COUNT ((int32_t)(sizeof study_variants / sizeof study_variants[0]))

/* Every |t| below the widest support (lanczos12's) is evaluated. */
#define STUDY_WIDEST_SUPPORT 12.0f

#endif
