#include "patcher/command_line.h"

#include <optional>
#include <string_view>

#include "patcher/grant_block.h"

namespace clipgrant {

namespace {

constexpr std::string_view kCodeBase = "--codebase";

struct ModeName {
  Mode mode;
  const char* option;
};

// Windows users type switches in any case; the first spelling of each mode
// is the one the program shows.
constexpr ModeName kModeNames[] = {
    {Mode::kCheck, "--check"},     {Mode::kEnsure, "--ensure"},
    {Mode::kRemove, "--remove"},   {Mode::kHelp, "--help"},
    {Mode::kHelp, "-h"},           {Mode::kHelp, "/?"},
    {Mode::kVersion, "--version"},
};

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

std::optional<Mode> ModeOf(const std::string& argument) {
  const std::string lower = Lower(argument);
  for (const ModeName& name : kModeNames) {
    if (lower == name.option) return name.mode;
  }
  return std::nullopt;
}

// "--codebase" alone takes the next argument; "--codebase=URL" holds it.
bool IsCodeBase(const std::string& argument,
                std::optional<std::string>* value) {
  const std::string lower = Lower(argument);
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
  return ModeOf(argument) || IsCodeBase(argument, &value);
}

CommandLine UsageError(std::string error) {
  CommandLine line;
  line.error = std::move(error);
  return line;
}

}  // namespace

const char* ModeOption(Mode mode) {
  for (const ModeName& name : kModeNames) {
    if (name.mode == mode) return name.option;
  }
  return "";
}

CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  CommandLine line;
  bool any_option = false;
  for (const std::string& argument : arguments)
    any_option |= IsOption(argument);
  if (!any_option) return line;

  std::optional<Mode> mode;
  std::optional<std::string> codebase;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    std::optional<std::string> value;
    if (const std::optional<Mode> named = ModeOf(argument)) {
      if (mode) {
        return UsageError(std::string("two modes given: ") + ModeOption(*mode) +
                          " and " + ModeOption(*named));
      }
      mode = named;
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
  if (!mode) return UsageError("--codebase needs --check or --ensure");
  if (codebase && *mode != Mode::kCheck && *mode != Mode::kEnsure) {
    return UsageError(std::string("--codebase goes with --check or --ensure, "
                                  "not with ") +
                      ModeOption(*mode));
  }
  line.options.mode = *mode;
  if (codebase) line.options.codebase = *codebase;
  return line;
}

}  // namespace clipgrant
