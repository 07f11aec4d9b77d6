// Test helper: a fresh temporary folder that becomes the working directory
// while the object lives, removed afterwards.
#pragma once
#include <string>

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // Path of a file inside the folder.
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
  std::string previous_;
};

// Whole content of a file ("" when missing).
std::string ReadWholeFile(const std::string& path);
// Writes a file, replacing it.
void WriteWholeFile(const std::string& path, const std::string& content);
