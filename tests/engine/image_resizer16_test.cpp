// 16-bit images: the float resize between the code tables, every code kept
// by a resize that changes nothing, the curves' mid-grey codes, and no
// memory for the tables.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "colour/colour_tables16.h"
#include "image_forms.h"
#include "linscale/image_resizer.h"

namespace {

// Decoded through the tables, resized as clamped floats, encoded back: the
// 16-bit form must give exactly these codes. Channel roles are worked out
// here from the documented rule, not asked of the library.
std::vector<uint16_t> via_floats(const std::vector<uint16_t>& src, const Size& s, int32_t n,
                                 ResizeOptions options) {
  const linscale::Colour16Tables* Ptables[4] = {};
  for (int32_t k = 0; k < n; ++k) {
    const bool alpha = options.has_alpha && (k == 3 || (n == 2 && k == 1));
    Ptables[k] = linscale::colour16_tables(alpha || options.transfer == linscale::TRANSFER_NONE
                                               ? linscale::TRANSFER_NONE
                                               : options.transfer);
  }
  std::vector<float> linear(src.size());
  for (size_t i = 0; i < src.size(); ++i) linear[i] = Ptables[i % n]->code_to_linear[src[i]];
  options.clamp = true;
  std::vector<float> out(static_cast<size_t>(s.dst_w) * s.dst_h * n);
  EXPECT_EQ(linscale::resize_image(linear.data(), s.src_w, s.src_h, sizeof(float) * s.src_w * n,
                                   out.data(), s.dst_w, s.dst_h, sizeof(float) * s.dst_w * n, n,
                                   "lanczos3", options),
            linscale::STATUS_OK);
  std::vector<uint16_t> codes(out.size());
  for (size_t i = 0; i < out.size(); ++i)
    codes[i] = linscale::encode_sample16(*Ptables[i % n], out[i]);
  return codes;
}

TEST(ImageResizer16, IsTheFloatResizeBetweenTheTables) {
  ResizeOptions power_none;
  power_none.has_alpha = false;
  ResizeOptions linear_premultiplied;
  linear_premultiplied.transfer = linscale::TRANSFER_NONE;
  linear_premultiplied.alpha = linscale::ALPHA_PREMULTIPLIED;
  std::vector<ResizeOptions> sets = option_sets();
  sets.push_back(power_none);
  sets.push_back(linear_premultiplied);
  for (const Size& s : SIZES) {
    for (int32_t n = 1; n <= 4; ++n) {
      const auto src = noise_codes(static_cast<size_t>(s.src_w) * s.src_h * n, 51 + n);
      for (const ResizeOptions& options : sets) {
        SCOPED_TRACE(testing::Message()
                     << s.src_w << "x" << s.src_h << "->" << s.dst_w << "x" << s.dst_h << " n=" << n
                     << " transfer=" << options.transfer << " alpha=" << options.alpha
                     << " has_alpha=" << options.has_alpha);
        EXPECT_EQ(one_call(src, s, n, "lanczos3", options), via_floats(src, s, n, options));
      }
    }
  }
}

// Every code, as colour beside a falling alpha, resized to the same size:
// every sample comes back on every curve.
TEST(ImageResizer16, EveryCodeSurvivesASameSizeResize) {
  std::vector<uint16_t> src(65536 * 2);
  for (size_t i = 0; i < 65536; ++i) {
    src[2 * i] = static_cast<uint16_t>(i);
    src[2 * i + 1] = static_cast<uint16_t>(65535 - i);
  }
  const Size s = {256, 256, 256, 256};
  for (auto curve :
       {linscale::TRANSFER_POWER_1_75, linscale::TRANSFER_SRGB, linscale::TRANSFER_NONE}) {
    ResizeOptions options;
    options.transfer = curve;
    EXPECT_EQ(one_call(src, s, 2, "lanczos3", options), src) << "curve " << curve;
  }
}

// Black beside white averaged to linear 0.5, encoded by each curve: the
// codes worked out from the curves' formulas (linear 0.5 is 32767.5 codes,
// a tie, which goes up).
TEST(ImageResizer16, TheCurveDecidesTheMidGreyCode) {
  const uint16_t src[] = {0, 65535};
  struct Case {
    linscale::TransferCurve curve;
    double encoded;
  };
  const Case cases[] = {{linscale::TRANSFER_POWER_1_75, std::pow(0.5, 1 / 1.75)},
                        {linscale::TRANSFER_SRGB, 1.055 * std::pow(0.5, 1 / 2.4) - 0.055},
                        {linscale::TRANSFER_NONE, 0.5}};
  for (const Case& c : cases) {
    ResizeOptions options;
    options.transfer = c.curve;
    uint16_t out = 0;
    ASSERT_EQ(linscale::resize_image(src, 2, 1, 4, &out, 1, 1, 2, 1, "box", options),
              linscale::STATUS_OK);
    EXPECT_EQ(out, static_cast<uint16_t>(std::floor(c.encoded * 65535.0 + 0.5)))
        << "curve " << c.curve;
  }
}

// Exit codes of the capped child below.
constexpr int CAP_NOT_ENFORCED = 3;

// In a fresh process (no tables yet): with the address space capped just
// above what is in use, a 16-bit resize gives STATUS_NO_MEMORY; with the cap
// lifted, the same call builds the tables and succeeds.
void resize_under_a_cap() {
  long pages = 0;
  FILE* Pstatm = std::fopen("/proc/self/statm", "r");
  if (!Pstatm || std::fscanf(Pstatm, "%ld", &pages) != 1) std::exit(1);
  std::fclose(Pstatm);
  rlimit limit{};
  getrlimit(RLIMIT_AS, &limit);
  const rlim_t hard = limit.rlim_max;
  limit.rlim_cur = static_cast<rlim_t>(pages) * sysconf(_SC_PAGESIZE) + (256 << 10);
  if (setrlimit(RLIMIT_AS, &limit) != 0) std::exit(1);
  // An emulator may ignore the cap: then there is nothing to test.
  if (void* Pprobe = std::malloc(1 << 20)) {
    std::free(Pprobe);
    std::exit(CAP_NOT_ENFORCED);
  }
  const uint16_t src[] = {0, 65535};
  uint16_t out = 0;
  if (linscale::resize_image(src, 2, 1, 4, &out, 1, 1, 2, 1, "box") != linscale::STATUS_NO_MEMORY) {
    std::exit(1);
  }
  limit.rlim_cur = hard;
  if (setrlimit(RLIMIT_AS, &limit) != 0) std::exit(1);
  if (linscale::resize_image(src, 2, 1, 4, &out, 1, 1, 2, 1, "box") != linscale::STATUS_OK) {
    std::exit(2);
  }
  std::exit(0);
}

int g_capped_child_status = -1;

bool capped_child_done(int status) {
  g_capped_child_status = status;
  return WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == CAP_NOT_ENFORCED);
}

TEST(ImageResizer16, NoMemoryForTheTablesIsAStatusAndALaterCallRetries) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer cannot run under an address-space limit";
#endif
  if (LINSCALE_TESTS_UNDER_EMULATOR)
    GTEST_SKIP()
        << "the child is re-executed without the emulator, and its cap would bind the emulator";
  // A re-executed child, so that no earlier test has built the tables.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(resize_under_a_cap(), capped_child_done, "");
  if (WIFEXITED(g_capped_child_status) && WEXITSTATUS(g_capped_child_status) == CAP_NOT_ENFORCED) {
    GTEST_SKIP() << "the address-space cap is not enforced here";
  }
}

}  // namespace
