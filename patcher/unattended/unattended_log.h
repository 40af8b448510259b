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
  kLeftover,  // the version's Java is gone and its key stayed
  kFailed,
};

// A line about a version, and what it counts as.
struct VersionLine {
  Outcome outcome;
  std::string text;
};

// The lines of an unattended run and the tallies behind its summary and
// exit code. Every line goes out at once, in one write, also to a file or a
// pipe, so that a run that is killed leaves a log of whole lines. Lines are
// coloured on a console only, and the console's own colour is put back when
// the log ends. A line that cannot be written raises ELogLineError.
//
// A process without standard output has its lines go nowhere there: one
// that Windows started without the handle, and one whose handle Windows
// calls invalid from the first line on, as Wine gives a program whose
// standard output was closed.
class UnattendedLog {
 public:
  // `out` is standard output, null where the lines do not go there, `crt`
  // the console behind it; `file` the log file, if one is kept. With
  // `no_java_ok`, a run that finds no Java to patch exits with 0.
  UnattendedLog(ColorCRT& crt, TextOutput* out, TextOutput* file,
                bool no_java_ok);
  ~UnattendedLog();
  UnattendedLog(const UnattendedLog&) = delete;
  UnattendedLog& operator=(const UnattendedLog&) = delete;

  // A line in the console's own colour that counts for nothing.
  void Note(const std::string& text);
  // The one line of a version, which counts it as seen.
  void Version(Outcome outcome, const std::string& text);
  // The lines of a version, one for each grant, which count it once as seen
  // and each for its outcome. Lines of one colour in a row go out in one
  // write: those an append announces are in the log all or none.
  void Version(const std::vector<VersionLine>& lines);
  // A failure that belongs to no version: a view that cannot be read.
  void ViewFailed(const std::string& text);

  // Every version found is in the wanted state and none failed; or there
  // is no Java to patch: no version, or only leftovers.
  int ExitCode() const;
  // Nothing failed and the only versions seen, if any, are leftovers.
  bool FoundNoJava() const;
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
    int leftover = 0;
    int failed = 0;
  };
  const Tallies& tallies() const { return tallies_; }
  // The failed and missing lines (kFailed, kMissing), as shown.
  const std::vector<VersionLine>& marked() const { return marked_; }
  std::string SummaryLine() const;

 private:
  // The colour of an outcome's line, after counting it.
  std::optional<uint16_t> Count(Outcome outcome);
  // The lines in one write, in one colour.
  void Lines(std::optional<uint16_t> colour,
             const std::vector<std::string>& lines);

  void Mark(Outcome outcome, const std::string& text);

  ColorCRT& crt_;
  TextOutput* out_;
  TextOutput* file_;
  bool no_java_ok_;
  bool written_ = false;                // whether a line went to `out_`
  std::optional<uint16_t> own_colour_;  // unknown when not on a console
  Tallies tallies_;
  std::vector<VersionLine> marked_;
};

}  // namespace clipgrant
