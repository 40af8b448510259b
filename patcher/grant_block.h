#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace clipgrant {

// The longest code base a grant block may name. It bounds how far a block
// can reach, and so how much text a scan holds back at once (two blocks'
// worth at the most).
constexpr size_t kMaxCodeBaseLength = 2048;

// The block this program appends to a policy file: the grant to code from
// everywhere when `codebase` is empty, else to code from that URL only.
std::string GrantBlock(std::string_view codebase);

// Whether `url` may stand in a block's grant line: an http://, https:// or
// file: URL of printable ASCII without spaces, quotes or backslashes (Java
// reads a backslash in a policy file as an escape).
bool IsAcceptableCodeBase(std::string_view url);

// Finds every block this program writes, for any code base or none, in text
// that arrives piece by piece. What is not part of a block is handed on, in
// order, to KeepText; each block found goes to FoundBlock instead. Text is
// held back only while it may still turn out to start a block, so memory
// stays bounded however large the file.
class GrantBlockScanner {
 public:
  virtual ~GrantBlockScanner() = default;

  void Feed(std::string_view text);
  // The end of the text: whatever was held back is text, not a block.
  void Finish();

 protected:
  virtual void KeepText(std::string_view text) = 0;
  // `codebase` is empty for the grant to code from everywhere.
  virtual void FoundBlock(std::string_view codebase) = 0;

 private:
  void Scan(bool at_end);

  std::string pending_;
};

}  // namespace clipgrant
