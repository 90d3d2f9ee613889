// Filter table, lookup and kernel values.
//
// Kernel values are checked three ways: against the printed values of the
// well-known points, for the properties every kernel shares (support cut-off,
// non-finite arguments, symmetry, zero crossings), and bit for bit against an
// independent straight-line evaluation of each kernel's formula over a dense
// sweep of arguments, since the engine's output is defined to the last bit.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iomanip>
#include <limits>
#include <string>
#include <vector>

#include "float_bits.h"
#include "linscale/filters.h"

namespace {

using linscale::filter_count;
using linscale::filter_name_at;
using linscale::filter_table;
using linscale::FilterEntry;
using linscale::find_filter;

const FilterEntry& entry(const char* name) {
  const FilterEntry* f = find_filter(name);
  EXPECT_NE(f, nullptr) << name;
  return f ? *f : filter_table[0];
}

// The documented filters at their documented indices, the one place that
// lists them; filters added later come after them.
struct DocumentedFilter {
  const char* name;
  float support;
};
const DocumentedFilter kDocumented[] = {
    {"box", 0.5f},        {"tent", 1.0f},     {"bell", 1.5f},
    {"b-spline", 2.0f},   {"mitchell", 2.0f}, {"lanczos3", 3.0f},
    {"blackman", 3.0f},   {"lanczos4", 4.0f}, {"lanczos6", 6.0f},
    {"lanczos12", 12.0f}, {"kaiser", 3.0f},   {"gaussian", 1.25f},
    {"catmullrom", 2.0f}, {"quadratic_interp", 1.5f}, {"quadratic_approx", 1.5f},
    {"quadratic_mix", 1.5f}};
constexpr int kDocumentedCount = sizeof kDocumented / sizeof kDocumented[0];

TEST(FilterTable, OrderNamesSupportsAndEnumeration) {
  ASSERT_EQ(filter_count(), linscale::FILTER_COUNT);
  ASSERT_GE(filter_count(), kDocumentedCount);
  for (int i = 0; i < kDocumentedCount; ++i) {
    SCOPED_TRACE(kDocumented[i].name);
    EXPECT_STREQ(filter_table[i].name, kDocumented[i].name);
    EXPECT_EQ(bits(filter_table[i].support), bits(kDocumented[i].support));
  }
  for (int i = 0; i < filter_count(); ++i) {
    const char* name = filter_table[i].name;
    SCOPED_TRACE(name);
    EXPECT_NE(filter_table[i].kernel, nullptr);
    // Lower-case ASCII words, NUL-padded to the end of the 32-byte field.
    const size_t length = strnlen(name, sizeof filter_table[i].name);
    ASSERT_GT(length, 0u);
    ASSERT_LT(length, sizeof filter_table[i].name);
    EXPECT_EQ(std::strspn(name, "abcdefghijklmnopqrstuvwxyz0123456789-_"), length);
    for (size_t k = length; k < sizeof filter_table[i].name; ++k)
      EXPECT_EQ(name[k], '\0') << "byte " << k;
    // Enumeration hands out pointers into the table itself, and every name
    // finds its own entry, so no two are equal.
    EXPECT_EQ(filter_name_at(i), name);
    EXPECT_EQ(find_filter(name), &filter_table[i]);
  }
  EXPECT_EQ(filter_name_at(-1), nullptr);
  EXPECT_EQ(filter_name_at(filter_count()), nullptr);
  EXPECT_EQ(filter_name_at(std::numeric_limits<int32_t>::min()), nullptr);
  EXPECT_EQ(filter_name_at(std::numeric_limits<int32_t>::max()), nullptr);
}

TEST(FilterTable, FindFilterMatchesWholeNamesExactly) {
  EXPECT_EQ(find_filter(nullptr), &filter_table[7]);
  EXPECT_STREQ(linscale::DEFAULT_FILTER_NAME, "lanczos4");
  // A caller-owned copy matches by content, not by address.
  char copy[] = "blackman";
  EXPECT_EQ(find_filter(copy), &filter_table[6]);
  for (const char* bad : {"Lanczos4", "BOX", "Box", "lanczos", "lanczos1", "b-splin", "quadratic",
                          "box ", " box", "tent\t", "", "lanczos12x", "gauss"})
    EXPECT_EQ(find_filter(bad), nullptr) << "'" << bad << "'";
}

// Values at the points where every kernel's shape is pinned down, as printed
// decimals. A decimal that is an exact float must match bit for bit; the
// others are rounded to their last printed digit and may be off by one more
// float where the math library rounds differently.
struct KnownValue {
  const char* name;
  float t;
  const char* value;
};

const KnownValue kKnownValues[] = {
    // t = 0
    {"box", 0.0f, "1.0"}, {"tent", 0.0f, "1.0"}, {"bell", 0.0f, "0.75"}, {"b-spline", 0.0f, "0.6666667"},
    {"mitchell", 0.0f, "0.8888889"}, {"lanczos3", 0.0f, "1.0"}, {"lanczos4", 0.0f, "1.0"},
    {"lanczos6", 0.0f, "1.0"}, {"lanczos12", 0.0f, "1.0"}, {"blackman", 0.0f, "1.0"},
    {"kaiser", 0.0f, "1.0"}, {"gaussian", 0.0f, "0.7978846"}, {"catmullrom", 0.0f, "1.0"},
    {"quadratic_interp", 0.0f, "1.0"}, {"quadratic_approx", 0.0f, "0.75"},
    {"quadratic_mix", 0.0f, "0.89999998"},
    // t = 0.5
    {"tent", 0.5f, "0.5"}, {"bell", 0.5f, "0.5"}, {"b-spline", 0.5f, "0.47916669"},
    {"mitchell", 0.5f, "0.53472227"}, {"catmullrom", 0.5f, "0.5625"},
    {"quadratic_interp", 0.5f, "0.5"}, {"quadratic_approx", 0.5f, "0.5"},
    {"quadratic_mix", 0.5f, "0.49999997"}, {"lanczos3", 0.5f, "0.6079271"},
    {"lanczos4", 0.5f, "0.6203830"}, {"blackman", 0.5f, "0.5698060"}, {"kaiser", 0.5f, "0.6055750"},
    {"gaussian", 0.5f, "0.2506161"},
    // t = 1
    {"tent", 1.0f, "0.0"}, {"bell", 1.0f, "0.125"}, {"b-spline", 1.0f, "0.16666667"},
    {"mitchell", 1.0f, "0.05555566"}, {"catmullrom", 1.0f, "0.0"}, {"quadratic_interp", 1.0f, "0.0"},
    {"quadratic_approx", 1.0f, "0.125"}, {"quadratic_mix", 1.0f, "0.049999952"},
    {"gaussian", 1.0f, "0.005249246"},
    // t = 1.5: negative lobes pass unchanged
    {"mitchell", 1.5f, "-0.034722168"}, {"catmullrom", 1.5f, "-0.0625"},
    {"lanczos3", 1.5f, "-0.1350949"}, {"blackman", 1.5f, "-0.07421757"},
    {"kaiser", 1.5f, "-0.1321854"}, {"b-spline", 1.5f, "0.020833334"},
};

TEST(FilterKernels, KnownValues) {
  for (const KnownValue& kv : kKnownValues) {
    SCOPED_TRACE(std::string(kv.name) + " at t=" + std::to_string(kv.t));
    const double printed = std::strtod(kv.value, nullptr);
    const float got = entry(kv.name).kernel(kv.t);
    ASSERT_TRUE(std::isfinite(got)) << got;
    if (static_cast<double>(static_cast<float>(printed)) == printed) {
      EXPECT_EQ(bits(got), bits(static_cast<float>(printed))) << got;
    } else {
      const char* point = std::strchr(kv.value, '.');
      const int decimals = static_cast<int>(std::strlen(point + 1));
      const double ulp = std::nextafter(std::fabs(got), 1.0f) - std::fabs(got);
      EXPECT_LE(std::fabs(got - printed), 0.5 * std::pow(10.0, -decimals) + ulp)
          << std::setprecision(9) << got << " vs " << kv.value;
    }
  }
}

TEST(FilterKernels, BoxIsHalfOpen) {
  const FilterEntry& box = entry("box");
  EXPECT_EQ(bits(box.kernel(-0.5f)), bits(1.0f));
  EXPECT_EQ(bits(box.kernel(0.5f)), bits(0.0f));
  EXPECT_EQ(bits(box.kernel(std::nextafter(0.5f, 0.0f))), bits(1.0f));
  EXPECT_EQ(bits(box.kernel(std::nextafter(-0.5f, -1.0f))), bits(0.0f));
  EXPECT_EQ(bits(box.kernel(-0.0f)), bits(1.0f));
}

TEST(FilterKernels, ZeroAtAndBeyondSupportAndForNonFinite) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (const FilterEntry& f : filter_table) {
    SCOPED_TRACE(f.name);
    const float s = f.support;
    // Box is 1 at -support, so only its right edge is a cut-off; every other
    // kernel is cut off on both sides, exactly at +-support.
    const bool box = std::string(f.name) == "box";
    std::vector<float> outside = {s, s + 1.0f, 2.0f * s, 1e30f, std::numeric_limits<float>::max(),
                                  inf};
    if (!box) outside.push_back(std::nextafter(s, inf));
    for (float t : outside) {
      EXPECT_EQ(f.kernel(t), 0.0f) << "t=" << t;
      if (!box || t > s) {
        EXPECT_EQ(f.kernel(-t), 0.0f) << "t=" << -t;
      }
    }
    EXPECT_EQ(f.kernel(-inf), 0.0f);
    EXPECT_EQ(f.kernel(nan), 0.0f);
    EXPECT_EQ(f.kernel(-nan), 0.0f);
  }
}

