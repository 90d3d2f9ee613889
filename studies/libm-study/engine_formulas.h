/* The engine's C-library-dependent formulas, restated in C: the windowed
 * kernels of engine/src/filters.cpp and the transfer curves of
 * engine/src/colour_tables.cpp, with the same operations in the same order
 * (double, then rounded to float as the engine rounds). Each returns the
 * double the engine rounds and stores the float it keeps through Pkept.
 * engine_agrees.cpp proves these match the engine bit for bit. */
#ifndef LINSCALE_LIBM_STUDY_ENGINE_FORMULAS_H
#define LINSCALE_LIBM_STUDY_ENGINE_FORMULAS_H

#include <math.h>
#include <stdint.h>

#define ENGINE_PI 3.141592653589793
#define ENGINE_TWO_PI 6.283185307179586
#define ENGINE_ONE_SIXTH (1.0f / 6.0f)
#define ENGINE_SMALL_WEIGHT_THRESHOLD 1.25e-5f
#define ENGINE_SINC_SERIES_LIMIT 0.01f
#define ENGINE_BLACKMAN_A0 0.4265907108783722f
#define ENGINE_BLACKMAN_A1 0.49656063318252563f
#define ENGINE_BLACKMAN_A2 0.07684867084026337f
#define ENGINE_KAISER_ALPHA 4.122587680816650390625f
#define ENGINE_POWER_ENCODE_EXPONENT 0.5714286f

static inline double normalized_sinc(double x) {
  const double y = x * ENGINE_PI;
  const double limit = ENGINE_SINC_SERIES_LIMIT;
  if (y < limit && y > -limit) {
    return (y * y) * ((y * y) / 120 + (-(double)ENGINE_ONE_SIXTH)) + 1;
  }
  return sin(y) / y;
}

static inline float snap_small_weight(double v) {
  if (fabs(v) < (double)ENGINE_SMALL_WEIGHT_THRESHOLD) return 0.0f;
  return (float)v;
}

static inline double blackman_window(double u) {
  return (cos(ENGINE_PI * u) * (double)ENGINE_BLACKMAN_A1 + (double)ENGINE_BLACKMAN_A0) +
         cos(ENGINE_TWO_PI * u) * (double)ENGINE_BLACKMAN_A2;
}

static inline double bessel_i0(double x) {
  const double h = 0.5 * x;
  double sum = 1.0;
  double term = 1.0;
  double sq = 1.0;
  int n = 0;
  while (sq > sum * 1e-16) {
    n = n + 1;
    term = (h / (double)n) * term;
    sq = term * term;
    sum = sum + sq;
  }
  return sum;
}

static inline double kaiser_window(double alpha, double w, double x) {
  const double r = x / w;
  return bessel_i0(sqrt(1 - r * r) * alpha) / bessel_i0(alpha);
}

/* The windowed filters, in the order of the engine's table. */
enum {
  STUDY_LANCZOS3,
  STUDY_BLACKMAN,
  STUDY_LANCZOS4,
  STUDY_LANCZOS6,
  STUDY_LANCZOS12,
  STUDY_KAISER,
  STUDY_GAUSSIAN,
  STUDY_FILTER_COUNT
};

static const char* const study_filter_names[STUDY_FILTER_COUNT] = {
    "lanczos3", "blackman", "lanczos4", "lanczos6", "lanczos12", "kaiser", "gaussian"};
static const float study_filter_supports[STUDY_FILTER_COUNT] = {3.0f, 3.0f,  4.0f, 6.0f,
                                                                12.0f, 3.0f, 1.25f};

/* The kernel's value at t (the engine's common frame: fold, cut off at the
 * support); the double before snapping goes through Pdouble (0 when cut). */
static inline float study_kernel(int filter, float t, double* Pdouble) {
  const float support = study_filter_supports[filter];
  double v = 0.0;
  if (t < 0.0f) t = -t;
  *Pdouble = 0.0;
  if (!(t < support)) return 0.0f;
  switch (filter) {
    case STUDY_LANCZOS3:
    case STUDY_LANCZOS4:
    case STUDY_LANCZOS6:
    case STUDY_LANCZOS12: {
      const float u = t / support;
      v = normalized_sinc(t) * normalized_sinc(u);
      break;
    }
    case STUDY_BLACKMAN: {
      const float u = t / support;
      v = normalized_sinc(t) * blackman_window(u);
      break;
    }
    case STUDY_KAISER:
      v = normalized_sinc(t) * kaiser_window(ENGINE_KAISER_ALPHA, (double)support, t);
      break;
    default: { /* STUDY_GAUSSIAN */
      const float exponent = (-2.0f * t) * t;
      const float u = t / support;
      const double density = exp((double)exponent) * sqrt(0.6366197723675814);
      v = density * blackman_window(u);
      break;
    }
  }
  *Pdouble = v;
  return snap_small_weight(v);
}

/* The colour tables' entries: decode tables are indexed by the byte i
 * (0..255), encode tables by the 1/4096 step i (0..4095). */
static inline float study_power_decode(int i, double* Pdouble) {
  const float x = (float)i / 255.0f;
  *Pdouble = pow((double)x, (double)1.75f);
  return (float)*Pdouble;
}

static inline float study_power_encode(int i, double* Pdouble) {
  const float x = (float)i * (1.0f / 4096.0f);
  *Pdouble = pow((double)x, (double)ENGINE_POWER_ENCODE_EXPONENT);
  return (float)*Pdouble;
}

static inline float study_srgb_decode(int i, double* Pdouble) {
  const float x = (float)i / 255.0f;
  const double d = x;
  *Pdouble = d <= 0.04045 ? d / 12.92 : pow((d + 0.055) / 1.055, 2.4);
  return (float)*Pdouble;
}

static inline float study_srgb_encode(int i, double* Pdouble) {
  const float x = (float)i * (1.0f / 4096.0f);
  const double d = x;
  *Pdouble = d <= 0.0031308 ? 12.92 * d : 1.055 * pow(d, 1.0 / 2.4) - 0.055;
  return (float)*Pdouble;
}

/* The byte an encode table keeps for the float v. */
static inline uint8_t study_encode_byte(float v) {
  const float f = v * 255.0f + 0.5f;
  if (!(f >= 0.0f)) return 0;
  if (f >= 255.0f) return 255;
  return (uint8_t)(int32_t)f;
}

#endif
