// The filter kernels and their table.
//
// Each filter is one struct: its name, its support and its formula. The
// support is the cut-off every kernel applies and, for the windowed kernels,
// the window's radius, so it is written once. The table only gives the order.
//
// Polynomial kernels stay in float throughout. Windowed kernels widen to
// double, multiply there and snap negligible products to exactly 0, so that
// sinc's residue at integer distances never becomes a contributor entry.
#include "linscale/filters.h"

#include <cfloat>
#include <cmath>
#include <cstring>

// Every float operation in the engine must round to float. A compiler that
// evaluates float arithmetic in double (GCC's strict modes on s390x do, in C)
// would change results; -fexcess-precision=fast restores float evaluation.
static_assert(FLT_EVAL_METHOD == 0, "float arithmetic must be evaluated in float");

namespace linscale {
namespace {

constexpr double PI = 3.141592653589793;
constexpr double TWO_PI = 6.283185307179586;
constexpr float ONE_SIXTH = 1.0f / 6.0f;
constexpr float ONE_THIRD = 1.0f / 3.0f;
constexpr float TWO_THIRDS = 2.0f / 3.0f;
constexpr float SMALL_WEIGHT_THRESHOLD = 1.25e-5f;
constexpr float SINC_SERIES_LIMIT = 0.01f;

// Exact Blackman coefficients 7938/18608, 9240/18608, 1430/18608, each rounded to float.
constexpr float BLACKMAN_A0 = 0.4265907108783722f;
constexpr float BLACKMAN_A1 = 0.49656063318252563f;
constexpr float BLACKMAN_A2 = 0.07684867084026337f;

// float(exp(0.4 * log(11.122596799999998)) + 1.5014944): the Kaiser shape parameter.
constexpr float KAISER_ALPHA = 4.122587680816650390625f;

double normalized_sinc(double x) {
  const double y = x * PI;
  const double limit = SINC_SERIES_LIMIT;
  if (y < limit && y > -limit) {
    return (y * y) * ((y * y) / 120 + (-static_cast<double>(ONE_SIXTH))) + 1;
  }
  return std::sin(y) / y;
}

float snap_small_weight(double v) {
  if (std::fabs(v) < static_cast<double>(SMALL_WEIGHT_THRESHOLD)) return 0.0f;
  return static_cast<float>(v);
}

double blackman_window(double u) {
  return (std::cos(PI * u) * static_cast<double>(BLACKMAN_A1) + static_cast<double>(BLACKMAN_A0)) +
         std::cos(TWO_PI * u) * static_cast<double>(BLACKMAN_A2);
}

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

double kaiser_window(double alpha, double w, double x) {
  const double r = x / w;
  return bessel_i0(std::sqrt(1 - r * r) * alpha) / bessel_i0(alpha);
}

float mitchell_netravali_cubic(float t, float B, float C) {
  const float s = t * t;
  if (t < 0.0f) t = -t;
  if (t < 1.0f) {
    return ((((12.0f - 9.0f * B) - 6.0f * C) * (t * s) + ((12.0f * B - 18.0f) + 6.0f * C) * s) +
            (6.0f - 2.0f * B)) /
           6.0f;
  }
  if (t < 2.0f) {
    return (((((-1.0f * B) - 6.0f * C) * (t * s) + (6.0f * B + 30.0f * C) * s) +
             ((-12.0f * B) - 48.0f * C) * t) +
            (8.0f * B + 24.0f * C)) /
           6.0f;
  }
  return 0.0f;
}

// Called only below the quadratics' support (1.5), which the common frame has
// already tested, so the cut-off is not repeated here.
float quadratic_kernel(float t, float R) {
  if (t < 0.0f) t = -t;
  const float s = t * t;
  if (t <= 0.5f) return ((-2.0f * R) * s) + ((R + 1.0f) * 0.5f);
  return ((R * s) + (((-2.0f * R) - 0.5f) * t)) + ((R + 1.0f) * 0.75f);
}

// A filter is a struct with NAME, SUPPORT and value(t). value() of an even
// filter sees t folded to |t| and strictly below SUPPORT; "box" is the one
// uneven filter and gets the signed argument.

struct Box {
  static constexpr char NAME[] = "box";
  static constexpr float SUPPORT = 0.5f;
  static constexpr bool EVEN = false;
  static float value(float t) { return (t >= -SUPPORT && t < SUPPORT) ? 1.0f : 0.0f; }
};

struct Tent {
  static constexpr char NAME[] = "tent";
  static constexpr float SUPPORT = 1.0f;
  static constexpr bool EVEN = true;
  static float value(float t) { return 1.0f - t; }
};

struct Bell {
  static constexpr char NAME[] = "bell";
  static constexpr float SUPPORT = 1.5f;
  static constexpr bool EVEN = true;
  static float value(float t) {
    if (t < 0.5f) return 0.75f - (t * t);
    const float u = t - 1.5f;
    return (u * u) * 0.5f;
  }
};

struct BSpline {
  static constexpr char NAME[] = "b-spline";
  static constexpr float SUPPORT = 2.0f;
  static constexpr bool EVEN = true;
  static float value(float t) {
    if (t < 1.0f) {
      const float s = t * t;
      return ((0.5f * s) * t - s) + TWO_THIRDS;
    }
    const float u = 2.0f - t;
    return ((u * u) * u) * ONE_SIXTH;
  }
};

struct Mitchell {
  static constexpr char NAME[] = "mitchell";
  static constexpr float SUPPORT = 2.0f;
  static constexpr bool EVEN = true;
  static float value(float t) { return mitchell_netravali_cubic(t, ONE_THIRD, ONE_THIRD); }
};

// sinc windowed by a sinc stretched over the support, one lobe per unit.
template <int LOBES>
struct Lanczos {
  static constexpr float SUPPORT = static_cast<float>(LOBES);
  static constexpr bool EVEN = true;
  static float value(float t) {
    const float u = t / SUPPORT;
    return snap_small_weight(normalized_sinc(t) * normalized_sinc(u));
  }
};

struct Lanczos3 : Lanczos<3> {
  static constexpr char NAME[] = "lanczos3";
};

struct Lanczos4 : Lanczos<4> {
  static constexpr char NAME[] = "lanczos4";
};

struct Lanczos6 : Lanczos<6> {
  static constexpr char NAME[] = "lanczos6";
};

struct Lanczos12 : Lanczos<12> {
  static constexpr char NAME[] = "lanczos12";
};

struct Blackman {
  static constexpr char NAME[] = "blackman";
  static constexpr float SUPPORT = 3.0f;
  static constexpr bool EVEN = true;
  static float value(float t) {
    const float u = t / SUPPORT;
    return snap_small_weight(normalized_sinc(t) * blackman_window(u));
  }
};

struct Kaiser {
  static constexpr char NAME[] = "kaiser";
  static constexpr float SUPPORT = 3.0f;
  static constexpr bool EVEN = true;
  static float value(float t) {
    return snap_small_weight(normalized_sinc(t) *
                             kaiser_window(KAISER_ALPHA, static_cast<double>(SUPPORT), t));
  }
};

// Normal density of standard deviation 0.5, tapered by a Blackman window
// stretched over the support.
struct Gaussian {
  static constexpr char NAME[] = "gaussian";
  static constexpr float SUPPORT = 1.25f;
  static constexpr bool EVEN = true;
  static float value(float t) {
    const float exponent = (-2.0f * t) * t;
    const float u = t / SUPPORT;
    const double density = std::exp(static_cast<double>(exponent)) * std::sqrt(0.6366197723675814);
    return snap_small_weight(density * blackman_window(u));
  }
};

struct CatmullRom {
  static constexpr char NAME[] = "catmullrom";
  static constexpr float SUPPORT = 2.0f;
  static constexpr bool EVEN = true;
  static float value(float t) { return mitchell_netravali_cubic(t, 0.0f, 0.5f); }
};

struct QuadraticInterp {
  static constexpr char NAME[] = "quadratic_interp";
  static constexpr float SUPPORT = 1.5f;
  static constexpr bool EVEN = true;
  static float value(float t) { return quadratic_kernel(t, 1.0f); }
};

struct QuadraticApprox {
  static constexpr char NAME[] = "quadratic_approx";
  static constexpr float SUPPORT = 1.5f;
  static constexpr bool EVEN = true;
  static float value(float t) { return quadratic_kernel(t, 0.5f); }
};

struct QuadraticMix {
  static constexpr char NAME[] = "quadratic_mix";
  static constexpr float SUPPORT = 1.5f;
  static constexpr bool EVEN = true;
  static float value(float t) { return quadratic_kernel(t, 0.8f); }
};

// The frame every kernel shares: fold t to |t| and give 0 unless it lies
// strictly inside the support (so also for NaN and infinities).
template <class Filter>
float kernel_of(float t) {
  if constexpr (Filter::EVEN) {
    if (t < 0.0f) t = -t;
    if (!(t < Filter::SUPPORT)) return 0.0f;
  }
  return Filter::value(t);
}

template <class Filter>
constexpr FilterEntry entry_of() {
  static_assert(sizeof Filter::NAME <= FILTER_NAME_SIZE, "name too long for its field");
  FilterEntry e{};
  for (size_t i = 0; i < sizeof Filter::NAME; ++i) e.name[i] = Filter::NAME[i];
  e.kernel = kernel_of<Filter>;
  e.support = Filter::SUPPORT;
  return e;
}

}  // namespace

// Built at compile time: constant before any code runs.
const FilterEntry filter_table[FILTER_COUNT] = {
    entry_of<Box>(),        entry_of<Tent>(),       entry_of<Bell>(),
    entry_of<BSpline>(),    entry_of<Mitchell>(),   entry_of<Lanczos3>(),
    entry_of<Blackman>(),   entry_of<Lanczos4>(),   entry_of<Lanczos6>(),
    entry_of<Lanczos12>(),  entry_of<Kaiser>(),     entry_of<Gaussian>(),
    entry_of<CatmullRom>(), entry_of<QuadraticInterp>(), entry_of<QuadraticApprox>(),
    entry_of<QuadraticMix>(),
};

const FilterEntry* find_filter(const char* name) {
  if (name == nullptr) name = DEFAULT_FILTER_NAME;
  for (const FilterEntry& entry : filter_table) {
    if (std::strcmp(entry.name, name) == 0) return &entry;
  }
  return nullptr;
}

int32_t filter_count() { return FILTER_COUNT; }

const char* filter_name_at(int32_t index) {
  if (index < 0 || index >= FILTER_COUNT) return nullptr;
  return filter_table[index].name;
}

}  // namespace linscale
