#include "patcher/unattended/policy_grants.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "patcher/failures.h"
#include "patcher/grant_block.h"
#include "patcher/platform/windows_numbers.h"

namespace clipgrant {

namespace {

// Beside the policy file, so that the swap stays on its volume, and no
// longer than its name "java.policy", so that their paths are no longer
// than its own, however long that is.
constexpr char kReplacementName[] = "jpolicy.new";
constexpr char kBackupName[] = "jpolicy.old";

// The attributes a file may be given; the others Windows sets itself.
constexpr uint32_t kKeptAttributes =
    kFileAttributeHidden | kFileAttributeSystem | kFileAttributeArchive;

// The next piece of the file into `piece`; empty at its end.
std::string_view ReadPiece(File& file, std::vector<char>& piece) {
  uint32_t read = 0;
  const uint32_t size = static_cast<uint32_t>(piece.size());
  if (const uint32_t error = file.Read(piece.data(), size, &read)) {
    RaiseInOutError(error);
  }
  return std::string_view(piece.data(), read);
}

// Feeds the file, from where it stands, to the scanner.
void FeedFile(File& file, uint32_t piece_size, GrantBlockScanner& scanner) {
  std::vector<char> piece(piece_size);
  for (std::string_view text; !(text = ReadPiece(file, piece)).empty();) {
    scanner.Feed(text);
  }
  scanner.Finish();
}

// Counts the blocks it takes out and hands the rest of the text, the
// blocks it keeps included, to `out`, if any. With no code base given it
// takes out every block.
class GrantRemover : public GrantBlockScanner {
 public:
  GrantRemover(File* out, std::vector<std::string> codebases)
      : out_(out), codebases_(std::move(codebases)) {}
  const GrantCounts& blocks() const { return blocks_; }

 protected:
  void KeepText(std::string_view text) override {
    while (out_ != nullptr && !text.empty()) {
      uint32_t written = 0;
      const uint32_t size = static_cast<uint32_t>(text.size());
      if (const uint32_t error = out_->Write(text.data(), size, &written)) {
        RaiseInOutError(error);
      }
      if (written == 0) RaiseInOutError(kInOutDiskFull);
      text.remove_prefix(written);
    }
  }
  void FoundBlock(std::string_view codebase) override {
    if (codebases_.empty() || std::find(codebases_.begin(), codebases_.end(),
                                        codebase) != codebases_.end()) {
      ++blocks_[std::string(codebase)];
    } else {
      // A block is its code base's block byte for byte.
      KeepText(GrantBlock(codebase));
    }
  }

 private:
  File* out_;
  const std::vector<std::string> codebases_;
  GrantCounts blocks_;
};

std::unique_ptr<File> OpenOrRaise(FileSystem& files, const std::string& path,
                                  FileAccess access) {
  uint32_t error = 0;
  std::unique_ptr<File> file = files.Open(path, access, &error);
  if (!file) RaiseInOutError(error);
  return file;
}

void CloseOrRaise(File& file) {
  if (const uint32_t error = file.Close()) RaiseInOutError(error);
}

// The new text beside the policy file: deleted again unless it was swapped
// in, so that a failure leaves nothing behind.
class Replacement {
 public:
  Replacement(FileSystem& files, std::string path)
      : files_(files), path_(std::move(path)) {}
  ~Replacement() {
    if (!created_ || swapped_) return;
    if (file_) file_->Close();
    files_.DeleteFileAt(path_);
  }
  Replacement(const Replacement&) = delete;
  Replacement& operator=(const Replacement&) = delete;

  File& Create() {
    file_ = OpenOrRaise(files_, path_, FileAccess::kCreate);
    created_ = true;
    return *file_;
  }
  void Close() { CloseOrRaise(*std::exchange(file_, nullptr)); }
  void Swapped() { swapped_ = true; }
  const std::string& path() const { return path_; }

 private:
  FileSystem& files_;
  std::string path_;
  std::unique_ptr<File> file_;
  bool created_ = false;
  bool swapped_ = false;
};

}  // namespace

std::vector<bool> HoldsGrants(File& file,
                              const std::vector<std::string>& codebases,
                              uint32_t piece_size) {
  using Searcher = std::boyer_moore_horspool_searcher<std::string::iterator>;
  std::vector<std::string> blocks;
  for (const std::string& codebase : codebases) {
    blocks.push_back(GrantBlock(codebase));
  }
  std::vector<Searcher> finders;
  size_t longest = 0;
  for (std::string& block : blocks) {
    finders.emplace_back(block.begin(), block.end());
    longest = std::max(longest, block.size());
  }
  std::vector<bool> holds(codebases.size());
  size_t missing = codebases.size();
  // What came before the new piece, as far as a block could reach back.
  std::string window;
  std::vector<char> piece(piece_size);
  for (std::string_view text;
       missing > 0 && !(text = ReadPiece(file, piece)).empty();) {
    window.append(text);
    for (size_t i = 0; i < blocks.size(); ++i) {
      if (!holds[i] && std::search(window.begin(), window.end(), finders[i]) !=
                           window.end()) {
        holds[i] = true;
        --missing;
      }
    }
    window.erase(0, window.size() - std::min(window.size(), longest - 1));
  }
  return holds;
}

GrantCounts CountGrants(File& file, uint32_t piece_size) {
  GrantRemover counter(nullptr, {});
  FeedFile(file, piece_size, counter);
  return counter.blocks();
}

RemovedGrants RemoveGrants(FileSystem& files, const std::string& path,
                           const std::vector<std::string>& codebases,
                           uint32_t piece_size) {
  RemovedGrants removed;
  const std::string folder = path.substr(0, path.find_last_of("\\/") + 1);
  const std::string backup = folder + kBackupName;
  // Windows would swap a read-only file all the same; it is refused, as an
  // append to it is.
  uint32_t attributes = 0;
  const bool known = files.GetAttributes(path, &attributes) == 0;
  if (known && (attributes & kFileAttributeReadOnly) != 0) {
    RaiseInOutError(kErrorAccessDenied);
  }
  std::unique_ptr<File> original = OpenOrRaise(files, path, FileAccess::kRead);
  Replacement replacement(files, folder + kReplacementName);
  File& rewritten = replacement.Create();
  if (const uint32_t error = rewritten.GetIdentity(&removed.file)) {
    RaiseInOutError(error);
  }
  GrantRemover remover(&rewritten, codebases);
  FeedFile(*original, piece_size, remover);
  CloseOrRaise(*original);
  replacement.Close();

  // A backup left by a run that was cut short would stand in the swap's way.
  files.DeleteFileAt(backup);
  const uint32_t error = files.Replace(path, replacement.path(), backup);
  if (error == kErrorUnableToMoveReplacement2) {
    // The old file left its name for the backup's and the new one could not
    // follow: the old one goes back.
    files.RenameFile(backup, path);
  }
  if (error != 0) RaiseInOutError(error);
  replacement.Swapped();
  // ReplaceFile carries the attributes over on Windows, not on every
  // implementation of it (Wine's drops them): they are set again. The text
  // is in place already, so a refusal is let be.
  if (known) files.SetAttributes(path, attributes & kKeptAttributes);
  // The old text is of no more use; should it stay, it is in no one's way.
  files.DeleteFileAt(backup);
  removed.blocks = remover.blocks();
  return removed;
}

}  // namespace clipgrant
