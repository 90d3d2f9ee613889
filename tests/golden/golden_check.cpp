// Golden-hash check: every case of golden_cases.cpp, on every vector target
// this binary carries and this CPU supports, must hash to the value recorded
// in golden_hashes.txt. The file was written on x86-64; the same hashes on
// another architecture, vector target or C library prove the results are
// exact to the last bit there too.
//
//   golden_check            compare; prints one summary line, or the first
//                           differing case (name, target, expected, got)
//   golden_check --write    recompute on every target, insist that they
//                           agree, and rewrite the file. Only on purpose,
//                           after a change meant to alter results, on x86-64.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "colour/decode_source_rows.h"
#include "colour/encode_pixel_rows.h"
#include "engine_switches.h"
#include "golden_cases.h"
#include "passes/horizontal_pass.h"
#include "passes/vertical_pass.h"

namespace {

using golden::Case;
using golden::Fnv64;

std::string hex64(uint64_t v) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(v));
  return text;
}

// name -> hex hash; false when the file is missing or a line is malformed.
bool read_hash_file(const std::string& path, std::map<std::string, std::string>* Phashes,
                    std::string* Perror) {
  std::ifstream in(path);
  if (!in) {
    *Perror = "cannot read " + path;
    return false;
  }
  std::string line;
  int line_number = 0;
  while (std::getline(in, line)) {
    ++line_number;
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string name, hash, extra;
    if (!(fields >> name >> hash) || (fields >> extra) || hash.size() != 16 ||
        !Phashes->emplace(name, hash).second) {
      *Perror = path + ":" + std::to_string(line_number) + ": malformed or repeated line";
      return false;
    }
  }
  return true;
}

bool write_hash_file(const std::string& path, const std::vector<Case>& cases,
                     const std::vector<std::string>& hashes) {
  std::ofstream out(path, std::ios::trunc);
  out << "# Golden output hashes (FNV-1a 64 over little-endian bytes and float bits), one per\n"
         "# case of tests/golden/golden_cases.cpp. Written on x86-64 by `golden_check --write`,\n"
         "# only on purpose: after a change meant to alter results. Every other architecture,\n"
         "# vector target and C library must reproduce them.\n";
  for (size_t i = 0; i < cases.size(); ++i) out << cases[i].name << ' ' << hashes[i] << '\n';
  return static_cast<bool>(out.flush());
}

// The name every dispatched routine reports, or a note that they disagree.
std::string dispatched_target() {
  const std::string name = linscale::horizontal_pass_target_name();
  if (name != linscale::vertical_pass_target_name() ||
      name != linscale::source_decode_target_name() ||
      name != linscale::pixel_encode_target_name()) {
    return "mixed targets";
  }
  return name;
}

// Runs every case on the forced target; false with a message on a failed run.
bool hash_all(const std::vector<Case>& cases, const char* target,
              std::vector<std::string>* Phashes) {
  Phashes->clear();
  for (const Case& c : cases) {
    Fnv64 hash;
    std::string error;
    if (!c.run(&hash, &error)) {
      std::printf("golden_hashes: case %s failed on %s: %s\n", c.name.c_str(), target,
                  error.c_str());
      return false;
    }
    Phashes->push_back(hex64(hash.m_state));
  }
  return true;
}

struct RestoreTarget {
  ~RestoreTarget() { linscale::switches::force_target(0); }
};

}  // namespace

int main(int argc, char** argv) {
  const bool write = argc == 2 && std::strcmp(argv[1], "--write") == 0;
  if (argc > 2 || (argc == 2 && !write)) {
    std::printf("usage: golden_check [--write]\n");
    return 2;
  }
  const std::string hash_path = LINSCALE_GOLDEN_FILE;
  const std::vector<Case> cases = golden::golden_cases(LINSCALE_SOURCE_DIR);
  std::set<std::string> names;
  for (const Case& c : cases) {
    if (!names.insert(c.name).second) {
      std::printf("golden_hashes: case name %s is used twice\n", c.name.c_str());
      return 1;
    }
  }

  std::map<std::string, std::string> expected;
  if (!write) {
    std::string error;
    if (!read_hash_file(hash_path, &expected, &error)) {
      std::printf("golden_hashes: %s\n", error.c_str());
      return 1;
    }
    for (const Case& c : cases) {
      if (!expected.count(c.name)) {
        std::printf("golden_hashes: case %s has no hash in %s (a new case: rerun with --write)\n",
                    c.name.c_str(), hash_path.c_str());
        return 1;
      }
    }
    for (const auto& entry : expected) {
      if (!names.count(entry.first)) {
        std::printf("golden_hashes: %s names case %s, which no longer exists\n",
                    hash_path.c_str(), entry.first.c_str());
        return 1;
      }
    }
  }

  RestoreTarget restore;
  const std::vector<int64_t> targets = linscale::switches::supported_targets();
  if (targets.empty()) {
    std::printf("golden_hashes: no vector target to run on\n");
    return 1;
  }
  std::vector<std::string> first_hashes;
  std::string first_target;
  std::string timings;
  for (int64_t target : targets) {
    linscale::switches::force_target(target);
    const char* name = linscale::switches::target_name(target);
    if (dispatched_target() != name) {
      std::printf("golden_hashes: forcing %s did not take hold (dispatch chose %s)\n", name,
                  dispatched_target().c_str());
      return 1;
    }
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::string> hashes;
    if (!hash_all(cases, name, &hashes)) return 1;
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count();
    char timing[64];
    std::snprintf(timing, sizeof timing, "%s%s %.0f ms", timings.empty() ? "" : ", ", name, ms);
    timings += timing;

    for (size_t i = 0; i < cases.size(); ++i) {
      // Writing: every target must agree with the first; checking: with the file.
      const std::string& want = write ? (first_hashes.empty() ? hashes[i] : first_hashes[i])
                                      : expected[cases[i].name];
      if (hashes[i] != want) {
        std::printf("golden_hashes: FIRST difference: case %s on target %s: expected %s (%s), "
                    "got %s\n",
                    cases[i].name.c_str(), name, want.c_str(),
                    write ? first_target.c_str() : "golden_hashes.txt", hashes[i].c_str());
        return 1;
      }
    }
    if (first_hashes.empty()) {
      first_hashes = hashes;
      first_target = name;
    }
  }

  if (write) {
    if (!write_hash_file(hash_path, cases, first_hashes)) {
      std::printf("golden_hashes: cannot write %s\n", hash_path.c_str());
      return 1;
    }
    std::printf("golden_hashes: wrote %zu hashes to %s; %zu targets agree (%s)\n", cases.size(),
                hash_path.c_str(), targets.size(), timings.c_str());
    return 0;
  }
  std::printf("golden_hashes: %zu cases x %zu targets match golden_hashes.txt (%s)\n",
              cases.size(), targets.size(), timings.c_str());
  return 0;
}
