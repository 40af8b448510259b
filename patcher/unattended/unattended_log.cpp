#include "patcher/unattended/unattended_log.h"

#include <cstdio>

#include "patcher/exit_codes.h"
#include "patcher/failures.h"

namespace clipgrant {

namespace {

// Key names and JavaHome come from the registry: a line break or another
// control character in them must not start a line of its own in the log,
// which a reader or a script would take for the program's.
std::string Shown(const std::string& text) {
  std::string shown;
  for (const char c : text) {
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

UnattendedLog::UnattendedLog(ColorCRT& crt, TextOutput& out)
    : crt_(crt), out_(out) {
  uint16_t colour = 0;
  if (crt_.GetTextAttribute(&colour)) own_colour_ = colour;
}

UnattendedLog::~UnattendedLog() {
  if (own_colour_) crt_.SetTextAttribute(*own_colour_);
}

void UnattendedLog::Note(const std::string& text) { Line(own_colour_, text); }

void UnattendedLog::Version(Outcome outcome, const std::string& text) {
  ++seen_;
  std::optional<uint16_t> colour = kBrightGreen;
  switch (outcome) {
    case Outcome::kAdded:
      ++added_;
      break;
    case Outcome::kPresent:
      ++present_;
      break;
    case Outcome::kRemoved:
      ++removed_;
      break;
    case Outcome::kNothingToRemove:
      break;
    case Outcome::kMissing:
      ++missing_;
      Mark(outcome, text);
      colour = kYellow;
      break;
    case Outcome::kSameFile:
      colour = own_colour_;
      break;
    case Outcome::kFailed:
      ++failed_;
      Mark(outcome, text);
      colour = kBrightRed;
      break;
  }
  Line(colour, text);
}

void UnattendedLog::ViewFailed(const std::string& text) {
  ++failed_;
  Mark(Outcome::kFailed, text);
  Line(kBrightRed, text);
}

int UnattendedLog::ExitCode() const {
  if (failed_ > 0 || missing_ > 0) return kExitNotDone;
  return seen_ == 0 ? kExitNoPlugin : kExitDone;
}

void UnattendedLog::Summary() { Note(SummaryLine()); }

std::string UnattendedLog::SummaryLine() const {
  return "summary: " + std::to_string(seen_) + " versions seen, " +
         std::to_string(added_) + " added, " + std::to_string(present_) +
         " already present, " + std::to_string(removed_) + " removed, " +
         std::to_string(missing_) + " missing, " + std::to_string(failed_) +
         " failed; exit code " + std::to_string(ExitCode());
}

void UnattendedLog::Line(std::optional<uint16_t> colour,
                         const std::string& text) {
  if (colour) crt_.SetTextAttribute(*colour);
  try {
    out_.WriteWholeLine(Shown(text));
  } catch (const EInOutError& failure) {
    throw ELogLineError(failure.code(), failure.address());
  }
}

UnattendedLog::Tallies UnattendedLog::tallies() const {
  return {seen_, added_, present_, removed_, missing_, failed_};
}

void UnattendedLog::Mark(Outcome outcome, const std::string& text) {
  marked_.push_back({outcome, Shown(text)});
}

}  // namespace clipgrant
