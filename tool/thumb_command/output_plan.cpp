/*
 * Turns the inputs and the pattern into a checked list of output names, and makes folders for a
 * name on request. plan_outputs first indexes the inputs by normalised path and by device and
 * inode, then expands one name per input and tests it against both indexes and against the outputs
 * planned so far. The path index also covers names that do not exist yet, and the inode index
 * covers hard links. The caller's list is assigned only after the last input has passed, so a
 * refusal leaves it as it was.
 */
#include "thumb_command/output_plan.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <utility>

#include "linscale/thumbnail.h"
#include "thumb_command/thumb_messages.h"

namespace linscale_thumb_cli {

namespace {

// printf into a std::string; the formats here are short lines.
template <typename... Args>
std::string format_line(const char* Pformat, Args... args) {
  // The first call only measures: with size 0 nothing is stored and the needed length comes back.
  // The buffer gets one byte more for the terminator, which pop_back then drops.
  const int length = std::snprintf(nullptr, 0, Pformat, args...);
  if (length <= 0) return std::string();
  std::string text(static_cast<size_t>(length) + 1, '\0');
  std::snprintf(&text[0], text.size(), Pformat, args...);
  text.pop_back();
  return text;
}

// The path's non-empty components other than ".".
std::vector<std::string> components_of(const std::string& path) {
  std::vector<std::string> names;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string piece = path.substr(start, end - start);
    // ".." is kept, because what it removes depends on links that only the caller resolves.
    // "/a//./b/" gives "a", "b".
    if (!piece.empty() && piece != ".") names.push_back(piece);
    start = end + 1;
  }
  return names;
}

std::string current_folder() {
  char buffer[PATH_MAX];
  return getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string("/");
}

// The extension of the output's file name, from its last '.', or empty.
std::string extension_of(const std::string& output) {
  const size_t slash = output.rfind('/');
  const size_t name_start = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = output.rfind('.');
  // A dot before the file name belongs to a folder: "out.d/thumb" has no extension.
  if (dot == std::string::npos || dot < name_start) return std::string();
  return output.substr(dot);
}

struct FileId {
  bool exists;
  dev_t device;
  ino_t inode;
};

// stat follows symbolic links, so a link has the identity of its target. The zeros of a failed
// stat mean nothing; test exists first.
FileId file_id(const char* Ppath) {
  struct stat info;
  if (stat(Ppath, &info) != 0) return FileId{false, 0, 0};
  return FileId{true, info.st_dev, info.st_ino};
}

}  // namespace

