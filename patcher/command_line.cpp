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
constexpr std::string_view kLog = "--log";
constexpr std::string_view kJson = "--json";
constexpr std::string_view kNoJavaOk = "--no-java-ok";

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

// An option with a value: "--log" alone takes the next argument,
// "--log=FILE" holds it.
bool IsValued(std::string_view option, const std::string& argument,
              std::optional<std::string>* value) {
  const std::string lower = AsciiLower(argument);
  if (lower == option) return true;
  const std::string with_value = std::string(option) + "=";
  if (lower.compare(0, with_value.size(), with_value) != 0) return false;
  *value = argument.substr(with_value.size());
  return true;
}

bool Is(std::string_view option, const std::string& argument) {
  return AsciiLower(argument) == option;
}

// The URLs of one --codebase argument: one, or several separated by spaces
// as an installer's property holds them; a code base never holds a space.
std::vector<std::string> Urls(const std::string& value) {
  std::vector<std::string> urls;
  size_t start = 0;
  while (start < value.size()) {
    const size_t end = std::min(value.find(' ', start), value.size());
    if (end > start) urls.push_back(value.substr(start, end - start));
    start = end + 1;
  }
  return urls;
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

  Options& options = line.options;
  std::optional<Choice> choice;
  // The first option given that only --check, --ensure and --remove take.
  std::string_view first_unattended;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    std::optional<std::string> value;
    // The value of an option that takes one, from the next argument unless
    // the option held it.
    const auto take_value = [&] {
      if (!value && i + 1 < arguments.size()) value = arguments[++i];
      return value.has_value();
    };
    const auto unattended_only = [&](std::string_view option) {
      if (first_unattended.empty()) first_unattended = option;
    };
    if (const std::optional<Choice> named = ChoiceOf(argument)) {
      if (choice) {
        return UsageError(std::string("two modes given: ") + OptionOf(*choice) +
                          " and " + OptionOf(*named));
      }
      choice = named;
    } else if (IsValued(kCodeBase, argument, &value)) {
      const std::vector<std::string> urls =
          take_value() ? Urls(*value) : std::vector<std::string>();
      if (urls.empty()) return UsageError("--codebase needs a URL");
      for (const std::string& url : urls) {
        if (!IsAcceptableCodeBase(url)) {
          return UsageError("not a code base this program accepts: \"" + url +
                            "\" (an http://, https:// or file: URL of "
                            "printable ASCII without spaces, quotes or "
                            "backslashes)");
        }
        if (std::find(options.codebases.begin(), options.codebases.end(),
                      url) != options.codebases.end()) {
          return UsageError("--codebase \"" + url + "\" given twice");
        }
        options.codebases.push_back(url);
      }
      unattended_only(kCodeBase);
    } else if (Is(kUnrestricted, argument)) {
      if (std::find(options.codebases.begin(), options.codebases.end(), "") !=
          options.codebases.end()) {
        return UsageError("--unrestricted given twice");
      }
      options.codebases.emplace_back();
      unattended_only(kUnrestricted);
    } else if (IsValued(kLog, argument, &value)) {
      if (!take_value() || value->empty()) {
        return UsageError("--log needs a file name");
      }
      if (!options.log_file.empty()) return UsageError("--log given twice");
      options.log_file = *value;
      unattended_only(kLog);
    } else if (Is(kJson, argument)) {
      if (options.json) return UsageError("--json given twice");
      options.json = true;
      unattended_only(kJson);
    } else if (Is(kNoJavaOk, argument)) {
      if (options.no_java_ok) return UsageError("--no-java-ok given twice");
      options.no_java_ok = true;
      unattended_only(kNoJavaOk);
    } else if (IsWrittenAsOption(argument)) {
      return UsageError("unknown option: \"" + argument + "\"");
    } else {
      return UsageError("unknown argument: \"" + argument + "\"");
    }
  }
  const std::string first(first_unattended);
  if (!choice) {
    return UsageError(first + " needs --check, --ensure or --remove");
  }
  if (!first.empty() && choice->mode != Mode::kUnattended) {
    return UsageError(first +
                      " goes with --check, --ensure or --remove, not with " +
                      OptionOf(*choice));
  }
  options.mode = choice->mode;
  options.action = choice->action;
  return line;
}

}  // namespace clipgrant
