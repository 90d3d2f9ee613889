#include "codecs/colour/srgb_conversion.h"

#include <lcms2.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>

namespace linscale_cli {

struct SrgbConversion {
  // Null for CMYK without a usable profile, which is inverted plainly, and
  // for the 16-bit shortcuts below.
  cmsHTRANSFORM transform;
  // 16-bit matrix RGB profiles: each sample's linear value per channel
  // (3 x 65536), and the 3x3 matrix from them to linear sRGB.
  float* Plinear;
  float to_srgb[9];
  // 16-bit grey: the converted value of every sample.
  uint16_t* Pgrey_table;
  int32_t bits;
  int32_t src_pixel_bytes;
  int32_t dst_samples;  // per pixel, alpha included
  // 8-bit rows tell lcms in their format; lcms's float path misreads
  // reversed 16-bit CMYK, so 16-bit rows are inverted here first.
  bool cmyk_inverted;
  bool has_alpha;
};

namespace {

// Perceptual, as Pillow's ImageCms.profileToProfile converts by default;
// matrix profiles give relative colorimetric whatever is asked.
constexpr cmsUInt32Number CONVERSION_INTENT = INTENT_PERCEPTUAL;

// The sRGB transfer curve, IEC 61966-2-1, as ICC parametric curve type 4:
// Y = (a X + b)^g for X >= d, c X below, with {g, a, b, c, d}.
constexpr cmsFloat64Number SRGB_CURVE_PARAMETERS[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92,
                                                       0.04045};

// How far a profile's colorants (XYZ, white about 1) and curves (0..1) may
// lie from sRGB's for its pixels to be taken as sRGB unconverted. Debian's
// sRGB profiles (colord, icc-profiles-free, Ghostscript's) come within it;
// converting them would move no 8-bit sample by more than 1, and only about
// one colour in a hundred at all.
constexpr double SRGB_COLORANT_TOLERANCE = 0.002;
constexpr double SRGB_CURVE_TOLERANCE = 0.001;
constexpr int32_t SRGB_CURVE_SAMPLES = 256;

// 16-bit rows never use lcms's 16-bit transforms: they interpolate a table
// that is off by up to 5000 of 65535 near the edge of sRGB's gamut (Adobe
// RGB greens, say). Its float path is exact to rounding but costs about
// 250 ns a pixel, so matrix RGB profiles take a shortcut of the same
// arithmetic (curve tables, a matrix, the sRGB curve) and grey a table of
// all 65536 samples made by that float path; table profiles (CMYK) go
// through the float path, this many pixels at a time on the stack.
constexpr int32_t FLOAT_CHUNK_PIXELS = 256;
constexpr int32_t MAX_SAMPLES = 4;
constexpr int32_t SAMPLE_VALUES_16 = 65536;
// Steps of the linear-to-sRGB table over 0..1, interpolated: within 0.01
// of a 16-bit step of the exact curve.
constexpr int32_t ENCODE_STEPS = 65536;

struct ProfileCloser {
  cmsHPROFILE m_profile;
  ~ProfileCloser() {
    if (m_profile) cmsCloseProfile(m_profile);
  }
};

void set_message(char* Pmessage, size_t message_size, const char* Ptext) {
  if (Pmessage && message_size > 0) std::snprintf(Pmessage, message_size, "%s", Ptext);
}

void set_ignored_message(char* Pmessage, size_t message_size, const char* Preason) {
  if (Pmessage && message_size > 0) {
    std::snprintf(Pmessage, message_size, "colour profile ignored: %s", Preason);
  }
}

cmsHPROFILE create_srgb_grey_profile() {
  cmsCIExyY d65;
  cmsWhitePointFromTemp(&d65, 6504);  // as cmsCreate_sRGBProfile makes its white
  cmsToneCurve* Pcurve = cmsBuildParametricToneCurve(nullptr, 4, SRGB_CURVE_PARAMETERS);
  if (!Pcurve) return nullptr;
  cmsHPROFILE profile = cmsCreateGrayProfile(&d65, Pcurve);
  cmsFreeToneCurve(Pcurve);
  return profile;
}

bool curve_is_srgb(const cmsToneCurve* Pcurve, const cmsToneCurve* Psrgb_curve) {
  if (!Pcurve) return false;
  for (int32_t i = 0; i <= SRGB_CURVE_SAMPLES; ++i) {
    const float x = static_cast<float>(i) / SRGB_CURVE_SAMPLES;
    const double difference =
        cmsEvalToneCurveFloat(Pcurve, x) - cmsEvalToneCurveFloat(Psrgb_curve, x);
    if (!(std::fabs(difference) <= SRGB_CURVE_TOLERANCE)) return false;
  }
  return true;
}

bool colorant_is_srgb(const cmsCIEXYZ* Pcolorant, const cmsCIEXYZ* Psrgb_colorant) {
  if (!Pcolorant || !Psrgb_colorant) return false;
  return std::fabs(Pcolorant->X - Psrgb_colorant->X) <= SRGB_COLORANT_TOLERANCE &&
         std::fabs(Pcolorant->Y - Psrgb_colorant->Y) <= SRGB_COLORANT_TOLERANCE &&
         std::fabs(Pcolorant->Z - Psrgb_colorant->Z) <= SRGB_COLORANT_TOLERANCE;
}

// A table profile converts through its tables, whatever its matrix says.
bool has_conversion_tables(cmsHPROFILE profile) {
  for (cmsTagSignature tag : {cmsSigAToB0Tag, cmsSigAToB1Tag, cmsSigAToB2Tag, cmsSigDToB0Tag,
                              cmsSigDToB1Tag, cmsSigDToB2Tag}) {
    if (cmsIsTag(profile, tag)) return true;
  }
  return false;
}

// True when converting from `profile` to `destination` (the built-in sRGB
// or sRGB grey profile) would change samples by rounding only: the same
// curves and, for RGB, the same colorants. Reading a few tags is far
// cheaper than building a transform.
bool profile_is_destination(cmsHPROFILE profile, cmsHPROFILE destination, bool grey) {
  if (has_conversion_tables(profile)) return false;
  if (grey) {
    return curve_is_srgb(
        static_cast<const cmsToneCurve*>(cmsReadTag(profile, cmsSigGrayTRCTag)),
        static_cast<const cmsToneCurve*>(cmsReadTag(destination, cmsSigGrayTRCTag)));
  }
  const cmsTagSignature curves[3] = {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag};
  const cmsTagSignature colorants[3] = {cmsSigRedColorantTag, cmsSigGreenColorantTag,
                                        cmsSigBlueColorantTag};
  for (int32_t c = 0; c < 3; ++c) {
    if (!curve_is_srgb(static_cast<const cmsToneCurve*>(cmsReadTag(profile, curves[c])),
                       static_cast<const cmsToneCurve*>(cmsReadTag(destination, curves[c]))) ||
        !colorant_is_srgb(static_cast<const cmsCIEXYZ*>(cmsReadTag(profile, colorants[c])),
                          static_cast<const cmsCIEXYZ*>(cmsReadTag(destination, colorants[c])))) {
      return false;
    }
  }
  return true;
}

cmsColorSpaceSignature model_colour_space(ColourModel model) {
  if (model == COLOUR_GREY) return cmsSigGrayData;
  if (model == COLOUR_CMYK) return cmsSigCmykData;
  return cmsSigRgbData;
}

// Signatures are read as plain numbers: a profile may hold any 32 bits
// where Little CMS's enums name only the known ones.
const char* colour_space_name(uint32_t space) {
  switch (space) {
    case cmsSigGrayData:
      return "a grey";
    case cmsSigRgbData:
      return "an RGB";
    case cmsSigCmykData:
      return "a CMYK";
    case cmsSigLabData:
      return "a Lab";
    case cmsSigXYZData:
      return "an XYZ";
    default:
      return "an unusual";
  }
}

const char* model_name(ColourModel model) {
  if (model == COLOUR_GREY) return "grey";
  if (model == COLOUR_CMYK) return "CMYK";
  return "RGB";
}

bool layout_fits_model(const DecodedImageInfo& info) {
  if (info.bits != 8 && info.bits != 16) return false;
  const int32_t alpha = info.has_alpha ? 1 : 0;
  switch (info.model) {
    case COLOUR_GREY:
      return info.channels == 1 + alpha;
    case COLOUR_RGB:
      return info.channels == 3 + alpha;
    case COLOUR_CMYK:
      return info.channels == 4 && !info.has_alpha;
    default:
      return false;
  }
}

// lcms's layout of a row; `bytes` 4 means float.
cmsUInt32Number pixel_format(cmsColorSpaceSignature space, int32_t bytes, bool alpha,
                             bool inverted) {
  const cmsUInt32Number size =
      BYTES_SH(bytes) | FLOAT_SH(bytes == 4 ? 1 : 0) | EXTRA_SH(alpha ? 1 : 0);
  if (space == cmsSigGrayData) return COLORSPACE_SH(PT_GRAY) | CHANNELS_SH(1) | size;
  if (space == cmsSigCmykData) {
    // Adobe's inverted CMYK is lcms's "reversed" flavour: 1 - value.
    return COLORSPACE_SH(PT_CMYK) | CHANNELS_SH(4) | FLAVOR_SH(inverted ? 1 : 0) | size;
  }
  return COLORSPACE_SH(PT_RGB) | CHANNELS_SH(3) | size;
}

// Opens the embedded profile when it can convert these pixels; null with
// the reason in Pmessage otherwise.
cmsHPROFILE open_usable_profile(const DecodedImageInfo& info, char* Pmessage, size_t message_size) {
  const MetadataBytes& icc = info.meta.icc;
  if (static_cast<uint64_t>(icc.size) > UINT32_MAX) {
    set_ignored_message(Pmessage, message_size, "it is larger than 4 GiB");
    return nullptr;
  }
  cmsHPROFILE profile = cmsOpenProfileFromMem(icc.Pdata, static_cast<cmsUInt32Number>(icc.size));
  if (!profile) {
    set_ignored_message(Pmessage, message_size, "it is damaged");
    return nullptr;
  }
  const uint32_t space = static_cast<uint32_t>(cmsGetColorSpace(profile));
  const uint32_t profile_class = static_cast<uint32_t>(cmsGetDeviceClass(profile));
  char reason[120] = "";
  if (space != static_cast<uint32_t>(model_colour_space(info.model))) {
    std::snprintf(reason, sizeof(reason), "%s profile on %s pixels", colour_space_name(space),
                  model_name(info.model));
  } else if (profile_class != cmsSigInputClass && profile_class != cmsSigDisplayClass &&
             profile_class != cmsSigOutputClass && profile_class != cmsSigColorSpaceClass) {
    std::snprintf(reason, sizeof(reason), "not a device or colour space profile");
  }
  if (reason[0] != '\0') {
    set_ignored_message(Pmessage, message_size, reason);
    cmsCloseProfile(profile);
    return nullptr;
  }
  return profile;
}

void invert_cmyk_plainly(const uint8_t* Psrc, uint8_t* Pdst, int32_t width, bool inverted) {
  for (int32_t x = 0; x < width; ++x, Psrc += 4, Pdst += 3) {
    const uint32_t k = inverted ? Psrc[3] : 255u - Psrc[3];
    for (int32_t c = 0; c < 3; ++c) {
      const uint32_t ink = inverted ? Psrc[c] : 255u - Psrc[c];
      Pdst[c] = static_cast<uint8_t>((ink * k + 127) / 255);
    }
  }
}

void invert_cmyk_plainly_16(const uint16_t* Psrc, uint16_t* Pdst, int32_t width, bool inverted) {
  for (int32_t x = 0; x < width; ++x, Psrc += 4, Pdst += 3) {
    const uint64_t k = inverted ? Psrc[3] : 65535u - Psrc[3];
    for (int32_t c = 0; c < 3; ++c) {
      const uint64_t ink = inverted ? Psrc[c] : 65535u - Psrc[c];
      Pdst[c] = static_cast<uint16_t>((ink * k + 32767) / 65535);
    }
  }
}

// The sRGB curve's inverse in 16-bit units at ENCODE_STEPS + 1 points over
// linear 0..1, made once for the process.
struct SrgbEncodeTable {
  float values[ENCODE_STEPS + 1];
  bool built;
};

const SrgbEncodeTable& srgb_encode_table() {
  static const SrgbEncodeTable* Ptable = [] {
    static SrgbEncodeTable table{};
    cmsToneCurve* Pencode = cmsBuildParametricToneCurve(nullptr, -4, SRGB_CURVE_PARAMETERS);
    if (!Pencode) return &table;
    for (int32_t i = 0; i <= ENCODE_STEPS; ++i) {
      const float linear = static_cast<float>(i) / ENCODE_STEPS;
      table.values[i] = cmsEvalToneCurveFloat(Pencode, linear) * 65535.0f;
    }
    cmsFreeToneCurve(Pencode);
    table.built = true;
    return &table;
  }();
  return *Ptable;
}

uint16_t encode_srgb_16(const SrgbEncodeTable& table, float linear) {
  if (!(linear > 0.0f)) return static_cast<uint16_t>(table.values[0] + 0.5f);
  if (linear >= 1.0f) return static_cast<uint16_t>(table.values[ENCODE_STEPS] + 0.5f);
  const float position = linear * ENCODE_STEPS;
  const int32_t index = static_cast<int32_t>(position);
  const float below = table.values[index];
  const float value = below + (table.values[index + 1] - below) * (position - index);
  return static_cast<uint16_t>(value + 0.5f);
}

bool invert_3x3(const double Pm[9], double Pinverse[9]) {
  const double determinant = Pm[0] * (Pm[4] * Pm[8] - Pm[5] * Pm[7]) -
                             Pm[1] * (Pm[3] * Pm[8] - Pm[5] * Pm[6]) +
                             Pm[2] * (Pm[3] * Pm[7] - Pm[4] * Pm[6]);
  if (!(std::fabs(determinant) > 1e-12)) return false;
  Pinverse[0] = (Pm[4] * Pm[8] - Pm[5] * Pm[7]) / determinant;
  Pinverse[1] = (Pm[2] * Pm[7] - Pm[1] * Pm[8]) / determinant;
  Pinverse[2] = (Pm[1] * Pm[5] - Pm[2] * Pm[4]) / determinant;
  Pinverse[3] = (Pm[5] * Pm[6] - Pm[3] * Pm[8]) / determinant;
  Pinverse[4] = (Pm[0] * Pm[8] - Pm[2] * Pm[6]) / determinant;
  Pinverse[5] = (Pm[2] * Pm[3] - Pm[0] * Pm[5]) / determinant;
  Pinverse[6] = (Pm[3] * Pm[7] - Pm[4] * Pm[6]) / determinant;
  Pinverse[7] = (Pm[1] * Pm[6] - Pm[0] * Pm[7]) / determinant;
  Pinverse[8] = (Pm[0] * Pm[4] - Pm[1] * Pm[3]) / determinant;
  return true;
}

// The colorants of a matrix profile as the columns of its RGB-to-XYZ matrix.
bool colorant_matrix(cmsHPROFILE profile, double Pm[9]) {
  const cmsTagSignature colorants[3] = {cmsSigRedColorantTag, cmsSigGreenColorantTag,
                                        cmsSigBlueColorantTag};
  for (int32_t c = 0; c < 3; ++c) {
    const cmsCIEXYZ* Pxyz = static_cast<const cmsCIEXYZ*>(cmsReadTag(profile, colorants[c]));
    if (!Pxyz) return false;
    Pm[c] = Pxyz->X;
    Pm[3 + c] = Pxyz->Y;
    Pm[6 + c] = Pxyz->Z;
  }
  return true;
}

enum ShortcutResult { SHORTCUT_NONE, SHORTCUT_MADE, SHORTCUT_NO_MEMORY };

// For 16-bit rows of a matrix RGB profile: the same steps lcms takes for it
// (the profile's curves, its colorants to XYZ, sRGB's colorants back, the
// sRGB curve), with the curves sampled at every 16-bit value.
ShortcutResult make_matrix_shortcut(cmsHPROFILE profile, cmsHPROFILE srgb,
                                    SrgbConversion* Pconversion) {
  if (has_conversion_tables(profile) || !cmsIsMatrixShaper(profile) || !srgb_encode_table().built) {
    return SHORTCUT_NONE;
  }
  double to_xyz[9], srgb_to_xyz[9], xyz_to_srgb[9];
  if (!colorant_matrix(profile, to_xyz) || !colorant_matrix(srgb, srgb_to_xyz) ||
      !invert_3x3(srgb_to_xyz, xyz_to_srgb)) {
    return SHORTCUT_NONE;
  }
  const cmsTagSignature curve_tags[3] = {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag};
  const cmsToneCurve* Pcurves[3];
  for (int32_t c = 0; c < 3; ++c) {
    Pcurves[c] = static_cast<const cmsToneCurve*>(cmsReadTag(profile, curve_tags[c]));
    if (!Pcurves[c]) return SHORTCUT_NONE;
  }
  float* Plinear = static_cast<float*>(std::malloc(sizeof(float) * 3 * SAMPLE_VALUES_16));
  if (!Plinear) return SHORTCUT_NO_MEMORY;
  for (int32_t c = 0; c < 3; ++c) {
    for (int32_t v = 0; v < SAMPLE_VALUES_16; ++v) {
      Plinear[c * SAMPLE_VALUES_16 + v] = cmsEvalToneCurveFloat(Pcurves[c], v / 65535.0f);
    }
  }
  for (int32_t row = 0; row < 3; ++row) {
    for (int32_t column = 0; column < 3; ++column) {
      double sum = 0.0;
      for (int32_t k = 0; k < 3; ++k) sum += xyz_to_srgb[row * 3 + k] * to_xyz[k * 3 + column];
      Pconversion->to_srgb[row * 3 + column] = static_cast<float>(sum);
    }
  }
  Pconversion->Plinear = Plinear;
  return SHORTCUT_MADE;
}

// For 16-bit grey: every sample through lcms's float path, once.
bool make_grey_table(cmsHPROFILE profile, cmsHPROFILE grey, SrgbConversion* Pconversion) {
  cmsHTRANSFORM transform =
      cmsCreateTransform(profile, TYPE_GRAY_16, grey, TYPE_GRAY_FLT, CONVERSION_INTENT, 0);
  if (!transform) return true;  // the caller's own transform fails the same way and says so
  uint16_t* Ptable = static_cast<uint16_t*>(std::malloc(sizeof(uint16_t) * SAMPLE_VALUES_16));
  if (!Ptable) {
    cmsDeleteTransform(transform);
    return false;
  }
  uint16_t samples[FLOAT_CHUNK_PIXELS];
  float converted[FLOAT_CHUNK_PIXELS];
  for (int32_t start = 0; start < SAMPLE_VALUES_16; start += FLOAT_CHUNK_PIXELS) {
    for (int32_t i = 0; i < FLOAT_CHUNK_PIXELS; ++i) samples[i] = static_cast<uint16_t>(start + i);
    cmsDoTransform(transform, samples, converted, FLOAT_CHUNK_PIXELS);
    for (int32_t i = 0; i < FLOAT_CHUNK_PIXELS; ++i) {
      const float value = !(converted[i] > 0.0f) ? 0.0f : converted[i] > 1.0f ? 1.0f : converted[i];
      Ptable[start + i] = static_cast<uint16_t>(value * 65535.0f + 0.5f);
    }
  }
  cmsDeleteTransform(transform);
  Pconversion->Pgrey_table = Ptable;
  return true;
}

void convert_through_matrix(const SrgbConversion* Pconversion, const uint16_t* Psrc, uint16_t* Pdst,
                            int32_t width, bool alpha) {
  const SrgbEncodeTable& encode = srgb_encode_table();
  const float* Pm = Pconversion->to_srgb;
  const float* Pred = Pconversion->Plinear;
  const float* Pgreen = Pred + SAMPLE_VALUES_16;
  const float* Pblue = Pgreen + SAMPLE_VALUES_16;
  const int32_t samples = alpha ? 4 : 3;
  for (int32_t x = 0; x < width; ++x, Psrc += samples, Pdst += samples) {
    const float r = Pred[Psrc[0]], g = Pgreen[Psrc[1]], b = Pblue[Psrc[2]];
    Pdst[0] = encode_srgb_16(encode, Pm[0] * r + Pm[1] * g + Pm[2] * b);
    Pdst[1] = encode_srgb_16(encode, Pm[3] * r + Pm[4] * g + Pm[5] * b);
    Pdst[2] = encode_srgb_16(encode, Pm[6] * r + Pm[7] * g + Pm[8] * b);
    if (alpha) Pdst[3] = Psrc[3];
  }
}

}  // namespace

bool plan_srgb_conversion(const DecodedImageInfo& info, SrgbConversionPlan* Pplan,
                          SrgbConversion** Pconversion, char* Pmessage, size_t message_size) {
  *Pconversion = nullptr;
  set_message(Pmessage, message_size, "");
  const bool cmyk = info.model == COLOUR_CMYK;
  *Pplan = SrgbConversionPlan{cmyk ? 3 : info.channels, info.bits, false};
  if (!layout_fits_model(info)) {
    // A decoder's fault, not the file's; the pixels go on as they are.
    *Pplan = SrgbConversionPlan{info.channels, info.bits, false};
    set_message(Pmessage, message_size, "no colour conversion for this pixel layout");
    return true;
  }

  cmsHPROFILE profile = nullptr;
  if (info.meta.icc.size > 0) profile = open_usable_profile(info, Pmessage, message_size);
  ProfileCloser close_profile{profile};
  if (!profile && !cmyk) return true;

  const bool grey = info.model == COLOUR_GREY;
  SrgbConversion* Pnew = new (std::nothrow) SrgbConversion{nullptr,
                                                           nullptr,
                                                           {},
                                                           nullptr,
                                                           info.bits,
                                                           info.channels * info.bits / 8,
                                                           Pplan->channels,
                                                           info.cmyk_inverted,
                                                           info.has_alpha};
  if (!Pnew) return false;
  if (profile) {
    ProfileCloser destination{grey ? create_srgb_grey_profile() : cmsCreate_sRGBProfile()};
    bool enough_memory = destination.m_profile != nullptr;
    if (enough_memory && !cmyk && profile_is_destination(profile, destination.m_profile, grey)) {
      free_srgb_conversion(Pnew);
      return true;
    }
    if (enough_memory && info.bits == 16 && grey) {
      enough_memory = make_grey_table(profile, destination.m_profile, Pnew);
    } else if (enough_memory && info.bits == 16 && !cmyk) {
      enough_memory =
          make_matrix_shortcut(profile, destination.m_profile, Pnew) != SHORTCUT_NO_MEMORY;
    }
    if (!enough_memory) {
      free_srgb_conversion(Pnew);
      return false;
    }
    if (!Pnew->Plinear && !Pnew->Pgrey_table) {
      const cmsColorSpaceSignature space = model_colour_space(info.model);
      // The transform keeps no state between calls (lcms copies its
      // one-pixel cache per call since 2.3), so threads may share it; the
      // cache saves three quarters of the time on flat CMYK areas.
      const cmsUInt32Number flags = info.has_alpha ? cmsFLAGS_COPY_ALPHA : 0;
      const int32_t dst_bytes = info.bits == 16 ? 4 : 1;
      Pnew->transform = cmsCreateTransform(
          profile,
          pixel_format(space, info.bits / 8, info.has_alpha, info.cmyk_inverted && info.bits == 8),
          destination.m_profile,
          pixel_format(grey ? cmsSigGrayData : cmsSigRgbData, dst_bytes, info.has_alpha, false),
          CONVERSION_INTENT, flags);
      if (!Pnew->transform) {
        set_ignored_message(Pmessage, message_size, "it is damaged or incomplete");
        if (!cmyk) {
          free_srgb_conversion(Pnew);
          return true;
        }
      }
    }
  }
  Pplan->converts = true;
  *Pconversion = Pnew;
  return true;
}

void convert_rows_to_srgb(const SrgbConversion* Pconversion, const uint8_t* Psrc, uint8_t* Pdst,
                          int32_t width) {
  if (width <= 0) return;
  if (Pconversion->Plinear) {
    convert_through_matrix(Pconversion, reinterpret_cast<const uint16_t*>(Psrc),
                           reinterpret_cast<uint16_t*>(Pdst), width, Pconversion->has_alpha);
    return;
  }
  if (Pconversion->Pgrey_table) {
    const uint16_t* Pin = reinterpret_cast<const uint16_t*>(Psrc);
    uint16_t* Pout = reinterpret_cast<uint16_t*>(Pdst);
    const int32_t samples = Pconversion->has_alpha ? 2 : 1;
    for (int32_t x = 0; x < width; ++x, Pin += samples, Pout += samples) {
      Pout[0] = Pconversion->Pgrey_table[Pin[0]];
      if (samples == 2) Pout[1] = Pin[1];
    }
    return;
  }
  if (!Pconversion->transform) {
    if (Pconversion->bits == 16) {
      invert_cmyk_plainly_16(reinterpret_cast<const uint16_t*>(Psrc),
                             reinterpret_cast<uint16_t*>(Pdst), width, Pconversion->cmyk_inverted);
    } else {
      invert_cmyk_plainly(Psrc, Pdst, width, Pconversion->cmyk_inverted);
    }
    return;
  }
  if (Pconversion->bits == 8) {
    cmsDoTransform(Pconversion->transform, Psrc, Pdst, static_cast<cmsUInt32Number>(width));
    return;
  }
  float converted[FLOAT_CHUNK_PIXELS * MAX_SAMPLES];
  uint16_t inks[FLOAT_CHUNK_PIXELS * 4];
  uint16_t* Pout = reinterpret_cast<uint16_t*>(Pdst);
  for (int32_t x = 0; x < width; x += FLOAT_CHUNK_PIXELS) {
    const int32_t count = width - x < FLOAT_CHUNK_PIXELS ? width - x : FLOAT_CHUNK_PIXELS;
    const uint8_t* Pchunk = Psrc + static_cast<ptrdiff_t>(x) * Pconversion->src_pixel_bytes;
    if (Pconversion->cmyk_inverted) {
      std::memcpy(inks, Pchunk, static_cast<size_t>(count) * 4 * sizeof(uint16_t));
      for (int32_t i = 0; i < count * 4; ++i) inks[i] = static_cast<uint16_t>(65535 - inks[i]);
      Pchunk = reinterpret_cast<const uint8_t*>(inks);
    }
    cmsDoTransform(Pconversion->transform, Pchunk, converted, static_cast<cmsUInt32Number>(count));
    const int32_t samples = count * Pconversion->dst_samples;
    for (int32_t i = 0; i < samples; ++i) {
      // Out-of-gamut colours come out of the float path unclipped.
      const float value = !(converted[i] > 0.0f) ? 0.0f : converted[i] > 1.0f ? 1.0f : converted[i];
      *Pout++ = static_cast<uint16_t>(value * 65535.0f + 0.5f);
    }
  }
}

void free_srgb_conversion(SrgbConversion* Pconversion) {
  if (!Pconversion) return;
  if (Pconversion->transform) cmsDeleteTransform(Pconversion->transform);
  std::free(Pconversion->Plinear);
  std::free(Pconversion->Pgrey_table);
  delete Pconversion;
}

const MetadataBytes& srgb_profile_bytes() {
  // Built on first use; C++ makes the initialisation of a local static safe
  // when several threads get here at once.
  static const MetadataBytes saved = [] {
    MetadataBytes bytes{nullptr, 0};
    cmsHPROFILE profile = cmsCreate_sRGBProfile();
    cmsUInt32Number size = 0;
    if (profile && cmsSaveProfileToMem(profile, nullptr, &size) && size > 0) {
      uint8_t* Pdata = static_cast<uint8_t*>(std::malloc(size));
      if (Pdata && cmsSaveProfileToMem(profile, Pdata, &size) && size >= 36) {
        // Little CMS stamps the header with the time of saving; a fixed date
        // keeps every output of the same input byte for byte the same. The
        // profile ID is zero, so no checksum covers it.
        const uint16_t fixed_date[6] = {2026, 1, 1, 0, 0, 0};
        for (int i = 0; i < 6; ++i) {
          Pdata[24 + 2 * i] = static_cast<uint8_t>(fixed_date[i] >> 8);
          Pdata[25 + 2 * i] = static_cast<uint8_t>(fixed_date[i] & 0xFF);
        }
        bytes = MetadataBytes{Pdata, size};
      } else {
        std::free(Pdata);
      }
    }
    if (profile) cmsCloseProfile(profile);
    return bytes;
  }();
  return saved;
}

void icc_profile_description(const MetadataBytes& icc, char* Pout, size_t out_size) {
  if (!Pout || out_size == 0) return;
  Pout[0] = '\0';
  if (icc.size == 0 || static_cast<uint64_t>(icc.size) > UINT32_MAX) return;
  ProfileCloser profile{cmsOpenProfileFromMem(icc.Pdata, static_cast<cmsUInt32Number>(icc.size))};
  if (!profile.m_profile) return;
  const cmsUInt32Number limit = static_cast<uint64_t>(out_size) > UINT32_MAX
                                    ? UINT32_MAX
                                    : static_cast<cmsUInt32Number>(out_size);
  if (cmsGetProfileInfoASCII(profile.m_profile, cmsInfoDescription, "en", "US", Pout, limit) == 0) {
    Pout[0] = '\0';
    return;
  }
  Pout[out_size - 1] = '\0';
  // Shown on one line of text: no control or non-ASCII bytes, no trailing blanks.
  size_t length = 0;
  for (char* Pc = Pout; *Pc != '\0'; ++Pc, ++length) {
    const unsigned char byte = static_cast<unsigned char>(*Pc);
    if (byte < 0x20 || byte > 0x7e) *Pc = byte == '\t' || byte == '\n' || byte == '\r' ? ' ' : '?';
  }
  while (length > 0 && Pout[length - 1] == ' ') Pout[--length] = '\0';
}

}  // namespace linscale_cli
