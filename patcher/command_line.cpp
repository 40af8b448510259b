#include "patcher/command_line.h"

#include <optional>
#include <string_view>

#include "patcher/ascii_case.h"
#include "patcher/grant_block.h"

namespace clipgrant {

namespace {

constexpr std::string_view kCodeBase = "--codebase";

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

bool IsOption(const std::string& argument) {
  std::optional<std::string> value;
  return ChoiceOf(argument) || IsCodeBase(argument, &value);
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

CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  CommandLine line;
  bool any_option = false;
  for (const std::string& argument : arguments)
    any_option |= IsOption(argument);
  if (!any_option) return line;

  std::optional<Choice> choice;
  std::optional<std::string> codebase;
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
      if (codebase) return UsageError("--codebase given twice");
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
      codebase = value;
    } else {
      return UsageError("unknown argument: \"" + argument + "\"");
    }
  }
  if (!choice) return UsageError("--codebase needs --check or --ensure");
  const bool takes_codebase =
      choice->mode == Mode::kUnattended &&
      (choice->action == Action::kCheck || choice->action == Action::kEnsure);
  if (codebase && !takes_codebase) {
    return UsageError(std::string("--codebase goes with --check or --ensure, "
                                  "not with ") +
                      OptionOf(*choice));
  }
  line.options.mode = choice->mode;
  line.options.action = choice->action;
  if (codebase) line.options.codebase = *codebase;
  return line;
}

}  // namespace clipgrant
