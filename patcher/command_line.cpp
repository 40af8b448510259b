#include "patcher/command_line.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "patcher/ascii_case.h"
#include "patcher/grant_block.h"

namespace clipgrant {

namespace {

constexpr std::string_view kCodeBase = "--codebase";
constexpr std::string_view kUnrestricted = "--unrestricted";

// What an option asks for: a mode and, for the unattended one, its action.
struct Choice {
  Mode mode;
  Action action = Action::kCheck;

  bool operator==(const Choice& other) const {
    return mode == other.mode && action == other.action;
  }
};

struct OptionName {
  Choice choice;
  const char* option;
};

// Windows users type switches in any case; the first spelling of each
// choice is the one the program shows.
constexpr OptionName kOptionNames[] = {
    {{Mode::kUnattended, Action::kCheck}, "--check"},
    {{Mode::kUnattended, Action::kEnsure}, "--ensure"},
    {{Mode::kUnattended, Action::kRemove}, "--remove"},
    {{Mode::kHelp}, "--help"},
    {{Mode::kHelp}, "-h"},
    {{Mode::kHelp}, "-?"},
    {{Mode::kHelp}, "/?"},
    {{Mode::kVersion}, "--version"},
};

std::optional<Choice> ChoiceOf(const std::string& argument) {
  const std::string lower = AsciiLower(argument);
  for (const OptionName& name : kOptionNames) {
    if (lower == name.option) return name.choice;
  }
  return std::nullopt;
}

const char* OptionOf(const Choice& choice) {
  for (const OptionName& name : kOptionNames) {
    if (name.choice == choice) return name.option;
  }
  return "";
}

// "--codebase" alone takes the next argument; "--codebase=URL" holds it.
bool IsCodeBase(const std::string& argument,
                std::optional<std::string>* value) {
  const std::string lower = AsciiLower(argument);
  if (lower == kCodeBase) return true;
  if (lower.compare(0, kCodeBase.size() + 1, std::string(kCodeBase) + "=") !=
      0) {
    return false;
  }
  *value = argument.substr(kCodeBase.size() + 1);
  return true;
}

bool IsUnrestricted(const std::string& argument) {
  return AsciiLower(argument) == kUnrestricted;
}

// Windows programs take switches after "/", others after "-": an argument
// written so is meant as an option, and a mistyped one must not be taken
// for a plain word, which would start the run without options. Every option
// of this program is written so.
bool IsWrittenAsOption(const std::string& argument) {
  return !argument.empty() && (argument[0] == '-' || argument[0] == '/');
}

CommandLine UsageError(std::string error) {
  CommandLine line;
  line.error = std::move(error);
  return line;
}

}  // namespace

const char* ActionOption(Action action) {
  return OptionOf({Mode::kUnattended, action});
}

std::string GrantOptions(const std::vector<std::string>& codebases) {
  std::string options;
  for (const std::string& codebase : codebases) {
    if (!options.empty()) options += ' ';
    if (codebase.empty()) {
      options += kUnrestricted;
    } else {
      options.append(kCodeBase).append(" ").append(codebase);
    }
  }
  return options;
}

CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  CommandLine line;
  bool any_option = false;
  for (const std::string& argument : arguments) {
    any_option |= IsWrittenAsOption(argument);
  }
  if (!any_option) return line;

  std::optional<Choice> choice;
  std::vector<std::string> codebases;
  std::string first_grant;  // the option that named one first
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    std::optional<std::string> value;
    if (const std::optional<Choice> named = ChoiceOf(argument)) {
      if (choice) {
        return UsageError(std::string("two modes given: ") + OptionOf(*choice) +
                          " and " + OptionOf(*named));
      }
      choice = named;
    } else if (IsCodeBase(argument, &value)) {
      if (!value) {
        if (i + 1 == arguments.size())
          return UsageError("--codebase needs a URL");
        value = arguments[++i];
      }
      if (!IsAcceptableCodeBase(*value)) {
        return UsageError("not a code base this program accepts: \"" + *value +
                          "\" (an http://, https:// or file: URL of printable "
                          "ASCII without spaces, quotes or backslashes)");
      }
      if (std::find(codebases.begin(), codebases.end(), *value) !=
          codebases.end()) {
        return UsageError("--codebase \"" + *value + "\" given twice");
      }
      codebases.push_back(*value);
      if (first_grant.empty()) first_grant = kCodeBase;
    } else if (IsUnrestricted(argument)) {
      if (std::find(codebases.begin(), codebases.end(), "") !=
          codebases.end()) {
        return UsageError("--unrestricted given twice");
      }
      codebases.emplace_back();
      if (first_grant.empty()) first_grant = kUnrestricted;
    } else if (IsWrittenAsOption(argument)) {
      return UsageError("unknown option: \"" + argument + "\"");
    } else {
      return UsageError("unknown argument: \"" + argument + "\"");
    }
  }
  if (!choice) {
    return UsageError(first_grant + " needs --check, --ensure or --remove");
  }
  if (!first_grant.empty() && choice->mode != Mode::kUnattended) {
    return UsageError(first_grant +
                      " goes with --check, --ensure or --remove, not with " +
                      OptionOf(*choice));
  }
  line.options.mode = choice->mode;
  line.options.action = choice->action;
  line.options.codebases = std::move(codebases);
  return line;
}

}  // namespace clipgrant