TEST(FilterKernels, EvenKernelsAreBitSymmetric) {
  for (const FilterEntry& f : filter_table) {
    if (std::string(f.name) == "box") continue;
    SCOPED_TRACE(f.name);
    for (int k = 0; k <= 4000; ++k) {
      const float t = static_cast<float>(k) * (f.support / 3000.0f);
      ASSERT_EQ(bits(f.kernel(t)), bits(f.kernel(-t))) << "t=" << t;
    }
  }
}

TEST(FilterKernels, WindowedKernelsVanishAtNonZeroIntegers) {
  for (const char* name : {"lanczos3", "lanczos4", "lanczos6", "lanczos12", "blackman", "kaiser"}) {
    const FilterEntry& f = entry(name);
    SCOPED_TRACE(name);
    for (int n = 1; static_cast<float>(n) < f.support; ++n) {
      // A sinc residue of ~1e-16 must come out as an exact zero, of either sign.
      EXPECT_EQ(f.kernel(static_cast<float>(n)), 0.0f) << "t=" << n;
      EXPECT_EQ(f.kernel(static_cast<float>(-n)), 0.0f) << "t=" << -n;
    }
  }
}

// ---------------------------------------------------------------------------
// Independent evaluation of every kernel, operation by operation.

namespace ref {

constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;

double normalized_sinc(double x) {
  const double y = x * kPi;
  const double lim = static_cast<double>(0.01f);
  if (y < lim && y > -lim) {
    const double sixth = static_cast<double>(1.0f / 6.0f);
    return (y * y) * ((y * y) / 120.0 + (-sixth)) + 1.0;
  }
  return std::sin(y) / y;
}

float snap(double v) {
  if (std::fabs(v) < static_cast<double>(1.25e-5f)) return 0.0f;
  return static_cast<float>(v);
}

double blackman_window(double u) {
  const double a0 = static_cast<float>(7938.0 / 18608.0);
  const double a1 = static_cast<float>(9240.0 / 18608.0);
  const double a2 = static_cast<float>(1430.0 / 18608.0);
  return (std::cos(kPi * u) * a1 + a0) + std::cos(kTwoPi * u) * a2;
}

double bessel_i0(double x) {
  const double h = 0.5 * x;
  double sum = 1.0, term = 1.0, sq = 1.0;
  int n = 0;
  while (sq > sum * 1e-16) {
    ++n;
    term = (h / static_cast<double>(n)) * term;
    sq = term * term;
    sum = sum + sq;
  }
  return sum;
}

float kaiser_alpha() {
  return static_cast<float>(std::exp(0.4 * std::log(11.122596799999998)) + 1.5014944);
}

double kaiser_window(double alpha, double w, double x) {
  const double r = x / w;
  return bessel_i0(std::sqrt(1.0 - r * r) * alpha) / bessel_i0(alpha);
}

float cubic(float t, float B, float C) {
  const float s = t * t;
  if (t < 0.0f) t = -t;
  if (t < 1.0f)
    return ((((12.0f - 9.0f * B) - 6.0f * C) * (t * s) + ((12.0f * B - 18.0f) + 6.0f * C) * s) +
            (6.0f - 2.0f * B)) /
           6.0f;
  if (t < 2.0f)
    return (((((-1.0f * B) - 6.0f * C) * (t * s) + (6.0f * B + 30.0f * C) * s) +
             ((-12.0f * B) - 48.0f * C) * t) +
            (8.0f * B + 24.0f * C)) /
           6.0f;
  return 0.0f;
}

float quadratic(float t, float R) {
  if (t < 0.0f) t = -t;
  if (!(t < 1.5f)) return 0.0f;
  const float s = t * t;
  if (t <= 0.5f) return ((-2.0f * R) * s) + ((R + 1.0f) * 0.5f);
  return ((R * s) + (((-2.0f * R) - 0.5f) * t)) + ((R + 1.0f) * 0.75f);
}

float lanczos(float t, float lobes) {
  return snap(normalized_sinc(t) * normalized_sinc(static_cast<double>(t / lobes)));
}

float even(float t, float support, float (*inside)(float)) {
  if (t < 0.0f) t = -t;
  if (!(t < support)) return 0.0f;
  return inside(t);
}

// Each filter of the documented table with its own cut-off, written out
// again here so that neither the table's support nor the kernel's can drift.
struct Filter {
  const char* name;
  float support;
  float (*inside)(float t);  // on |t| below the support
};

const Filter kFilters[] = {
    {"tent", 1.0f, [](float t) { return 1.0f - t; }},
    {"bell", 1.5f,
     [](float t) {
       if (t < 0.5f) return 0.75f - (t * t);
       const float u = t - 1.5f;
       return (u * u) * 0.5f;
     }},
    {"b-spline", 2.0f,
     [](float t) {
       if (t < 1.0f) {
         const float s = t * t;
         return ((0.5f * s) * t - s) + 2.0f / 3.0f;
       }
       const float u = 2.0f - t;
       return ((u * u) * u) * (1.0f / 6.0f);
     }},
    {"mitchell", 2.0f, [](float t) { return cubic(t, 1.0f / 3.0f, 1.0f / 3.0f); }},
    {"lanczos3", 3.0f, [](float t) { return lanczos(t, 3.0f); }},
    {"blackman", 3.0f,
     [](float t) {
       return snap(normalized_sinc(t) * blackman_window(static_cast<double>(t / 3.0f)));
     }},
    {"lanczos4", 4.0f, [](float t) { return lanczos(t, 4.0f); }},
    {"lanczos6", 6.0f, [](float t) { return lanczos(t, 6.0f); }},
    {"lanczos12", 12.0f, [](float t) { return lanczos(t, 12.0f); }},
    {"kaiser", 3.0f,
     [](float t) { return snap(normalized_sinc(t) * kaiser_window(kaiser_alpha(), 3.0, t)); }},
    {"gaussian", 1.25f,
     [](float t) {
       const float e = (-2.0f * t) * t;
       const double root = std::sqrt(0.6366197723675814);
       return snap((std::exp(static_cast<double>(e)) * root) *
                   blackman_window(static_cast<double>(t / 1.25f)));
     }},
    {"catmullrom", 2.0f, [](float t) { return cubic(t, 0.0f, 0.5f); }},
    {"quadratic_interp", 1.5f, [](float t) { return quadratic(t, 1.0f); }},
    {"quadratic_approx", 1.5f, [](float t) { return quadratic(t, 0.5f); }},
    {"quadratic_mix", 1.5f, [](float t) { return quadratic(t, 0.8f); }},
};

// Whether `name` has an evaluation here.
bool known(const std::string& name) {
  if (name == "box") return true;
  for (const Filter& f : kFilters)
    if (name == f.name) return true;
  return false;
}

// Kernel `name`, on any argument; NaN for a name without an evaluation here.
float kernel(const std::string& name, float t) {
  if (name == "box") return (t >= -0.5f && t < 0.5f) ? 1.0f : 0.0f;
  for (const Filter& f : kFilters)
    if (name == f.name) return even(t, f.support, f.inside);
  return std::numeric_limits<float>::quiet_NaN();
}

}  // namespace ref

