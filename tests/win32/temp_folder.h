#pragma once

#include <string>

namespace clipgrant {

// A folder of its own in Windows' temporary folder (GetTempPath), removed
// with everything in it, whatever its attributes, when the object goes.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // The full path of `name` in the folder.
  std::string At(const std::string& name) const;

 private:
  std::string path_;
};

// These go straight to the Windows API, apart from the layer under test.
// A file at `path` holding `text`, made anew if it exists.
void WriteTextFile(const std::string& path, const std::string& text);
// All that the file at `path` holds.
std::string ReadTextFile(const std::string& path);

}  // namespace clipgrant
