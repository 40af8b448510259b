#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "console/color_crt.h"
#include "patcher/text/text_output.h"

namespace clipgrant {

// What became of one Java version, or of a registry view.
enum class Outcome {
  kAdded,
  kPresent,  // the file holds the grant already
  kRemoved,
  kNothingToRemove,
  kMissing,   // --check: the file lacks the grant
  kSameFile,  // an earlier version led to the file already
  kFailed,
};

// The lines of an unattended run and the tallies behind its summary and
// exit code. Every line goes out at once, in one write, also to a file or a
// pipe, so that a run that is killed leaves a log of whole lines. Lines are
// coloured on a console only, and the console's own colour is put back when the
// log ends. A line that cannot be written raises ELogLineError.
class UnattendedLog {
 public:
  // `out` is standard output, `crt` the console behind it.
  UnattendedLog(ColorCRT& crt, TextOutput& out);
  ~UnattendedLog();
  UnattendedLog(const UnattendedLog&) = delete;
  UnattendedLog& operator=(const UnattendedLog&) = delete;

  // A line in the console's own colour that counts for nothing.
  void Note(const std::string& text);
  // The one line of a version, which counts it as seen.
  void Version(Outcome outcome, const std::string& text);
  // A failure that belongs to no version: a view that cannot be read.
  void ViewFailed(const std::string& text);

  // Every version found is in the wanted state, none failed, or no
  // version was found at all.
  int ExitCode() const;
  // "summary: ...; exit code N", the last line.
  void Summary();

  // What the run's event is made of: the tallies, the summary line, and the
  // lines of failures and missing grants as they were written.
  struct Tallies {
    int seen = 0;
    int added = 0;
    int present = 0;
    int removed = 0;
    int missing = 0;
    int failed = 0;
  };
  struct Marked {
    Outcome outcome;  // kFailed or kMissing
    std::string text;
  };
  Tallies tallies() const;
  const std::vector<Marked>& marked() const { return marked_; }
  std::string SummaryLine() const;

 private:
  void Line(std::optional<uint16_t> colour, const std::string& text);
  void Mark(Outcome outcome, const std::string& text);

  ColorCRT& crt_;
  TextOutput& out_;
  std::optional<uint16_t> own_colour_;  // unknown when not on a console
  int seen_ = 0;
  int added_ = 0;
  int present_ = 0;
  int removed_ = 0;
  int missing_ = 0;
  int failed_ = 0;
  std::vector<Marked> marked_;
};

}  // namespace clipgrant
