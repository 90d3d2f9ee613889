/*
 * Reads the command line through one table of rules. parse_thumb_arguments walks argv once, finds
 * the rule for each option, settles whether it has a value and calls the rule's apply function,
 * which checks the value and stores it in ThumbArguments. Options take effect in the order given,
 * and the first error ends the walk with a message. The pattern, filter name and inputs are kept
 * as pointers, so argv must outlive the result. The core and job counts at the end are worked out
 * separately, from the system and the number of files.
 */
#include "thumb_command/thumb_arguments.h"

#include <sched.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "linscale/filters.h"
#include "thumb_command/thumb_messages.h"

namespace linscale_thumb_cli {

namespace {

// Decimal digits only (no sign, blanks or other characters), min..max.
bool parse_whole(const char* Ptext, uint64_t min, uint64_t max, uint64_t* Pvalue) {
  if (*Ptext == '\0') return false;
  uint64_t value = 0;
  for (; *Ptext; ++Ptext) {
    if (*Ptext < '0' || *Ptext > '9') return false;
    const uint64_t digit = static_cast<uint64_t>(*Ptext - '0');
    // Tests before multiplying, so value never passes max. With max 255 and value 25, digit 5
    // gives (255 - 5) / 10 = 25 and is accepted, while digit 6 gives 24 and is refused. max must
    // be at least 9, or max - digit would wrap; the smallest one passed in this file is 9.
    if (value > (max - digit) / 10) return false;  // beyond max, and no overflow
    value = value * 10 + digit;
  }
  if (value < min) return false;
  *Pvalue = value;
  return true;
}

// min and max must not be negative, since they are compared as unsigned 64-bit numbers. A refused
// text leaves *Pvalue unchanged.
bool parse_int32(const char* Ptext, int32_t min, int32_t max, int32_t* Pvalue) {
  uint64_t value = 0;
  if (!parse_whole(Ptext, static_cast<uint64_t>(min), static_cast<uint64_t>(max), &value))
    return false;
  *Pvalue = static_cast<int32_t>(value);
  return true;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "R,G,B" with each 0..255, or "#rrggbb".
bool parse_background(const char* Ptext, uint8_t Pcolour[3]) {
  uint8_t colour[3];
  if (Ptext[0] == '#') {
    // Fixing the length first makes the indexes 1 to 6 below valid. In "#ff8000" the second pair
    // is "80": 8 * 16 + 0 = 128.
    if (std::strlen(Ptext) != 7) return false;
    for (int i = 0; i < 3; ++i) {
      const int high = hex_digit(Ptext[1 + 2 * i]), low = hex_digit(Ptext[2 + 2 * i]);
      if (high < 0 || low < 0) return false;
      colour[i] = static_cast<uint8_t>(high * 16 + low);
    }
  } else {
    std::string text = Ptext;
    size_t start = 0;
    for (int i = 0; i < 3; ++i) {
      // The third piece runs to the end of the text, so "1,2,3,4" leaves "3,4", which parse_whole
      // refuses for its comma. "1,2" fails earlier, for want of a second comma, and "1,2," fails
      // on an empty last piece.
      const size_t end = i < 2 ? text.find(',', start) : text.size();
      if (end == std::string::npos) return false;
      uint64_t value = 0;
      if (!parse_whole(text.substr(start, end - start).c_str(), 0, 255, &value)) return false;
      colour[i] = static_cast<uint8_t>(value);
      start = end + 1;
    }
  }
  // Copied only once all three parts are valid, so a refused text leaves the previous colour
  // whole.
  std::memcpy(Pcolour, colour, 3);
  return true;
}

// What an option does with its value (null for a flag); false when the
// value is refused, with *PPwant saying what it accepts.
typedef bool (*ApplyOption)(const char* Pvalue, ThumbArguments* Pargs, const char** PPwant);

// One option as data. takes_value is enforced by the parser before apply runs, so apply gets a
// non-null value exactly when it is true.
struct OptionRule {
  const char* long_name;  // without the leading "--"
  char short_name;        // '\0': none
  bool takes_value;
  ApplyOption apply;
};

// Lookup, parsing and thumb_long_options all read this table, so a new option needs just one entry
// here. The lambdas capture nothing, which lets them convert to plain function pointers. An entry
// that can refuse its value sets *w before it returns false, because the caller prints that text;
// "filter" is the exception.
const OptionRule OPTIONS[] = {
    {"size", 's', true,
     [](const char* v, ThumbArguments* a, const char** w) {
       *w = WANT_SIZE;
       return linscale::parse_thumbnail_size(v, &a->options);
     }},
    {"output", 'o', true,
     [](const char* v, ThumbArguments* a, const char** w) {
       // Any '%' but "%s" and "%%" is a slip worth stopping before any work.
       for (const char* p = v; *p; ++p) {
         // A '%' at the very end is refused too, since p[1] is then the terminator: "100%" fails
         // and "100%%" passes.
         if (*p == '%' && p[1] != 's' && p[1] != '%') {
           *w = WANT_PATTERN;
           return false;
         }
         // Skips the second character of the pair, so that "%%s" is read as a percent sign and an
         // 's', the same way expand_output_name reads it.
         if (*p == '%') ++p;
       }
       a->output_pattern = v;
       return true;
     }},
    {"quality", 'q', true,
     [](const char* v, ThumbArguments* a, const char** w) {
       *w = WANT_QUALITY;
       return parse_int32(v, 1, 100, &a->options.quality);
     }},
    {"png-level", '\0', true,
     [](const char* v, ThumbArguments* a, const char** w) {
       *w = WANT_PNG_LEVEL;
       return parse_int32(v, 0, 9, &a->options.png_level);
     }},
    {"jobs", 'j', true,
     [](const char* v, ThumbArguments* a, const char** w) {
       *w = WANT_JOBS;
       // 0 is refused here, so a user cannot ask for it; in the field it means that no -j was
       // given.
       return parse_int32(v, 1, MAX_JOBS, &a->jobs);
     }},
    {"max-pixels", '\0', true,
     [](const char* v, ThumbArguments* a, const char** w) {
       *w = WANT_MAX_PIXELS;
       // With this max the only upper limit is what 64 bits can hold; parse_whole refuses anything
       // larger instead of wrapping.
       return parse_whole(v, 1, UINT64_MAX, &a->options.max_pixels);
     }},
    {"subsample", '\0', true,
     [](const char* v, ThumbArguments* a, const char** w) {
       *w = WANT_ON_OFF;
       if (std::strcmp(v, "on") != 0 && std::strcmp(v, "off") != 0) return false;
       a->options.subsample = std::strcmp(v, "on") == 0;
       return true;
     }},
    {"background", '\0', true,
     [](const char* v, ThumbArguments* a, const char** w) {
       *w = WANT_BACKGROUND;
       return parse_background(v, a->options.background);
     }},
    {"transfer", '\0', true,
     [](const char* v, ThumbArguments* a, const char** w) {
       *w = WANT_TRANSFER;
       if (std::strcmp(v, "srgb") == 0) {
         a->options.transfer = linscale::TRANSFER_SRGB;
       } else if (std::strcmp(v, "power") == 0) {
         a->options.transfer = linscale::TRANSFER_POWER_1_75;
       } else if (std::strcmp(v, "linear") == 0) {
         a->options.transfer = linscale::TRANSFER_NONE;  // the samples are linear already
       } else {
         return false;
       }
       return true;
     }},
    {"alpha", '\0', true,
     [](const char* v, ThumbArguments* a, const char** w) {
       *w = WANT_ALPHA;
       if (std::strcmp(v, "premultiplied") == 0) {
         a->options.alpha = linscale::ALPHA_PREMULTIPLIED;
       } else if (std::strcmp(v, "separate") == 0) {
         a->options.alpha = linscale::ALPHA_SEPARATE;
       } else {
         return false;
       }
       return true;
     }},
    // Checked by the caller, which words its own message with every name.
    {"filter", '\0', true,
     [](const char* v, ThumbArguments* a, const char**) {
       if (!linscale::find_filter(v)) return false;
       a->options.filter_name = v;
       return true;
     }},
    {"crop", '\0', false,
     [](const char*, ThumbArguments* a, const char**) {
       a->options.crop = true;
       return true;
     }},
    {"no-enlarge", '\0', false,
     [](const char*, ThumbArguments* a, const char**) {
       a->options.no_enlarge = true;
       return true;
     }},
    {"no-rotate", '\0', false,
     [](const char*, ThumbArguments* a, const char**) {
       a->options.rotate = false;
       return true;
     }},
    {"lossless", '\0', false,
     [](const char*, ThumbArguments* a, const char**) {
       a->options.lossless = true;
       return true;
     }},
    {"progressive", '\0', false,
     [](const char*, ThumbArguments* a, const char**) {
       a->options.progressive = true;
       return true;
     }},
    {"keep-metadata", '\0', false,
     [](const char*, ThumbArguments* a, const char**) {
       a->options.keep_metadata = true;
       return true;
     }},
    {"keep-profile", '\0', false,
     [](const char*, ThumbArguments* a, const char**) {
       a->options.keep_profile = true;
       return true;
     }},
};

// Takes a length because the name may be followed by "=value" instead of a terminator. Both
// lengths must agree, so abbreviations such as "siz" are not found.
const OptionRule* find_long(const char* Pname, size_t length) {
  for (const OptionRule& rule : OPTIONS) {
    if (std::strlen(rule.long_name) == length && std::strncmp(rule.long_name, Pname, length) == 0)
      return &rule;
  }
  return nullptr;
}

// Rules without a short name hold '\0', so name must not be '\0'. The parser ensures this by
// treating "-" alone as a file.
const OptionRule* find_short(char name) {
  for (const OptionRule& rule : OPTIONS) {
    if (rule.short_name == name) return &rule;
  }
  return nullptr;
}

// Every filter name, ", " between.
std::string filter_names() {
  std::string names;
  for (int32_t i = 0; i < linscale::filter_count(); ++i) {
    if (i > 0) names += ", ";
    names += linscale::filter_name_at(i);
  }
  return names;
}

}  // namespace

ThumbArgsStatus parse_thumb_arguments(int argc, const char* const* argv, ThumbArguments* Pargs,
                                      char* Pmessage, size_t message_size) {
  // Set before the walk so that --filter can replace it; a name the caller has already put there
  // is kept.
  if (!Pargs->options.filter_name) Pargs->options.filter_name = THUMB_DEFAULT_FILTER;
  bool options_ended = false;
  for (int i = 1; i < argc; ++i) {
    const char* Parg = argv[i];
    // "-" alone is a file name, as is anything after "--".
    if (options_ended || Parg[0] != '-' || Parg[1] == '\0') {
      Pargs->inputs.push_back(Parg);
      continue;
    }
    if (std::strcmp(Parg, "--") == 0) {
      options_ended = true;
      continue;
    }
    // Met only where an option is expected: after "--" it is a file name, and in "--output --help"
    // it is taken as the pattern.
    if (std::strcmp(Parg, "--help") == 0) return THUMB_ARGS_HELP;
    if (std::strcmp(Parg, "--version") == 0) return THUMB_ARGS_VERSION;

    const OptionRule* Prule = nullptr;
    const char* Pvalue = nullptr;  // attached to the option
    if (Parg[1] == '-') {
      const char* Pequals = std::strchr(Parg + 2, '=');
      const size_t length =
          Pequals ? static_cast<size_t>(Pequals - Parg - 2) : std::strlen(Parg + 2);
      Prule = find_long(Parg + 2, length);
      // "--quality=" gives an empty value, not a missing one, so the next argument is not consumed
      // and the option's own check judges the empty text.
      if (Pequals) Pvalue = Pequals + 1;
    } else {
      Prule = find_short(Parg[1]);
      // Everything after the letter is the value, an '=' included: "-q80" gives "80", but "-q=80"
      // gives "=80", which is refused as a number.
      if (Parg[2] != '\0') Pvalue = Parg + 2;
    }
    if (!Prule) {
      std::snprintf(Pmessage, message_size, MSG_THUMB_UNKNOWN_OPTION, Parg);
      return THUMB_ARGS_USAGE;
    }
    // The option as the user spelled it, without an attached value.
    const std::string shown = Parg[1] == '-' ? std::string("--") + Prule->long_name
                                             : std::string("-") + Prule->short_name;
    // This test and the next settle the value before apply runs: null for a flag, non-null for the
    // rest. The apply functions rely on it and do not check.
    if (!Prule->takes_value && Pvalue) {
      std::snprintf(Pmessage, message_size, MSG_THUMB_FLAG_VALUE, shown.c_str());
      return THUMB_ARGS_USAGE;
    }
    if (Prule->takes_value && !Pvalue) {
      if (i + 1 >= argc) {
        std::snprintf(Pmessage, message_size, MSG_THUMB_MISSING_VALUE, shown.c_str());
        return THUMB_ARGS_USAGE;
      }
      // The next argument is taken whatever it looks like, even with a leading '-', and the
      // increment keeps the loop from reading it again as an option or a file.
      Pvalue = argv[++i];
    }
    const char* Pwant = "";
    if (!Prule->apply(Pvalue, Pargs, &Pwant)) {
      if (std::strcmp(Prule->long_name, "filter") == 0) {
        std::snprintf(Pmessage, message_size, MSG_THUMB_UNKNOWN_FILTER, Pvalue,
                      filter_names().c_str());
      } else {
        // Pwant is passed as an argument, not as the format, so the "%s" and "%%" in WANT_PATTERN
        // are printed as they stand.
        std::snprintf(Pmessage, message_size, MSG_THUMB_BAD_VALUE, shown.c_str(), Pvalue, Pwant);
      }
      return THUMB_ARGS_USAGE;
    }
  }
  // Checked after the walk, so a bad option is reported ahead of missing files.
  if (Pargs->inputs.empty()) {
    std::snprintf(Pmessage, message_size, "%s", MSG_THUMB_NO_INPUT);
    return THUMB_ARGS_USAGE;
  }
  return THUMB_ARGS_OK;
}

// The names are in table order and point to string literals, so they stay valid for the whole run.
std::vector<const char*> thumb_long_options() {
  std::vector<const char*> names;
  for (const OptionRule& rule : OPTIONS) names.push_back(rule.long_name);
  return names;
}

int32_t available_cores() {
  // The cores this process may run on (taskset, a container's cpuset), not
  // every core of the machine.
  cpu_set_t cores;
  if (sched_getaffinity(0, sizeof cores, &cores) == 0 && CPU_COUNT(&cores) > 0)
    return CPU_COUNT(&cores);
  // hardware_concurrency may return 0 when the count is unknown; max turns that into 1.
  return static_cast<int32_t>(std::max(1u, std::thread::hardware_concurrency()));
}

int32_t effective_jobs(int32_t jobs, size_t file_count) {
  int64_t count = jobs;
  if (count <= 0) count = available_cores();
  // The file count is capped at MAX_JOBS before the cast, and that cap also applies to a count
  // taken from the cores. With jobs 0, 8 cores and 3 files the result is 3; with no files the
  // minimum is 0, which the last line raises to 1.
  count = std::min<int64_t>(count, static_cast<int64_t>(std::min<size_t>(file_count, MAX_JOBS)));
  return static_cast<int32_t>(std::max<int64_t>(count, 1));
}

}  // namespace linscale_thumb_cli
