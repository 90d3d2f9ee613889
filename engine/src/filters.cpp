// The sixteen filter kernels and their table.
//
// Polynomial kernels stay in float throughout. Windowed kernels widen to
// double, multiply there and snap negligible products to exactly 0, so that
// sinc's residue at integer distances never becomes a contributor entry.
#include "linscale/filters.h"

#include <cmath>
#include <cstring>

namespace linscale {
namespace {

constexpr double PI = 3.141592653589793;
constexpr double TWO_PI = 6.283185307179586;
constexpr float ONE_SIXTH = 1.0f / 6.0f;
constexpr float ONE_THIRD = 1.0f / 3.0f;
constexpr float TWO_THIRDS = 2.0f / 3.0f;
// Compared with the double product, before it is rounded to float.
constexpr float SMALL_WEIGHT_THRESHOLD = 1.25e-5f;
// Bounds y = PI * x, not x itself, so the series covers |x| below about 0.0032.
constexpr float SINC_SERIES_LIMIT = 0.01f;

// Exact Blackman coefficients 7938/18608, 9240/18608, 1430/18608, each rounded to float.
constexpr float BLACKMAN_A0 = 0.4265907108783722f;
constexpr float BLACKMAN_A1 = 0.49656063318252563f;
constexpr float BLACKMAN_A2 = 0.07684867084026337f;

// float(exp(0.4 * log(11.122596799999998)) + 1.5014944): the Kaiser shape parameter.
constexpr float KAISER_ALPHA = 4.122587680816650390625f;

// Shared first steps of every kernel but "box": fold t to |t| and report
// whether it lies strictly inside the support (false for NaN and infinities).
inline bool fold_into_support(float& t, float support) {
  if (t < 0.0f) t = -t;
  return t < support;
}

// sin(PI * x) / (PI * x). Near zero the series 1 - y^2/6 + y^4/120 replaces the quotient, which
// would be 0/0 at x = 0; there it gives exactly 1. ONE_SIXTH is a widened float, so a double 1.0/6
// would change the low bits.
double normalized_sinc(double x) {
  const double y = x * PI;
  const double limit = SINC_SERIES_LIMIT;
  if (y < limit && y > -limit) {
    return (y * y) * ((y * y) / 120 + (-static_cast<double>(ONE_SIXTH))) + 1;
  }
  return std::sin(y) / y;
}

// At t = 1 the sine of PI leaves a sinc of about 4e-17 instead of 0, which this turns into a true
// zero.
float snap_small_weight(double v) {
  if (std::fabs(v) < static_cast<double>(SMALL_WEIGHT_THRESHOLD)) return 0.0f;
  return static_cast<float>(v);
}

// u runs from 0 at the centre to 1 at the edge of the support. The window is about 1 at u = 0 and
// about 0.0069 at u = 1, so it does not quite reach zero.
double blackman_window(double u) {
  return (std::cos(PI * u) * static_cast<double>(BLACKMAN_A1) + static_cast<double>(BLACKMAN_A0)) +
         std::cos(TWO_PI * u) * static_cast<double>(BLACKMAN_A2);
}

// Power series of the modified Bessel function I0: term holds h^n / n! and sum collects its
// squares. It stops once a square no longer matters at double precision; x = 0 gives 1 after one
// step.
double bessel_i0(double x) {
  const double h = 0.5 * x;
  double sum = 1.0;
  double term = 1.0;
  double sq = 1.0;
  int n = 0;
  while (sq > sum * 1e-16) {
    n = n + 1;
    term = (h / static_cast<double>(n)) * term;
    sq = term * term;
    sum = sum + sq;
  }
  return sum;
}

// Needs |x| <= w, or the square root gets a negative argument and yields NaN; kaiser_kernel's
// support check ensures it. The result is 1 at x = 0 and falls to 1 / I0(alpha) at the edge.
double kaiser_window(double alpha, double w, double x) {
  const double r = x / w;
  return bessel_i0(std::sqrt(1 - r * r) * alpha) / bessel_i0(alpha);
}

// Two cubic pieces in |t|, both scaled by 6 until the final division. B = 0, C = 0.5 gives 1 at t
// = 0 and 0 at t = 1.
float mitchell_netravali_cubic(float t, float B, float C) {
  const float s = t * t;
  if (t < 0.0f) t = -t;
  if (t < 1.0f) {
    return ((((12.0f - 9.0f * B) - 6.0f * C) * (t * s) + ((12.0f * B - 18.0f) + 6.0f * C) * s) +
            (6.0f - 2.0f * B)) /
           6.0f;
  }
  // The outer piece joins the inner one at t = 1: with B = C = 1/3 both give 1/18.
  if (t < 2.0f) {
    return (((((-1.0f * B) - 6.0f * C) * (t * s) + (6.0f * B + 30.0f * C) * s) +
             ((-12.0f * B) - 48.0f * C) * t) +
            (8.0f * B + 24.0f * C)) /
           6.0f;
  }
  return 0.0f;
}

// Two parabolas that meet at 0.5 when t = 0.5 and reach 0 at t = 1.5, whatever R is. R sets the
// peak, (R + 1) / 2.
float quadratic_kernel(float t, float R) {
  if (t < 0.0f) t = -t;
  // Written as a negated comparison so that NaN also returns 0.
  if (!(t < 1.5f)) return 0.0f;
  const float s = t * t;
  if (t <= 0.5f) return ((-2.0f * R) * s) + ((R + 1.0f) * 0.5f);
  return ((R * s) + (((-2.0f * R) - 0.5f) * t)) + ((R + 1.0f) * 0.75f);
}

// Half open and therefore not folded to |t|: -0.5 counts and 0.5 does not, so a sample midway
// between two unit-spaced centres belongs to just one of them.
float box_kernel(float t) { return (t >= -0.5f && t < 0.5f) ? 1.0f : 0.0f; }

float tent_kernel(float t) {
  if (!fold_into_support(t, 1.0f)) return 0.0f;
  return 1.0f - t;
}

float bell_kernel(float t) {
  if (!fold_into_support(t, 1.5f)) return 0.0f;
  // Both pieces give 0.5 at t = 0.5.
  if (t < 0.5f) return 0.75f - (t * t);
  const float u = t - 1.5f;
  return (u * u) * 0.5f;
}

float b_spline_kernel(float t) {
  if (!fold_into_support(t, 2.0f)) return 0.0f;
  // Both pieces give 1/6 at t = 1.
  if (t < 1.0f) {
    const float s = t * t;
    return ((0.5f * s) * t - s) + TWO_THIRDS;
  }
  const float u = 2.0f - t;
  return ((u * u) * u) * ONE_SIXTH;
}

float mitchell_kernel(float t) {
  if (!fold_into_support(t, 2.0f)) return 0.0f;
  return mitchell_netravali_cubic(t, ONE_THIRD, ONE_THIRD);
}

float catmullrom_kernel(float t) {
  if (!fold_into_support(t, 2.0f)) return 0.0f;
  return mitchell_netravali_cubic(t, 0.0f, 0.5f);
}

// sinc windowed by a sinc stretched over `lobes`.
template <int lobes>
float lanczos_kernel(float t) {
  if (!fold_into_support(t, static_cast<float>(lobes))) return 0.0f;
  const float u = t / static_cast<float>(lobes);
  // With 3 lobes and t = 1.5 this is sinc(1.5) * sinc(0.5), about -0.212 * 0.637 = -0.135.
  return snap_small_weight(normalized_sinc(t) * normalized_sinc(u));
}

float blackman_kernel(float t) {
  if (!fold_into_support(t, 3.0f)) return 0.0f;
  const float u = t / 3.0f;
  return snap_small_weight(normalized_sinc(t) * blackman_window(u));
}

float kaiser_kernel(float t) {
  if (!fold_into_support(t, 3.0f)) return 0.0f;
  return snap_small_weight(normalized_sinc(t) * kaiser_window(KAISER_ALPHA, 3.0, t));
}

// The density is sqrt(2 / pi) * exp(-2 * t^2), so the weight at t = 0 is about 0.798, not 1. The
// exponent is formed in float and only then widened.
float gaussian_kernel(float t) {
  if (!fold_into_support(t, 1.25f)) return 0.0f;
  const float exponent = (-2.0f * t) * t;
  const float u = t / 1.25f;
  const double density = std::exp(static_cast<double>(exponent)) * std::sqrt(0.6366197723675814);
  return snap_small_weight(density * blackman_window(u));
}

// R = 1 gives 1 at t = 0 and 0 at t = 1, so samples on the grid are reproduced.
float quadratic_interp_kernel(float t) {
  if (!fold_into_support(t, 1.5f)) return 0.0f;
  return quadratic_kernel(t, 1.0f);
}

// R = 0.5 gives 0.75 at t = 0 and 0.125 at t = 1, so even samples on the grid are smoothed.
float quadratic_approx_kernel(float t) {
  if (!fold_into_support(t, 1.5f)) return 0.0f;
  return quadratic_kernel(t, 0.5f);
}

// R = 0.8 lies between the two: 0.9 at t = 0 and 0.05 at t = 1.
float quadratic_mix_kernel(float t) {
  if (!fold_into_support(t, 1.5f)) return 0.0f;
  return quadratic_kernel(t, 0.8f);
}

}  // namespace

// The row order is the index order of filter_name_at. The last value of each row must match the
// support its kernel tests for, and FILTER_COUNT must match the number of rows, since find_filter
// compares the name in every slot.
const FilterEntry filter_table[FILTER_COUNT] = {
    {"box", box_kernel, 0.5f},
    {"tent", tent_kernel, 1.0f},
    {"bell", bell_kernel, 1.5f},
    {"b-spline", b_spline_kernel, 2.0f},
    {"mitchell", mitchell_kernel, 2.0f},
    {"lanczos3", lanczos_kernel<3>, 3.0f},
    {"blackman", blackman_kernel, 3.0f},
    {"lanczos4", lanczos_kernel<4>, 4.0f},
    {"lanczos6", lanczos_kernel<6>, 6.0f},
    {"lanczos12", lanczos_kernel<12>, 12.0f},
    {"kaiser", kaiser_kernel, 3.0f},
    {"gaussian", gaussian_kernel, 1.25f},
    {"catmullrom", catmullrom_kernel, 2.0f},
    {"quadratic_interp", quadratic_interp_kernel, 1.5f},
    {"quadratic_approx", quadratic_approx_kernel, 1.5f},
    {"quadratic_mix", quadratic_mix_kernel, 1.5f},
};

// Null selects the default filter. The match is exact, including case, and an unknown name gives
// nullptr. The result points into the static table, so nobody frees it.
const FilterEntry* find_filter(const char* name) {
  if (name == nullptr) name = DEFAULT_FILTER_NAME;
  for (const FilterEntry& entry : filter_table) {
    if (std::strcmp(entry.name, name) == 0) return &entry;
  }
  return nullptr;
}

int32_t filter_count() { return FILTER_COUNT; }

// An index out of range gives nullptr rather than reading past the table.
const char* filter_name_at(int32_t index) {
  if (index < 0 || index >= FILTER_COUNT) return nullptr;
  return filter_table[index].name;
}

}  // namespace linscale
