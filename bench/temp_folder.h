// A fresh temporary folder for a benchmark's files, removed with everything
// in it when the object goes, so a benchmark leaves nothing behind.
#pragma once

#include <string>

namespace marcatto::bench {

class TempFolder {
 public:
  // Creates a new folder under $TMPDIR (or /tmp); path() is empty when that
  // failed.
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& path() const { return path_; }
  // path() + "/" + name.
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

}  // namespace marcatto::bench
