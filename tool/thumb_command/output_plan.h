// Where each thumbnail goes, decided before any work: the output names from
// the --output pattern, the refusals (an unknown extension, an output that
// would replace an input, two inputs writing one output), and the folders a
// name needs.
//
//   std::vector<std::string> outputs;
//   std::string message;
//   if (!plan_outputs(args.inputs, args.output_pattern, &outputs, &message))
//     std::fputs(message.c_str(), stderr);  // exit status 2
#pragma once

#include <string>
#include <vector>

namespace linscale_thumb_cli {

// Without --output: "%s_thumb.jpg" in each input's folder.
constexpr const char DEFAULT_OUTPUT_SUFFIX[] = "_thumb.jpg";

// The input's file name without its folder and its extension (from the last
// '.' on, unless that is the name's first character): "a/b.c.jpg" gives "b.c",
// "a/.hidden" gives ".hidden".
std::string input_stem(const char* Pinput);

// The output name for Pinput: Ppattern with every "%s" replaced by
// input_stem and "%%" by '%' (a relative pattern stays relative to the
// current folder), or, for a null pattern, the input's folder followed by
// input_stem and DEFAULT_OUTPUT_SUFFIX.
std::string expand_output_name(const char* Ppattern, const char* Pinput);

// Ppath made absolute from the current folder, with every "." and ".."
// resolved and repeated '/' removed; the longest stretch of it that exists has
// its symbolic links resolved too, so two names of one file compare equal
// whether or not it exists yet.
std::string normalised_absolute_path(const char* Ppath);

// One output name per input, in order. False, with one line (ending in
// '\n') in *Pmessage, when an output's extension names no format the
// library writes, when an output is one of the inputs (the same normalised
// path, or the same device and inode where the output exists), or when two
// inputs would write the same output.
bool plan_outputs(const std::vector<const char*>& inputs, const char* Ppattern,
                  std::vector<std::string>* Poutputs, std::string* Pmessage);

// Creates the missing folders of the output name (as mkdir -p does, mode
// 0777 less the umask). 0, or the errno of the first folder that could not
// be made, named in *Pfolder. Safe when other threads make the same folders.
int make_output_folders(const std::string& output, std::string* Pfolder);

}  // namespace linscale_thumb_cli
