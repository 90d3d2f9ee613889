// Decoded rows into sRGB: embedded profiles through Little CMS checked
// against values Pillow's ImageCms gives, CMYK without a profile against
// the plain inversion, and profiles that cannot be used.
#include <gtest/gtest.h>
#include <lcms2.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "codecs/colour/srgb_conversion.h"

namespace linscale_cli {
namespace {

using Bytes = std::vector<uint8_t>;

// Namespace-scope strings in one file are initialised in the order they are declared, so ICC_DIR
// has to stay above the paths that are built from it.
const std::string ICC_DIR = "/usr/share/color/icc/";
const std::string ADOBE_RGB = ICC_DIR + "colord/AdobeRGB1998.icc";
const std::string PROPHOTO_RGB = ICC_DIR + "colord/ProPhotoRGB.icc";
const std::string CMYK_SWOP = ICC_DIR + "ghostscript/default_cmyk.icc";
// sGray: a grey profile whose curve is not sRGB's, so grey is converted.
const std::string GREY_GAMMA = ICC_DIR + "ghostscript/sgray.icc";

// A file that cannot be opened gives an empty vector and a failed expectation, not an abort:
// gtest's ASSERT macros need a function returning void, so the caller carries on with no bytes and
// its own checks decide what happens next.
Bytes read_profile(const std::string& path) {
  Bytes bytes;
  if (FILE* Pfile = std::fopen(path.c_str(), "rb")) {
    // c is an int so that EOF stays distinct from the byte 0xFF, which is common in binary
    // profiles.
    for (int c; (c = std::fgetc(Pfile)) != EOF;) bytes.push_back(static_cast<uint8_t>(c));
    std::fclose(Pfile);
  }
  EXPECT_FALSE(bytes.empty()) << path << " is missing (Debian: colord-data, icc-profiles-free, "
                              << "libgs-common)";
  return bytes;
}

// The returned info borrows the bytes of icc and does not copy them, so the vector must outlive
// every use of the info. A temporary such as Bytes{} lives until the end of the full expression,
// which covers the constructor of Planned.
DecodedImageInfo image_info(ColourModel model, int32_t bits, bool alpha, const Bytes& icc,
                            bool cmyk_inverted = false) {
  DecodedImageInfo info{};
  info.format = "test";
  info.width = 1;
  info.height = 1;
  info.model = model;
  // Alpha counts as one more channel on top of the colours: grey with alpha is 2, RGB with alpha
  // is 4, the same number as plain CMYK. Only the model tells those last two apart.
  info.channels = (model == COLOUR_GREY ? 1 : model == COLOUR_RGB ? 3 : 4) + (alpha ? 1 : 0);
  info.bits = bits;
  info.has_alpha = alpha;
  info.cmyk_inverted = cmyk_inverted;
  info.orientation = 1;
  info.meta.icc = MetadataBytes{const_cast<uint8_t*>(icc.data()), icc.size()};
  return info;
}

// A planned conversion, freed at the end of the test.
struct Planned {
  SrgbConversionPlan plan{};
  SrgbConversion* Pconversion = nullptr;
  char message[200] = "";
  // Planning is expected to succeed even for a profile that cannot be used; the tests then read
  // the reason from message, which starts out empty.
  explicit Planned(const DecodedImageInfo& info) {
    EXPECT_TRUE(plan_srgb_conversion(info, &plan, &Pconversion, message, sizeof(message)));
    // A conversion object exists exactly when the plan says it converts, so a null Pconversion
    // means that the pixels are already taken as sRGB.
    EXPECT_EQ(plan.converts, Pconversion != nullptr);
  }
  // Planned owns the conversion, so the tests keep each one as a local and never copy it. The
  // destructor also runs for plans that convert nothing, where the pointer is null.
  ~Planned() { free_srgb_conversion(Pconversion); }

