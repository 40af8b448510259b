#pragma once

#include <string>
#include <vector>

namespace clipgrant {

// What the program does with its run, as RunProgram dispatches on it.
enum class Mode {
  kInteractive,  // the run without options: patch, report, wait for Enter
  kUnattended,   // --check, --ensure or --remove: see Options::action
  kHelp,
  kVersion,
};

// What the unattended walk does with each policy file it finds.
enum class Action {
  kCheck,   // tells whether it holds the grant, changes nothing
  kEnsure,  // adds the grant where it is missing
  kRemove,  // takes out every grant this program wrote
};

struct Options {
  Mode mode = Mode::kInteractive;
  Action action = Action::kCheck;  // means something in kUnattended only
  // The grants named, in the order given: each --codebase URL, and an empty
  // one for --unrestricted, the grant to code from everywhere. None named:
  // --check and --ensure mean the unrestricted grant, --remove every block
  // this program wrote.
  std::vector<std::string> codebases;
  // Where the lines go as well as to standard output (--log), as typed:
  // its variables are expanded when it is opened. Empty: nowhere else.
  std::string log_file;
  // Standard output gets one JSON document instead of the lines (--json).
  bool json = false;
  // No Java to patch exits with 0, not 4 (--no-java-ok), for installers
  // that tell only success from failure.
  bool no_java_ok = false;
};

struct CommandLine {
  Options options;
  std::string error;  // not empty: a usage error, and `options` means nothing
};

// Reads the arguments after the program's name. Plain words leave the
// interactive run as it always was; once an option is there, or anything
// written as one (starting with - or /), the whole line must make sense.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// The option that names an action, as the user would type it.
const char* ActionOption(Action action);

// The options that name the grants, as the user would type them:
// "--codebase URL" and "--unrestricted", in the order given.
std::string GrantOptions(const std::vector<std::string>& codebases);

}  // namespace clipgrant
