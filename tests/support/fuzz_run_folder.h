// The folder a fuzz target works in: one per run, made at the first call
// and removed with everything in it when the run ends, so a long run
// leaves nothing behind in /tmp.
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace marcatto {

class FuzzRunFolder {
 public:
  // tag names the target in the folder's name: /tmp/marcatto-<tag>-XXXXXX.
  explicit FuzzRunFolder(const std::string& tag) {
    std::string base = "/tmp/marcatto-" + tag + "-XXXXXX";
    if (::mkdtemp(base.data()) == nullptr) std::abort();
    path_ = base;
  }
  ~FuzzRunFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  FuzzRunFolder(const FuzzRunFolder&) = delete;
  FuzzRunFolder& operator=(const FuzzRunFolder&) = delete;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace marcatto
