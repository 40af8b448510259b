#pragma once

#include <string>
#include <vector>

namespace clipgrant {

enum class Mode {
  kInteractive,  // the run without options: patch, report, wait for Enter
  kCheck,
  kEnsure,
  kRemove,
  kHelp,
  kVersion,
};

struct Options {
  Mode mode = Mode::kInteractive;
  std::string codebase;  // empty: the grant to code from everywhere
};

struct CommandLine {
  Options options;
  std::string error;  // not empty: a usage error, and `options` means nothing
};

// Reads the arguments after the program's name. Arguments that hold none of
// the options leave the interactive run as it always was; once one of them
// is there, the whole line must make sense.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// The option that names a mode, as the user would type it.
const char* ModeOption(Mode mode);

}  // namespace clipgrant
