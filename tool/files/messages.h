// Every line the command, the file layer and the Python module print or
// raise, as printf formats. The command prints them on standard output (on
// standard error when the image goes to standard output); scripts match
// these texts, so they change only deliberately.
#pragma once

#include <string>

namespace linscale_cli {

// Progress, in the order a successful run prints them: the input file name;
// its width, height and channel count; the output width and height; the
// output file name.
constexpr const char MSG_LOADING[] = "Loading image: %s\n";
constexpr const char MSG_RESOLUTION[] = "Resolution: %ux%u, Channels: %u\n";
constexpr const char MSG_RESAMPLING[] = "Resampling to %ux%u\n";
constexpr const char MSG_WRITING[] = "Writing TGA file: %s\n";

// Failures: each ends the run with exit status 1.
constexpr const char MSG_USAGE[] = "Usage: input_image output_image.tga width height\n";
constexpr const char MSG_INVALID_SIZE[] = "Invalid output width/height!\n";
constexpr const char MSG_LOAD_FAILED[] = "Failed loading image!\n";
constexpr const char MSG_INPUT_TOO_LARGE[] = "Input file is larger than 4 GiB!\n";
constexpr const char MSG_TOO_LARGE[] = "Image is too large!\n";
constexpr const char MSG_NO_PIXELS[] = "Image has no pixels!\n";
constexpr const char MSG_OUT_OF_MEMORY[] = "Out of memory!\n";
constexpr const char MSG_WRITE_FAILED[] = "Failed writing output image!\n";
// Unknown filter: the head with the rejected name, then every valid name
// (the first with MSG_FILTER_FIRST, the others with MSG_FILTER_NEXT), then
// MSG_LINE_END, all on one line, as unknown_filter_line builds it.
constexpr const char MSG_UNKNOWN_FILTER[] = "Unknown filter \"%s\"! Valid filters: ";
constexpr const char MSG_FILTER_FIRST[] = "%s";
constexpr const char MSG_FILTER_NEXT[] = ", %s";
constexpr const char MSG_LINE_END[] = "\n";
constexpr const char MSG_LIST_TOO_LONG[] =
    "Reduction too large for filter \"%s\": a contributor list would need more than 65535 "
    "entries!\n";
// An engine status the tool has no specific text for.
constexpr const char MSG_ENGINE_FAILED[] = "Resampler setup failed (status %d)!\n";

// `linscale --help`, exit status 0: the usage, what the tool does with the
// largest size, every filter name (after MSG_HELP_FILTERS, separated by
// MSG_HELP_FILTER_NEXT or, where the line would grow too long,
// MSG_HELP_FILTER_WRAP, and ended by MSG_LINE_END), then the default filter.
constexpr const char MSG_HELP_USAGE[] =
    "Usage: linscale input_image output_image.tga width height [filter]\n"
    "       linscale --help | --version\n";
constexpr const char MSG_HELP_ABOUT[] =
    "Resizes input_image to width x height pixels (each 1 to %d) in linear light\n"
    "and writes it as an uncompressed true-colour TGA file.\n";
constexpr const char MSG_HELP_FILTERS[] = "Filters: %s";
constexpr const char MSG_HELP_FILTER_NEXT[] = ", %s";
constexpr const char MSG_HELP_FILTER_WRAP[] = ",\n  %s";
constexpr const char MSG_HELP_DEFAULT[] = "Default filter: %s\n";
// `linscale --version`, exit status 0: the version of the build.
constexpr const char MSG_VERSION[] = "linscale %s\n";

// The Python module's own refusals of its arguments, raised as ValueError
// (without the newline), besides the lines above for the same failures.
constexpr const char MSG_PY_UNKNOWN_TRANSFER[] =
    "Unknown transfer \"%s\"! Valid transfers: power, srgb, linear, none\n";
constexpr const char MSG_PY_UNKNOWN_ALPHA[] =
    "Unknown alpha \"%s\"! Valid alphas: separate, premultiplied, none\n";
constexpr const char MSG_PY_THREADS[] = "threads must be at least 1, not %d!\n";
// Raised as TypeError: a keyword of the wrong type, or none of resize's.
constexpr const char MSG_PY_KEYWORD_TYPE[] = "%s must be %s, not %s\n";
constexpr const char MSG_PY_UNKNOWN_KEYWORD[] =
    "resize() got an unexpected keyword argument '%s'\n";
constexpr const char MSG_PY_DTYPE[] = "Image dtype must be uint8 or float32, not %s!\n";
constexpr const char MSG_PY_DIMENSIONS[] =
    "Image must have shape (height, width) or (height, width, channels), not %ld dimensions!\n";
constexpr const char MSG_PY_CHANNELS[] = "Image must have 1 to 4 channels, not %ld!\n";
// A path or filter name holding a NUL, in Python's own words for it.
constexpr const char MSG_PY_EMBEDDED_NULL[] = "embedded null byte\n";

// The whole unknown-filter line for filter_name, every name of the engine's
// filter table in its order, MSG_LINE_END included.
std::string unknown_filter_line(const char* filter_name);

}  // namespace linscale_cli
