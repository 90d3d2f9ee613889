// Every line linscale-thumb prints, as printf formats. Usage errors, failures
// and the summary go to standard error; --help and --version to standard
// output. Scripts match these texts, so they change only deliberately, and
// doc/linscale-thumb.1 shows each of them (thumb_command_test checks it).
#pragma once

namespace linscale_thumb_cli {

// Bad usage: one of these lines, nothing written, exit status 2.
constexpr const char MSG_THUMB_NO_INPUT[] =
    "linscale-thumb: no input files (see linscale-thumb --help)\n";
constexpr const char MSG_THUMB_UNKNOWN_OPTION[] =
    "linscale-thumb: unknown option %s (see linscale-thumb --help)\n";
constexpr const char MSG_THUMB_MISSING_VALUE[] = "linscale-thumb: %s needs a value\n";
constexpr const char MSG_THUMB_FLAG_VALUE[] = "linscale-thumb: %s takes no value\n";
// The option, the text given, what it accepts.
constexpr const char MSG_THUMB_BAD_VALUE[] = "linscale-thumb: invalid %s \"%s\": want %s\n";
// The name given, then every filter name of the engine's table, ", " between.
constexpr const char MSG_THUMB_UNKNOWN_FILTER[] =
    "linscale-thumb: unknown filter \"%s\": want %s\n";
// An output name, and its extension.
constexpr const char MSG_THUMB_UNKNOWN_EXTENSION[] =
    "linscale-thumb: %s: unknown output extension \"%s\" (want .jpg, .jpeg, .png, .webp or "
    ".tga)\n";
constexpr const char MSG_THUMB_NO_EXTENSION[] =
    "linscale-thumb: %s: the output name has no extension (want .jpg, .jpeg, .png, .webp or "
    ".tga)\n";
// The output, then the input it would replace.
constexpr const char MSG_THUMB_OVERWRITES_INPUT[] =
    "linscale-thumb: %s would overwrite the input %s\n";
// Two inputs, then the output both would write.
constexpr const char MSG_THUMB_SAME_OUTPUT[] = "linscale-thumb: %s and %s would both write %s\n";

// What --output's value may hold, and the other values' ranges, for
// MSG_THUMB_BAD_VALUE.
constexpr const char WANT_PATTERN[] = "%s for the input's name, %% for a percent sign";
constexpr const char WANT_SIZE[] = "256, 256x192, 256x, x192 or 256x192!";
constexpr const char WANT_QUALITY[] = "a whole number from 1 to 100";
constexpr const char WANT_PNG_LEVEL[] = "a whole number from 0 to 9";
constexpr const char WANT_JOBS[] = "a whole number from 1 to 1024";
constexpr const char WANT_MAX_PIXELS[] = "a whole number of at least 1";
constexpr const char WANT_ON_OFF[] = "on or off";
constexpr const char WANT_BACKGROUND[] = "R,G,B (each 0 to 255) or #rrggbb";
constexpr const char WANT_TRANSFER[] = "srgb, power or linear";
constexpr const char WANT_ALPHA[] = "premultiplied or separate";

// One failed file: the input's name and the cause; the other files go on.
constexpr const char MSG_THUMB_FILE_FAILED[] = "%s: %s\n";
// Causes the command finds itself (the library words the others): the
// folder, then the system's reason.
constexpr const char MSG_THUMB_CANNOT_CREATE_FOLDER[] = "cannot create folder %s: %s";

// The summary, after every file when there was more than one, or when any
// failed: "12 thumbnails written" or "11 thumbnails written, 1 failed".
constexpr const char MSG_THUMB_SUMMARY_ONE[] = "%d thumbnail written";
constexpr const char MSG_THUMB_SUMMARY_MANY[] = "%d thumbnails written";
constexpr const char MSG_THUMB_SUMMARY_FAILED[] = ", %d failed";
constexpr const char MSG_THUMB_LINE_END[] = "\n";

// `linscale-thumb --help`, on standard output: MSG_THUMB_HELP with the
// number of cores and the default --max-pixels, then the filter names
// (MSG_THUMB_HELP_FILTERS, then ", " between names or ",\n  " where the line
// would grow too long, then MSG_THUMB_LINE_END), then MSG_THUMB_HELP_END.
constexpr const char MSG_THUMB_HELP[] =
    "Usage: linscale-thumb [options] FILE...\n"
    "Makes a thumbnail of each FILE, resampled in linear light, upright and in sRGB.\n"
    "  -s, --size SIZE        256: fit inside 256x256 (the default); 256x192: fit\n"
    "                         inside 256x192; 256x or x192: this width or height,\n"
    "                         keeping the shape; 256x192!: exactly, distorting\n"
    "      --crop             fill the box and cut off what sticks out, centred\n"
    "      --no-enlarge       never make a thumbnail larger than its source\n"
    "  -o, --output PATTERN   the output name; %%s stands for the input's name\n"
    "                         without folder and extension, %%%% for %%; missing\n"
    "                         folders are made (default: %%s_thumb.jpg in the\n"
    "                         input's folder); the extension sets the format:\n"
    "                         .jpg, .jpeg, .png, .webp or .tga\n"
    "  -q, --quality N        JPEG and WebP quality, 1 to 100 (defaults 85, 80)\n"
    "      --lossless         lossless WebP\n"
    "      --png-level N      PNG compression effort, 0 to 9 (default 6)\n"
    "      --progressive      progressive JPEG\n"
    "      --subsample on|off JPEG colour at half resolution (on, the default)\n"
    "                         or full resolution, 4:4:4 (off)\n"
    "      --background COLOUR  what transparency is flattened on for JPEG:\n"
    "                         R,G,B or #rrggbb (default 255,255,255, white)\n"
    "      --keep-metadata    keep EXIF, GPS and XMP (dropped by default)\n"
    "      --keep-profile     embed the source's colour profile, unconverted,\n"
    "                         instead of converting to sRGB\n"
    "      --no-rotate        keep the stored orientation, ignoring EXIF's\n"
    "      --filter NAME      the resampling filter (default %s)\n"
    "      --transfer CURVE   srgb (the default), power (1.75) or linear\n"
    "      --alpha MODE       premultiplied (the default) or separate\n"
    "  -j, --jobs N           images at once (default: the cores, here %d)\n"
    "      --max-pixels N     refuse larger sources before decoding them\n"
    "                         (default %llu)\n"
    "      --help, --version  this text, or the version\n";
constexpr const char MSG_THUMB_HELP_FILTERS[] = "Filters: %s";
constexpr const char MSG_THUMB_HELP_END[] =
    "Failures name their file on standard error; the others go on.\n"
    "Exit status: 0 when every thumbnail was written, 1 when any failed,\n"
    "2 for bad usage.\n";

// The filter the command uses without --filter.
constexpr const char THUMB_DEFAULT_FILTER[] = "lanczos3";

// `linscale-thumb --version`.
constexpr const char MSG_THUMB_VERSION[] = "linscale-thumb %s\n";

}  // namespace linscale_thumb_cli