TEST(FilterKernels, ReferenceConstantsAreTheDocumentedOnes) {
  // Guards the independent evaluation below against a slip of its own.
  EXPECT_EQ(bits(ref::kaiser_alpha()), bits(4.122587680816650390625f));
  EXPECT_EQ(static_cast<double>(1.25e-5f), 1.249999968422344e-05);
  EXPECT_EQ(static_cast<double>(static_cast<float>(7938.0 / 18608.0)), 0.4265907108783722);
  EXPECT_EQ(static_cast<double>(static_cast<float>(9240.0 / 18608.0)), 0.49656063318252563);
  EXPECT_EQ(static_cast<double>(static_cast<float>(1430.0 / 18608.0)), 0.07684867084026337);
  EXPECT_EQ(std::sqrt(0.6366197723675814), 0.7978845608028654);
  EXPECT_EQ(ref::normalized_sinc(0.0), 1.0);
}

// Arguments that exercise every piece of every kernel: a regular grid, the
// piece boundaries and their neighbours, the sinc series seam, and the kind of
// irregular values the contributor builder produces.
std::vector<float> sweep_arguments(float support) {
  std::vector<float> ts;
  for (int k = -4 * 256; k <= 4 * 256; ++k) ts.push_back(static_cast<float>(k) * (support / 1000.0f));
  for (float p : {0.0f, 0.5f, 1.0f, 1.25f, 1.5f, 2.0f, 3.0f, 4.0f, 6.0f, 12.0f, support}) {
    for (float q : {p, std::nextafter(p, 0.0f), std::nextafter(p, 100.0f)}) {
      ts.push_back(q);
      ts.push_back(-q);
    }
  }
  const float seam = 0.0031830988f;  // where |pi * x| crosses 0.01
  for (int k = -8; k <= 8; ++k) ts.push_back(seam * (1.0f + static_cast<float>(k) * 1e-7f));
  for (float t : {1e-30f, 1e-10f, 1e-6f, 1e-4f, 1e-3f, 0.01f, 0.1f}) {
    ts.push_back(t);
    ts.push_back(-t);
  }
  uint32_t state = 12345u;
  for (int k = 0; k < 2000; ++k) {
    state = state * 1664525u + 1013904223u;
    const float u = static_cast<float>(state >> 8) / 16777216.0f;  // [0, 1)
    ts.push_back((u * 2.0f - 1.0f) * (support * 1.1f));
  }
  return ts;
}