std::string input_stem(const char* Pinput) {
  const char* Pslash = std::strrchr(Pinput, '/');
  const std::string name = Pslash ? Pslash + 1 : Pinput;
  const size_t dot = name.rfind('.');
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

std::string expand_output_name(const char* Ppattern, const char* Pinput) {
  const std::string stem = input_stem(Pinput);
  if (!Ppattern) {
    const char* Pslash = std::strrchr(Pinput, '/');
    // The slash stays in the folder, so an input directly under "/" keeps its root.
    const std::string folder = Pslash ? std::string(Pinput, Pslash + 1) : std::string();
    return folder + stem + DEFAULT_OUTPUT_SUFFIX;
  }
  std::string name;
  for (const char* p = Ppattern; *p; ++p) {
    if (p[0] == '%' && p[1] == 's') {
      name += stem;
      ++p;
    } else if (p[0] == '%' && p[1] == '%') {
      // Stepping over both characters stops the second '%' from starting a new "%s": "%%s" gives
      // "%s" literally, not a percent sign and the stem.
      name += '%';
      ++p;
    } else {
      name += *p;
    }
  }
  return name;
}

std::string normalised_absolute_path(const char* Ppath) {
  const std::string absolute =
      Ppath[0] == '/' ? std::string(Ppath) : current_folder() + "/" + Ppath;
  const std::vector<std::string> names = components_of(absolute);
  // The longest leading stretch that exists, resolved by the system (links and
  // ".." in it); the rest does not exist, so it holds no links to follow.
  size_t existing = names.size();
  std::string base;
  // Drops one trailing name at a time until realpath succeeds. If /tmp is a plain folder without
  // "new", "/tmp/new/../x.jpg" fails with 4, 3 and 2 names and resolves with 1; the loop below
  // then adds "new", removes it for "..", and adds "x.jpg", giving "/tmp/x.jpg".
  for (;; --existing) {
    std::string prefix = "/";
    for (size_t i = 0; i < existing; ++i) prefix += (i ? "/" : "") + names[i];
    char resolved[PATH_MAX];
    if (realpath(prefix.c_str(), resolved)) {
      base = resolved;
      break;
    }
    // Stops before the unsigned count would wrap below 0; base then stays empty, which means the
    // root.
    if (existing == 0) break;
  }
  std::vector<std::string> result = components_of(base);
  for (size_t i = existing; i < names.size(); ++i) {
    if (names[i] == "..") {
      // ".." at the root stays at the root.
      if (!result.empty()) result.pop_back();
    } else {
      result.push_back(names[i]);
    }
  }
  std::string path;
  for (const std::string& name : result) path += "/" + name;
  return path.empty() ? std::string("/") : path;
}

bool plan_outputs(const std::vector<const char*>& inputs, const char* Ppattern,
                  std::vector<std::string>* Poutputs, std::string* Pmessage) {
  std::vector<std::string> outputs;
  std::map<std::string, size_t> input_by_path;
  std::map<std::pair<dev_t, ino_t>, size_t> input_by_id;
  for (size_t i = 0; i < inputs.size(); ++i) {
    // emplace keeps the first index when an input is listed twice. The repeat is refused later,
    // since both entries expand to the same output.
    input_by_path.emplace(normalised_absolute_path(inputs[i]), i);
    const FileId id = file_id(inputs[i]);
    if (id.exists) input_by_id.emplace(std::make_pair(id.device, id.inode), i);
  }
  std::map<std::string, size_t> writer_of;  // normalised output path -> input index
  for (size_t i = 0; i < inputs.size(); ++i) {
    const std::string output = expand_output_name(Ppattern, inputs[i]);
    if (!linscale::thumbnail_format_for_path(output.c_str())) {
      const std::string extension = extension_of(output);
      *Pmessage = extension.empty()
                      ? format_line(MSG_THUMB_NO_EXTENSION, output.c_str())
                      : format_line(MSG_THUMB_UNKNOWN_EXTENSION, output.c_str(), extension.c_str());
      return false;
    }
    const std::string path = normalised_absolute_path(output.c_str());
    // The same name, or another name (a hard link) of an existing input.
    size_t overwritten = inputs.size();
    const auto Pby_path = input_by_path.find(path);
    if (Pby_path != input_by_path.end()) overwritten = Pby_path->second;
    const FileId id = file_id(output.c_str());
    const auto Pby_id = input_by_id.find(std::make_pair(id.device, id.inode));
    // id.exists has to be tested as well, because a missing output carries the placeholder device
    // and inode 0.
    if (id.exists && Pby_id != input_by_id.end()) overwritten = Pby_id->second;
    if (overwritten < inputs.size()) {
      *Pmessage = format_line(MSG_THUMB_OVERWRITES_INPUT, output.c_str(), inputs[overwritten]);
      return false;
    }
    // emplace does not replace an existing entry, so on a clash the iterator still points to the
    // earlier input, which the message names first.
    const auto inserted = writer_of.emplace(path, i);
    if (!inserted.second) {
      *Pmessage = format_line(MSG_THUMB_SAME_OUTPUT, inputs[inserted.first->second], inputs[i],
                              output.c_str());
      return false;
    }
    outputs.push_back(output);
  }
  *Poutputs = std::move(outputs);
  return true;
}

int make_output_folders(const std::string& output, std::string* Pfolder) {
  const size_t slash = output.rfind('/');
  if (slash == std::string::npos || slash == 0) return 0;
  const std::string folder = output.substr(0, slash);
  struct stat info;
  if (stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return 0;
  // Each leading folder in turn; one that appears meanwhile (another job's
  // output in the same folder) counts as made.
  for (size_t end = 1; end <= folder.size(); ++end) {
    // Acts only at the end of a component. For "a/b" the prefixes are "a" at end 1 and "a/b" at
    // end 3; starting at 1 keeps the empty prefix of an absolute path out.
    if (end < folder.size() && folder[end] != '/') continue;
    const std::string prefix = folder.substr(0, end);
    if (stat(prefix.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) continue;
    if (mkdir(prefix.c_str(), 0777) == 0) continue;
    // Saved at once, because the stat below may change errno.
    const int error = errno;
    if (error == EEXIST && stat(prefix.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) continue;
    *Pfolder = prefix;
    // The name is taken by something other than a folder, and ENOTDIR describes that better than
    // "exists".
    return error == EEXIST ? ENOTDIR : error;
  }
  return 0;
}

}  // namespace linscale_thumb_cli
