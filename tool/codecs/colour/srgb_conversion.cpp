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
  // Null for CMYK without a usable profile, which is inverted plainly.
  cmsHTRANSFORM m_transform;
  int32_t m_bits;
  int32_t m_src_pixel_bytes;
  int32_t m_dst_samples;  // per pixel, alpha included
  // 8-bit rows tell lcms in their format; lcms's float path misreads
  // reversed 16-bit CMYK, so 16-bit rows are inverted here first.
  bool m_cmyk_inverted;
};

namespace {

// Perceptual, as Pillow's ImageCms.profileToProfile converts by default;
// matrix profiles give relative colorimetric whatever is asked.
constexpr cmsUInt32Number CONVERSION_INTENT = INTENT_PERCEPTUAL;

// The sRGB transfer curve, IEC 61966-2-1, as ICC parametric curve type 4:
// Y = ((a X + b)^g for X >= d, c X below, with {g, a, b, c, d}.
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

// 16-bit rows go through lcms in float, this many pixels at a time on the
// stack: its 16-bit transforms interpolate a table that is off by up to
// 5000 of 65535 near the edge of sRGB's gamut (Adobe RGB greens, say),
// where the float path is exact to rounding.
constexpr int32_t FLOAT_CHUNK_PIXELS = 256;
constexpr int32_t MAX_SAMPLES = 4;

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

const char* colour_space_name(cmsColorSpaceSignature space) {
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
  const cmsColorSpaceSignature space = cmsGetColorSpace(profile);
  const cmsProfileClassSignature profile_class = cmsGetDeviceClass(profile);
  char reason[120] = "";
  if (space != model_colour_space(info.model)) {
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
  cmsHTRANSFORM transform = nullptr;
  if (profile) {
    ProfileCloser destination{grey ? create_srgb_grey_profile() : cmsCreate_sRGBProfile()};
    if (!destination.m_profile) return false;
    if (!cmyk && profile_is_destination(profile, destination.m_profile, grey)) return true;
    const cmsColorSpaceSignature space = model_colour_space(info.model);
    // The transform keeps no state between calls (lcms copies its one-pixel
    // cache per call since 2.3), so threads may share it; the cache saves
    // three quarters of the time on flat CMYK areas.
    const cmsUInt32Number flags = info.has_alpha ? cmsFLAGS_COPY_ALPHA : 0;
    const int32_t dst_bytes = info.bits == 16 ? 4 : 1;
    transform = cmsCreateTransform(
        profile,
        pixel_format(space, info.bits / 8, info.has_alpha, info.cmyk_inverted && info.bits == 8),
        destination.m_profile,
        pixel_format(grey ? cmsSigGrayData : cmsSigRgbData, dst_bytes, info.has_alpha, false),
        CONVERSION_INTENT, flags);
    if (!transform) {
      set_ignored_message(Pmessage, message_size, "it is damaged or incomplete");
      if (!cmyk) return true;
    }
  }

  SrgbConversion* Pnew = new (std::nothrow) SrgbConversion{
      transform, info.bits, info.channels * info.bits / 8, Pplan->channels, info.cmyk_inverted};
  if (!Pnew) {
    if (transform) cmsDeleteTransform(transform);
    return false;
  }
  Pplan->converts = true;
  *Pconversion = Pnew;
  return true;
}

void convert_rows_to_srgb(const SrgbConversion* Pconversion, const uint8_t* Psrc, uint8_t* Pdst,
                          int32_t width) {
  if (width <= 0) return;
  if (!Pconversion->m_transform) {
    if (Pconversion->m_bits == 16) {
      invert_cmyk_plainly_16(reinterpret_cast<const uint16_t*>(Psrc),
                             reinterpret_cast<uint16_t*>(Pdst), width,
                             Pconversion->m_cmyk_inverted);
    } else {
      invert_cmyk_plainly(Psrc, Pdst, width, Pconversion->m_cmyk_inverted);
    }
    return;
  }
  if (Pconversion->m_bits == 8) {
    cmsDoTransform(Pconversion->m_transform, Psrc, Pdst, static_cast<cmsUInt32Number>(width));
    return;
  }
  float converted[FLOAT_CHUNK_PIXELS * MAX_SAMPLES];
  uint16_t inks[FLOAT_CHUNK_PIXELS * 4];
  uint16_t* Pout = reinterpret_cast<uint16_t*>(Pdst);
  for (int32_t x = 0; x < width; x += FLOAT_CHUNK_PIXELS) {
    const int32_t count = width - x < FLOAT_CHUNK_PIXELS ? width - x : FLOAT_CHUNK_PIXELS;
    const uint8_t* Pchunk = Psrc + static_cast<ptrdiff_t>(x) * Pconversion->m_src_pixel_bytes;
    if (Pconversion->m_cmyk_inverted) {
      std::memcpy(inks, Pchunk, static_cast<size_t>(count) * 4 * sizeof(uint16_t));
      for (int32_t i = 0; i < count * 4; ++i) inks[i] = static_cast<uint16_t>(65535 - inks[i]);
      Pchunk = reinterpret_cast<const uint8_t*>(inks);
    }
    cmsDoTransform(Pconversion->m_transform, Pchunk, converted,
                   static_cast<cmsUInt32Number>(count));
    const int32_t samples = count * Pconversion->m_dst_samples;
    for (int32_t i = 0; i < samples; ++i) {
      // Out-of-gamut colours come out of the float path unclipped.
      const float value = !(converted[i] > 0.0f) ? 0.0f : converted[i] > 1.0f ? 1.0f : converted[i];
      *Pout++ = static_cast<uint16_t>(value * 65535.0f + 0.5f);
    }
  }
}

void free_srgb_conversion(SrgbConversion* Pconversion) {
  if (!Pconversion) return;
  if (Pconversion->m_transform) cmsDeleteTransform(Pconversion->m_transform);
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
      if (Pdata && cmsSaveProfileToMem(profile, Pdata, &size)) {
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