  // Samples in, samples out; 8 or 16 bits as planned.
  std::vector<uint32_t> convert(const std::vector<uint32_t>& samples, int32_t src_channels) const {
    // The width comes from the number of samples, so the caller passes whole pixels including
    // alpha: 256 CMYK samples with src_channels 4 make a row of 64 pixels.
    const int32_t width = static_cast<int32_t>(samples.size()) / src_channels;
    const size_t sample_bytes = plan.bits / 8;
    Bytes src(samples.size() * sample_bytes);
    // The output has its own channel count, since CMYK goes in as 4 samples and comes out as 3.
    // For 64 pixels at 16 bits, src is 64 * 4 * 2 = 512 bytes and dst is 64 * 3 * 2 = 384.
    Bytes dst(static_cast<size_t>(width) * plan.channels * sample_bytes);
    for (size_t i = 0; i < samples.size(); ++i) {
      if (sample_bytes == 1) {
        src[i] = static_cast<uint8_t>(samples[i]);
      } else {
        const uint16_t sample = static_cast<uint16_t>(samples[i]);
        // 16-bit samples travel in the host's byte order, and memcpy avoids reading a byte buffer
        // through a uint16_t pointer.
        std::memcpy(&src[2 * i], &sample, 2);
      }
    }
    // Pconversion is handed over as it is, so convert() needs a plan that converts.
    convert_rows_to_srgb(Pconversion, src.data(), dst.data(), width);
    std::vector<uint32_t> out(dst.size() / sample_bytes);
    for (size_t i = 0; i < out.size(); ++i) {
      uint16_t sample = 0;
      if (sample_bytes == 1) {
        out[i] = dst[i];
      } else {
        std::memcpy(&sample, &dst[2 * i], 2);
        out[i] = sample;
      }
    }
    return out;
  }
};

// Expected values from Pillow 9.4 (with Debian's Little CMS 2.14), made by
//   /usr/bin/python3 -c 'from PIL import Image, ImageCms
//   srgb = ImageCms.createProfile("sRGB")
//   im = Image.new(MODE, (n, 1)); im.putdata(PIXELS)
//   print(list(ImageCms.profileToProfile(im, PROFILE, srgb, outputMode="RGB").getdata()))'
// (the default intent, perceptual). Grey rows list Pillow's R (= G = B).
struct PillowCase {
  // This holds the address of one of the path strings above, so a failing case can print the file
  // it used.
  const std::string* Pprofile;
  ColourModel model;
  // Inputs for models with fewer than four samples leave the rest zero. Only the first
  // colour_samples(model) entries are passed on, and a grey case fills and compares just rgb[0].
  uint32_t in[4];
  uint32_t rgb[3];
};
// All numbers are 8-bit levels, whichever depth a test runs at. CMYK inputs are amounts of ink, so
// four zeros are bare paper and give white, while full K alone gives the profile's dark grey and
// not 0, 0, 0.
const PillowCase PILLOW_CASES[] = {
    {&ADOBE_RGB, COLOUR_RGB, {0, 255, 0}, {0, 255, 0}},  // green beyond sRGB: clipped
    {&ADOBE_RGB, COLOUR_RGB, {255, 0, 0}, {255, 0, 0}},
    {&ADOBE_RGB, COLOUR_RGB, {0, 0, 255}, {0, 0, 255}},
    {&ADOBE_RGB, COLOUR_RGB, {200, 120, 40}, {224, 121, 25}},
    {&ADOBE_RGB, COLOUR_RGB, {30, 60, 90}, {0, 57, 91}},
    {&ADOBE_RGB, COLOUR_RGB, {128, 128, 128}, {129, 129, 129}},
    {&ADOBE_RGB, COLOUR_RGB, {5, 5, 5}, {1, 1, 1}},
    {&ADOBE_RGB, COLOUR_RGB, {250, 250, 250}, {250, 250, 250}},
    // Near the edge of sRGB, where lcms's 16-bit tables give R 19 and 15.
    {&ADOBE_RGB, COLOUR_RGB, {140, 248, 0}, {0, 248, 0}},
    {&ADOBE_RGB, COLOUR_RGB, {108, 192, 180}, {0, 193, 181}},
    {&PROPHOTO_RGB, COLOUR_RGB, {200, 120, 40}, {255, 114, 0}},
    {&PROPHOTO_RGB, COLOUR_RGB, {60, 180, 90}, {0, 209, 87}},
    {&GREY_GAMMA, COLOUR_GREY, {0}, {0}},
    {&GREY_GAMMA, COLOUR_GREY, {40}, {53}},
    {&GREY_GAMMA, COLOUR_GREY, {128}, {146}},
    {&GREY_GAMMA, COLOUR_GREY, {200}, {210}},
    {&GREY_GAMMA, COLOUR_GREY, {255}, {255}},
    {&CMYK_SWOP, COLOUR_CMYK, {0, 0, 0, 0}, {255, 255, 255}},
    {&CMYK_SWOP, COLOUR_CMYK, {255, 0, 0, 0}, {0, 175, 239}},
    {&CMYK_SWOP, COLOUR_CMYK, {0, 255, 0, 0}, {236, 20, 141}},
    {&CMYK_SWOP, COLOUR_CMYK, {0, 0, 255, 0}, {255, 242, 0}},
    {&CMYK_SWOP, COLOUR_CMYK, {0, 0, 0, 255}, {44, 41, 42}},
    {&CMYK_SWOP, COLOUR_CMYK, {20, 80, 160, 10}, {224, 173, 111}},
    {&CMYK_SWOP, COLOUR_CMYK, {128, 128, 128, 128}, {85, 78, 76}},
};

// Counts colour samples without alpha. Whatever is neither grey nor RGB is taken as the four inks
// of CMYK.
int32_t colour_samples(ColourModel model) {
  return model == COLOUR_GREY ? 1 : model == COLOUR_RGB ? 3 : 4;
}

TEST(SrgbConversion, EightBitsMatchPillowWithinOne) {
  for (const PillowCase& c : PILLOW_CASES) {
    const Bytes icc = read_profile(*c.Pprofile);
    const int32_t in_samples = colour_samples(c.model);
    // Grey stays a single channel; RGB and CMYK both end as three.
    const int32_t out_samples = c.model == COLOUR_GREY ? 1 : 3;
    const Planned planned(image_info(c.model, 8, false, icc));
    // This has to be fatal, because convert() below would otherwise be given a null conversion.
    ASSERT_TRUE(planned.plan.converts) << *c.Pprofile;
    EXPECT_STREQ(planned.message, "");
    ASSERT_EQ(planned.plan.channels, out_samples);
    const std::vector<uint32_t> out =
        planned.convert(std::vector<uint32_t>(c.in, c.in + in_samples), in_samples);
    for (int32_t s = 0; s < out_samples; ++s) {
      // EXPECT_NEAR compares as doubles, so an output of 0 against an expected 1 differs by 1 and
      // does not wrap round as an unsigned subtraction would.
      EXPECT_NEAR(out[s], c.rgb[s], 1) << *c.Pprofile << " sample " << s << " of pixel " << c.in[0]
                                       << "," << c.in[1] << "," << c.in[2];
    }
  }
}

// 16-bit rows take another path through lcms (float, where its 16-bit
// tables are coarse): the same colours scaled by 257 land within one 8-bit
// step of Pillow's 8-bit values for matrix profiles; within two for the
// CMYK table profile, which lcms's 8-bit path samples onto a coarser grid.
TEST(SrgbConversion, SixteenBitsMatchPillowWithinOneEightBitStep) {
  for (const PillowCase& c : PILLOW_CASES) {
    const Bytes icc = read_profile(*c.Pprofile);
    const int32_t in_samples = colour_samples(c.model);
    const Planned planned(image_info(c.model, 16, false, icc));
    ASSERT_TRUE(planned.plan.converts);
    ASSERT_EQ(planned.plan.bits, 16);
    std::vector<uint32_t> in(c.in, c.in + in_samples);
    // 257 maps the 8-bit range exactly onto the 16-bit one: 255 * 257 = 65535 and 200 * 257 =
    // 51400. The samples are scaled in a copy, so the shared table keeps its 8-bit values.
    for (uint32_t& sample : in) sample *= 257;
    const std::vector<uint32_t> out = planned.convert(in, in_samples);
    for (int32_t s = 0; s < planned.plan.channels; ++s) {
      // Dividing by 257.0 keeps the fraction, so 57600 counts as about 224.12. An integer division
      // would drop up to almost a whole step of error before the comparison.
      EXPECT_NEAR(out[s] / 257.0, c.rgb[s], c.model == COLOUR_CMYK ? 2.0 : 1.0)
          << *c.Pprofile << " sample " << s << " of pixel " << c.in[0] << "," << c.in[1] << ","
          << c.in[2];
    }
  }
}

// 16-bit matrix and grey profiles take a shortcut of lcms's own float
// arithmetic (sampled curves, one matrix; a table for grey): it must agree
// with that float path, clipped, on any pixel.
TEST(SrgbConversion, SixteenBitShortcutsAgreeWithLittleCmsFloat) {
  // The cases differ in how their curves are stored and shaped, since the shortcut samples those
  // curves, and they include two grey profiles for its table.
  const struct {
    std::string path;
    ColourModel model;
  } cases[] = {
      {ADOBE_RGB, COLOUR_RGB},
      {PROPHOTO_RGB, COLOUR_RGB},
      {ICC_DIR + "colord/WideGamutRGB.icc", COLOUR_RGB},
      {ICC_DIR + "colord/Rec709.icc", COLOUR_RGB},               // a curve with a linear toe
      {ICC_DIR + "LStar-RGB.icc", COLOUR_RGB},                   // version 2, L* curves
      {ICC_DIR + "compatibleWithAdobeRGB1998.icc", COLOUR_RGB},  // version 2
      {GREY_GAMMA, COLOUR_GREY},
      {ICC_DIR + "Gray-CIE_L.icc", COLOUR_GREY},
  };
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  // The parameters of lcms's type 4 curve are g, a, b, c, d: (a * x + b)^g from d upwards and c *
  // x below it. Both pieces meet at d: 0.04045 / 12.92 and ((0.04045 + 0.055) / 1.055)^2.4 are
  // each about 0.00313.
  const cmsFloat64Number srgb_curve[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
  cmsToneCurve* Pcurve = cmsBuildParametricToneCurve(nullptr, 4, srgb_curve);
  cmsCIExyY d65;
  cmsWhitePointFromTemp(&d65, 6504);
  // A grey plan keeps one channel, so its reference needs a grey output profile with sRGB's curve;
  // going to the RGB profile would give three values for each pixel.
  cmsHPROFILE srgb_grey = cmsCreateGrayProfile(&d65, Pcurve);
  // The profile holds its own copy of the curve, so the curve can go before the profile is used.
  cmsFreeToneCurve(Pcurve);
  for (const auto& c : cases) {
    const Bytes icc = read_profile(c.path);
    const bool grey = c.model == COLOUR_GREY;
    const int32_t colours = grey ? 1 : 3;
    // The planned conversion is given alpha and the reference is not. That is why two input
    // buffers with different strides are built below.
    const Planned planned(image_info(c.model, 16, true, icc));
    ASSERT_TRUE(planned.plan.converts) << c.path;
    cmsHPROFILE profile =
        cmsOpenProfileFromMem(icc.data(), static_cast<cmsUInt32Number>(icc.size()));
    // cmsFLAGS_NOOPTIMIZE keeps lcms from replacing the pipeline with a precomputed approximation,
    // which would make the reference less exact than what it has to judge.
    cmsHTRANSFORM reference = cmsCreateTransform(
        profile, grey ? TYPE_GRAY_16 : TYPE_RGB_16, grey ? srgb_grey : srgb,
        grey ? TYPE_GRAY_DBL : TYPE_RGB_DBL, INTENT_PERCEPTUAL, cmsFLAGS_NOOPTIMIZE);
    ASSERT_NE(reference, nullptr);
    // Pseudo-random pixels, with every grey level's ends among them.
    constexpr int32_t PIXELS = 4096;
    // in holds colours + 1 samples for each pixel and colour_only holds colours, so sample s of
    // pixel p sits at p * (colours + 1) + s in the one and at p * colours + s in the other and in
    // expected.
    std::vector<uint32_t> in;
    std::vector<uint16_t> colour_only;
    uint32_t state = 12345;
    for (int32_t p = 0; p < PIXELS; ++p) {
      for (int32_t s = 0; s <= colours; ++s) {
        // A linear congruential generator that relies on uint32_t wrapping modulo 2^32. The fixed
        // seed gives the same pixels in every run, so a failure can be repeated.
        state = state * 1664525u + 1013904223u;
        // Pixel 0 is all 0 and pixel 1 all 65535, alpha included, so both ends of the range are
        // covered. The others take the upper half of state, because the low bits of such a
        // generator repeat after short periods.
        const uint32_t sample = p < 2 ? p * 65535u : state >> 16;
        in.push_back(sample);
        if (s < colours) colour_only.push_back(static_cast<uint16_t>(sample));
      }
    }
    std::vector<double> expected(colour_only.size());
    cmsDoTransform(reference, colour_only.data(), expected.data(), PIXELS);
    const std::vector<uint32_t> out = planned.convert(in, colours + 1);
    double worst = 0.0;
    for (int32_t p = 0; p < PIXELS; ++p) {
      for (int32_t s = 0; s < colours; ++s) {
        double value = expected[p * colours + s];
        // The double output is not limited to 0..1 and leaves it for colours outside sRGB, whereas
        // a 16-bit sample cannot. Without this clamp such pixels would count as large errors.
        value = value < 0.0 ? 0.0 : value > 1.0 ? 1.0 : value;
        const double difference = std::abs(out[p * (colours + 1) + s] - value * 65535.0);
        worst = difference > worst ? difference : worst;
      }
      ASSERT_EQ(out[p * (colours + 1) + colours], in[p * (colours + 1) + colours]) << "alpha";
    }
    // Rounding to an integer accounts for up to 0.5 by itself: a value of 0.5 is 32767.5, half a
    // level from either neighbour. That leaves 0.1 of a level for the shortcut's own arithmetic.
    EXPECT_LE(worst, 0.6) << c.path << ": off by " << worst << " of 65535";
    cmsDeleteTransform(reference);
    cmsCloseProfile(profile);
  }
  cmsCloseProfile(srgb_grey);
  cmsCloseProfile(srgb);
}

TEST(SrgbConversion, GreysStayGreyAndAlphaIsCopied) {
  const Bytes icc = read_profile(ADOBE_RGB);
  for (int32_t bits : {8, 16}) {
    const uint32_t full = bits == 8 ? 255 : 65535;
    // One 8-bit level expressed in the units of the current depth; it spaces the grey levels and
    // also serves as the tolerance below.
    const uint32_t step = bits == 8 ? 1 : 257;
    const Planned planned(image_info(COLOUR_RGB, bits, true, icc));
    ASSERT_TRUE(planned.plan.converts);
    ASSERT_EQ(planned.plan.channels, 4);
    // Every 8-bit grey level, each with its own alpha.
    std::vector<uint32_t> in;
    for (uint32_t level = 0; level <= 255; ++level) {
      // The + 1 moves 16-bit alphas off the multiples of 257. Level 1 gets 254 * 257 + 1 = 65279,
      // which would come back as 65278 if alpha were cut to 8 bits and widened again, so the exact
      // comparison would notice.
      in.insert(in.end(), {level * step, level * step, level * step, (255 - level) * step + 1});
    }
    in.back() = 0;  // and the two extremes of alpha
    // The formula gives level 0 an alpha one above full, which does not fit a sample (256 at 8
    // bits, 65536 at 16), so this assignment is needed for the range as well as for the extreme.
    in[3] = full;
    const std::vector<uint32_t> out = planned.convert(in, 4);
    for (size_t p = 0; p < 256; ++p) {
      const uint32_t* Ppixel = &out[4 * p];
      // Red and blue are each held to within one 8-bit level of green, so a colour cast fails
      // whatever the brightness came out as.
      EXPECT_NEAR(Ppixel[0], Ppixel[1], step) << bits << " bits, level " << p;
      EXPECT_NEAR(Ppixel[2], Ppixel[1], step) << bits << " bits, level " << p;
      EXPECT_EQ(Ppixel[3], in[4 * p + 3]) << bits << " bits, alpha of level " << p;
    }
    // Black and white stay put.
    EXPECT_EQ(out[0], 0u);
    // Only red is compared with full here; green and blue of the last pixel are tied to it by the
    // checks in the loop.
    EXPECT_EQ(out[4 * 255], full);
  }
}

TEST(SrgbConversion, GreyProfileKeepsOneChannel) {
  const Bytes icc = read_profile(GREY_GAMMA);
  for (int32_t bits : {8, 16}) {
    const uint32_t step = bits == 8 ? 1 : 257;
    const Planned planned(image_info(COLOUR_GREY, bits, true, icc));
    ASSERT_TRUE(planned.plan.converts);
    ASSERT_EQ(planned.plan.channels, 2);
    // Two pixels of grey and alpha: (40, 7) and (128, 200). The alphas differ from their greys, so
    // swapped channels or a converted alpha would show up.
    const std::vector<uint32_t> out =
        planned.convert({40 * step, 7 * step, 128 * step, 200 * step}, 2);
    ASSERT_EQ(out.size(), 4u);
    EXPECT_NEAR(out[0] / double(step), 53, 1);  // Pillow's values, as in the table
    EXPECT_NEAR(out[2] / double(step), 146, 1);
    EXPECT_EQ(out[1], 7 * step);
    EXPECT_EQ(out[3], 200 * step);
  }
}

// Adobe's CMYK JPEGs store 255 - ink; flagged as such they convert exactly
// as the plain samples do.
TEST(SrgbConversion, InvertedCmykConvertsAsPlainCmyk) {
  const Bytes icc = read_profile(CMYK_SWOP);
  for (int32_t bits : {8, 16}) {
    const uint32_t full = bits == 8 ? 255 : 65535;
    const Planned plain(image_info(COLOUR_CMYK, bits, false, icc));
    const Planned inverted(image_info(COLOUR_CMYK, bits, false, icc, true));
    ASSERT_TRUE(plain.plan.converts && inverted.plan.converts);
    std::vector<uint32_t> inks, stored;
    for (uint32_t i = 0; i < 64; ++i) {
      // Each ink advances at its own rate, so the four channels soon differ. For i = 2 and c = 3
      // the sum is 2 * 187 + 33 = 407, which wraps to 151 at 8 bits. At 16 bits the largest sum is
      // 11814, so nothing wraps.
      for (uint32_t c = 0; c < 4; ++c) inks.push_back((i * (37 + 50 * c) + 11 * c) % (full + 1));
    }
    for (uint32_t ink : inks) stored.push_back(full - ink);
    const std::vector<uint32_t> expected = plain.convert(inks, 4);
    // Equality is exact because undoing the inversion loses nothing: an ink of 151 is stored as
    // 104, and 255 - 104 is 151 again.
    EXPECT_EQ(inverted.convert(stored, 4), expected) << bits << " bits";
    // And not just because the flag does nothing.
    EXPECT_NE(plain.convert(stored, 4), expected) << bits << " bits";
  }
}

// Without a profile: R = (full - C)(full - K) / full, rounded; G from M and
// B from Y likewise.
TEST(SrgbConversion, CmykWithoutProfileIsInvertedPlainly) {
  const struct {
    int32_t bits;
    uint32_t cmyk[4];
    uint32_t rgb[3];
  } cases[] = {
      {8, {0, 0, 0, 0}, {255, 255, 255}},
      {8, {255, 0, 128, 0}, {0, 255, 127}},
      {8, {128, 1, 100, 128}, {63, 127, 77}},  // 63.25, 126.502, 77.196
      {8, {100, 50, 0, 50}, {125, 165, 205}},  // 124.6, 164.8
      {8, {0, 0, 0, 255}, {0, 0, 0}},
      {16, {0, 0, 0, 0}, {65535, 65535, 65535}},
      {16, {65535, 32768, 1, 0}, {0, 32767, 65534}},
      {16, {32768, 12345, 0, 32768}, {16383, 26595, 32767}},  // 16383.25, 26594.59
  };
  for (const auto& c : cases) {
    const uint32_t full = c.bits == 8 ? 255 : 65535;
    // An empty vector stands for an image without a profile. That is an ordinary case and not a
    // problem to report, so the message must stay empty, unlike for a profile that is present but
    // unusable.
    const Planned plain(image_info(COLOUR_CMYK, c.bits, false, Bytes{}));
    const Planned inverted(image_info(COLOUR_CMYK, c.bits, false, Bytes{}, true));
    ASSERT_TRUE(plain.plan.converts);
    EXPECT_EQ(plain.plan.channels, 3);
    EXPECT_STREQ(plain.message, "");
    const std::vector<uint32_t> expected(c.rgb, c.rgb + 3);
    // No tolerance here: the result is plain integer-like arithmetic with one rounding, so every
    // sample has a single right value.
    EXPECT_EQ(plain.convert(std::vector<uint32_t>(c.cmyk, c.cmyk + 4), 4), expected)
        << c.bits << " bits, C " << c.cmyk[0];
    std::vector<uint32_t> stored;
    for (uint32_t ink : c.cmyk) stored.push_back(full - ink);
    EXPECT_EQ(inverted.convert(stored, 4), expected)
        << c.bits << " bits, inverted, C " << c.cmyk[0];
  }
}

TEST(SrgbConversion, SrgbProfilesPassUnconverted) {
  // converts is the expected decision. The profiles marked true guard against recognising sRGB by
  // its primaries or by its curve alone.
  const struct {
    std::string path;
    ColourModel model;
    bool converts;
  } cases[] = {
      {ICC_DIR + "colord/sRGB.icc", COLOUR_RGB, false},
      {ICC_DIR + "sRGB.icc", COLOUR_RGB, false},  // icc-profiles-free, version 2 with curves
      {ICC_DIR + "ghostscript/srgb.icc", COLOUR_RGB, false},
      {ICC_DIR + "ghostscript/default_gray.icc", COLOUR_GREY, false},  // the sRGB curve
      // sRGB's primaries with another curve, and the reverse.
      {ICC_DIR + "colord/Rec709.icc", COLOUR_RGB, true},
      {ICC_DIR + "ghostscript/esrgb.icc", COLOUR_RGB, true},
      {ADOBE_RGB, COLOUR_RGB, true},
      {GREY_GAMMA, COLOUR_GREY, true},
  };
  for (const auto& c : cases) {
    const Bytes icc = read_profile(c.path);
    for (bool alpha : {false, true}) {
      const Planned planned(image_info(c.model, 8, alpha, icc));
      EXPECT_EQ(planned.plan.converts, c.converts) << c.path;
      // The channel count has to be filled in, alpha included, even when nothing is converted.
      EXPECT_EQ(planned.plan.channels, (c.model == COLOUR_GREY ? 1 : 3) + (alpha ? 1 : 0));
      EXPECT_STREQ(planned.message, "") << c.path;
    }
  }
  // Our own output profile is sRGB too.
  const MetadataBytes& ours = srgb_profile_bytes();
  // The bytes are copied into a vector only because image_info takes one. Were this profile not
  // recognised, images carrying our own output would be converted a second time.
  const Planned planned(
      image_info(COLOUR_RGB, 16, false, Bytes(ours.Pdata, ours.Pdata + ours.size)));
  EXPECT_FALSE(planned.plan.converts);
}

TEST(SrgbConversion, UnusableProfilesAreIgnoredWithOneLine) {
  const Bytes adobe = read_profile(ADOBE_RGB);
  const Bytes lab = read_profile(ICC_DIR + "ghostscript/lab.icc");
  // reason is a part of the message that must appear, not the whole text, so the wording around it
  // can change without breaking the test.
  const struct {
    const char* name;
    ColourModel model;
    Bytes icc;
    const char* reason;
  } cases[] = {
      {"RGB profile on grey", COLOUR_GREY, adobe, "an RGB profile on grey pixels"},
      {"RGB profile on CMYK", COLOUR_CMYK, adobe, "an RGB profile on CMYK pixels"},
      {"Lab profile on RGB", COLOUR_RGB, lab, "a Lab profile on RGB pixels"},
      {"truncated", COLOUR_RGB, Bytes(adobe.begin(), adobe.begin() + 300), "damaged"},
      {"header only", COLOUR_RGB, Bytes(adobe.begin(), adobe.begin() + 128), "damaged"},
      {"not a profile", COLOUR_RGB, Bytes(600, 0x5a), "damaged"},
  };
  for (const auto& c : cases) {
    const Planned planned(image_info(c.model, 8, false, c.icc));
    const std::string message = planned.message;
    // rfind with position 0 can match only at the start, so this checks the prefix.
    EXPECT_EQ(message.rfind("colour profile ignored: ", 0), 0u) << c.name << ": " << message;
    EXPECT_NE(message.find(c.reason), std::string::npos) << c.name << ": " << message;
    EXPECT_EQ(message.find('\n'), std::string::npos) << c.name;
    // The pixels are taken as sRGB; CMYK is still inverted plainly.
    if (c.model == COLOUR_CMYK) {
      ASSERT_TRUE(planned.plan.converts);
      // With K at 0 the plain formula reduces to 255 - ink, so inks 0, 255 and 128 give 255, 0 and
      // 127.
      EXPECT_EQ(planned.convert({0, 255, 128, 0}, 4), (std::vector<uint32_t>{255, 0, 127}));
    } else {
      EXPECT_FALSE(planned.plan.converts) << c.name;
      EXPECT_EQ(planned.plan.channels, colour_samples(c.model));
    }
  }
}

TEST(SrgbConversion, OneConversionServesSeveralThreads) {
  const Bytes icc = read_profile(CMYK_SWOP);
  const Planned planned(image_info(COLOUR_CMYK, 8, false, icc));
  ASSERT_TRUE(planned.plan.converts);
  // Rows with runs of equal pixels, which lcms's one-pixel cache serves.
  constexpr int32_t WIDTH = 512, ROWS = 64, THREADS = 4;
  Bytes src(static_cast<size_t>(WIDTH) * ROWS * 4);
  // i / 16 changes every 16 bytes, that is every four CMYK pixels, which makes runs of four equal
  // pixels. The first run is 0, 50, 100, 150 and the next is 7, 57, 107, 157.
  for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>((i / 16) * 7 + i % 4 * 50);
  Bytes serial(static_cast<size_t>(WIDTH) * ROWS * 3), threaded(serial.size());
  for (int32_t y = 0; y < ROWS; ++y) {
    // The single-threaded result is the reference. It comes from the same conversion object, so a
    // difference later can only come from sharing it between threads.
    convert_rows_to_srgb(planned.Pconversion, &src[y * WIDTH * 4], &serial[y * WIDTH * 3], WIDTH);
  }
  std::vector<std::thread> threads;
  for (int32_t t = 0; t < THREADS; ++t) {
    // t is captured by value because the loop goes on changing it while the threads run; the
    // buffers are captured by reference and outlive the threads, which are joined below.
    threads.emplace_back([&, t] {
      // Thread t takes rows t, t + 4, t + 8 and so on. No row is written by two threads, so the
      // output needs no lock and the conversion is the only thing they share.
      for (int32_t y = t; y < ROWS; y += THREADS) {
        convert_rows_to_srgb(planned.Pconversion, &src[y * WIDTH * 4], &threaded[y * WIDTH * 3],
                             WIDTH);
      }
    });
  }
  // All threads must have finished before their rows are compared, and before the buffers go out
  // of scope.
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(threaded, serial);
}

TEST(SrgbProfileBytes, OneSrgbProfileForEveryCaller) {
  const MetadataBytes* Pseen[4] = {};
  std::vector<std::thread> threads;
  // Each thread writes its own slot of Pseen, because the loop variable is a reference to the
  // array element. The calls may overlap, so the first use of the profile may itself happen on
  // several threads at once.
  for (auto& Pbytes : Pseen) threads.emplace_back([&Pbytes] { Pbytes = &srgb_profile_bytes(); });
  for (std::thread& thread : threads) thread.join();
  // Comparing addresses, not contents, shows that all callers share one object.
  for (const MetadataBytes* Pbytes : Pseen) EXPECT_EQ(Pbytes, Pseen[0]);
  const MetadataBytes& bytes = *Pseen[0];
  // An ICC header takes 128 bytes, so this also keeps the reads at offsets 24 to 99 below within
  // the data.
  ASSERT_GT(bytes.size, 128u);
  cmsHPROFILE profile =
      cmsOpenProfileFromMem(bytes.Pdata, static_cast<cmsUInt32Number>(bytes.size));
  ASSERT_NE(profile, nullptr);
  EXPECT_EQ(cmsGetColorSpace(profile), cmsSigRgbData);
  EXPECT_TRUE(cmsIsMatrixShaper(profile));
  cmsCloseProfile(profile);
  // The same bytes in every run: a fixed creation date, and no profile ID
  // that would have to cover it.
  EXPECT_EQ(Bytes(bytes.Pdata + 24, bytes.Pdata + 36),
            (Bytes{0x07, 0xEA, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0}));
  // The 16-byte profile ID starts at offset 84, and all zeros is how the ICC format says that none
  // was computed.
  EXPECT_EQ(Bytes(bytes.Pdata + 84, bytes.Pdata + 100), Bytes(16, 0));
}

TEST(IccProfileDescription, DescriptionOnOneLine) {
  const Bytes adobe = read_profile(ADOBE_RGB);
  // Ghostscript's ROMM RGB pads its description with blanks.
  const Bytes romm = read_profile(ICC_DIR + "ghostscript/rommrgb.icc");
  const struct {
    const char* name;
    Bytes icc;
    // out_size includes the terminating zero: with 11, only the ten letters of "Compatible" fit.
    size_t out_size;
    const char* description;
  } cases[] = {
      {"Adobe RGB", adobe, 100, "Compatible with Adobe RGB (1998)"},
      {"cut short", adobe, 11, "Compatible"},
      {"trailing blanks", romm, 100, "Artifex Software ROMMRGB ICC"},
      {"damaged", Bytes(adobe.begin(), adobe.begin() + 100), 100, ""},
      {"empty", Bytes{}, 100, ""},
  };
  for (const auto& c : cases) {
    char description[100];
    // Filling the buffer first means that an expected empty description passes only if the
    // function really writes a terminator, even for damaged or empty input.
    std::memset(description, 'x', sizeof(description));
    const MetadataBytes icc{const_cast<uint8_t*>(c.icc.data()), c.icc.size()};
    icc_profile_description(icc, description, c.out_size);
    EXPECT_STREQ(description, c.description) << c.name;
  }
}

}  // namespace
}  // namespace linscale_cli