TEST(FilterKernels, MatchIndependentEvaluationBitForBit) {
  for (int32_t i = 0; i < filter_count(); ++i) {
    const FilterEntry& f = filter_table[i];
    SCOPED_TRACE(f.name);
    // Output is defined to the last bit, so every filter is pinned here.
    ASSERT_TRUE(ref::known(f.name)) << "no independent evaluation of " << f.name;
    int mismatches = 0;
    for (float t : sweep_arguments(f.support)) {
      const float want = ref::kernel(f.name, t);
      const float got = f.kernel(t);
      if (bits(got) != bits(want) && mismatches++ < 5)
        ADD_FAILURE() << "t=" << std::hexfloat << t << " got " << got << " want " << want
                      << std::defaultfloat << " (" << got << " vs " << want << ")";
    }
    EXPECT_EQ(mismatches, 0);
  }
}

TEST(FilterKernels, QuadraticApproxAndBellKeepTheirOwnEvaluationOrder) {
  // Equal in exact arithmetic, but each rounds its own way; find a witness
  // where the independent evaluation says they differ and check both kernels
  // reproduce it, so neither is implemented through the other.
  const FilterEntry& bell = entry("bell");
  const FilterEntry& qa = entry("quadratic_approx");
  int witnesses = 0;
  for (int k = 1; k < 1500; ++k) {
    const float t = static_cast<float>(k) * 0.001f + 0.0001234f;
    if (bits(ref::kernel("bell", t)) == bits(ref::kernel("quadratic_approx", t))) continue;
    ++witnesses;
    EXPECT_EQ(bits(bell.kernel(t)), bits(ref::kernel("bell", t))) << t;
    EXPECT_EQ(bits(qa.kernel(t)), bits(ref::kernel("quadratic_approx", t))) << t;
  }
  EXPECT_GT(witnesses, 0);
}

}  // namespace
