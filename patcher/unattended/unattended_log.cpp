/*
 * Writes a run's lines to the console and to the log file, coloured by outcome, while it tallies
 * the outcomes and keeps the missing and failed lines, escaped, for the run's event. Version
 * counts each of one version's lines and writes each run of same-coloured lines together;
 * ViewFailed counts a view that failed. ExitCode, FoundNoJava and SummaryLine read the tallies, so
 * Summary shows the final counts only after every Version and ViewFailed call. The console colour
 * found at construction is used for notes and restored at destruction.
 */
#include "patcher/unattended/unattended_log.h"

#include <cstdio>

#include "patcher/exit_codes.h"
#include "patcher/failures.h"
#include "patcher/platform/windows_numbers.h"

namespace clipgrant {

namespace {

// Key names and JavaHome come from the registry: a line break or another
// control character in them must not start a line of its own in the log,
// which a reader or a script would take for the program's.
std::string Shown(const std::string& text) {
  std::string shown;
  for (const char c : text) {
    // Bytes from 0x80 pass through, whether they read as negative or as large values; a line feed
    // becomes the four characters \x0A, which together with the NUL fill escaped.
    if ((c >= 0 && c < ' ') || c == '\x7F') {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02X",
                    static_cast<unsigned>(static_cast<unsigned char>(c)));
      shown += escaped;
    } else {
      shown += c;
    }
  }
  return shown;
}

}  // namespace

UnattendedLog::UnattendedLog(ColorCRT& crt, TextOutput* out, TextOutput* file,
                             bool no_java_ok)
    : crt_(crt), out_(out), file_(file), no_java_ok_(no_java_ok) {
  uint16_t colour = 0;
  // When the colour cannot be read, own_colour_ stays empty, and neither notes nor the destructor
  // set a colour.
  if (crt_.GetTextAttribute(&colour)) own_colour_ = colour;
}

UnattendedLog::~UnattendedLog() {
  if (own_colour_) crt_.SetTextAttribute(*own_colour_);
}

void UnattendedLog::Note(const std::string& text) {
  Lines(own_colour_, {text});
}

void UnattendedLog::Version(Outcome outcome, const std::string& text) {
  Version({{outcome, text}});
}

void UnattendedLog::Version(const std::vector<VersionLine>& lines) {
  ++tallies_.seen;
  std::optional<uint16_t> colour;
  std::vector<std::string> texts;  // the lines so far of that colour
  for (const VersionLine& line : lines) {
    const std::optional<uint16_t> next = Count(line.outcome);
    if (line.outcome == Outcome::kMissing || line.outcome == Outcome::kFailed)
      Mark(line.outcome, line.text);
    // A new colour ends the group: outcomes added, added, missing give one write of two green
    // lines, then one write of a yellow line.
    if (!texts.empty() && next != colour) {
      Lines(colour, texts);
      texts.clear();
    }
    colour = next;
    texts.push_back(line.text);
  }
  if (!texts.empty()) Lines(colour, texts);
}

std::optional<uint16_t> UnattendedLog::Count(Outcome outcome) {
  switch (outcome) {
    case Outcome::kAdded:
      ++tallies_.added;
      break;
    case Outcome::kPresent:
      ++tallies_.present;
      break;
    case Outcome::kRemoved:
      ++tallies_.removed;
      break;
    case Outcome::kNothingToRemove:
      break;
    case Outcome::kMissing:
      ++tallies_.missing;
      return kYellow;
    case Outcome::kSameFile:
      return own_colour_;
    case Outcome::kLeftover:
      ++tallies_.leftover;
      return own_colour_;
    case Outcome::kFailed:
      ++tallies_.failed;
      return kBrightRed;
  }
  // Added, present, removed and nothing_to_remove all reach here; only nothing_to_remove goes
  // without a tally.
  return kBrightGreen;
}

void UnattendedLog::ViewFailed(const std::string& text) {
  ++tallies_.failed;
  Mark(Outcome::kFailed, text);
  Lines(kBrightRed, {text});
}

int UnattendedLog::ExitCode() const {
  if (tallies_.failed > 0 || tallies_.missing > 0) return kExitNotDone;
  return FoundNoJava() && !no_java_ok_ ? kExitNoPlugin : kExitDone;
}

bool UnattendedLog::FoundNoJava() const {
  // True also when no version was seen at all, since 0 equals 0.
  return tallies_.failed == 0 && tallies_.seen == tallies_.leftover;
}

void UnattendedLog::Summary() { Note(SummaryLine()); }

std::string UnattendedLog::SummaryLine() const {
  return "summary: " + std::to_string(tallies_.seen) +
         (tallies_.seen == 1 ? " version seen, " : " versions seen, ") +
         std::to_string(tallies_.added) + " added, " +
         std::to_string(tallies_.present) + " already present, " +
         std::to_string(tallies_.removed) + " removed, " +
         std::to_string(tallies_.missing) + " missing, " +
         std::to_string(tallies_.leftover) + " leftover, " +
         std::to_string(tallies_.failed) + " failed; exit code " +
         std::to_string(ExitCode());
}

void UnattendedLog::Lines(std::optional<uint16_t> colour,
                          const std::vector<std::string>& lines) {
  std::string shown;
  for (const std::string& line : lines) {
    if (!shown.empty()) shown += "\r\n";
    shown += Shown(line);
  }
  // An empty colour leaves the console as the previous line set it.
  if (colour) crt_.SetTextAttribute(*colour);
  // The last line's end comes with it.
  if (out_) {
    try {
      out_->WriteWholeLine(shown);
      written_ = true;
    } catch (const EInOutError& failure) {
      // Only a first write that fails with an invalid handle, as with no console, drops the
      // console for the rest of the run; later failures and other errors raise ELogLineError.
      if (written_ || failure.code() != kErrorInvalidHandle) {
        throw ELogLineError(failure.code(), failure.address());
      }
      out_ = nullptr;
    }
  }
  if (file_) {
    try {
      file_->WriteWholeLine(shown);
    } catch (const EInOutError& failure) {
      throw ELogLineError(failure.code(), failure.address());
    }
  }
}

void UnattendedLog::Mark(Outcome outcome, const std::string& text) {
  marked_.push_back({outcome, Shown(text)});
}

}  // namespace clipgrant
