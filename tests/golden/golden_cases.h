// The fixed list of resizes whose output hashes are kept in
// golden_hashes.txt: the tool's in-memory run on real files, the image-level
// API on images made by formula, the Scaler itself, and the engine's tables.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "golden_hash.h"

namespace golden {

struct Case {
  std::string name;  // unique, no spaces
  // Feeds the case's output into the hash; false (with a reason) when the
  // resize itself failed, which is a failure of the check, not a hash.
  std::function<bool(Fnv64* Phash, std::string* Perror)> run;
};

// source_dir is the repository root (samples/, fuzz/corpus/ are read from it).
std::vector<Case> golden_cases(const std::string& source_dir);

}  // namespace golden
