#include "patcher/command_line.h"

#include <gtest/gtest.h>

namespace clipgrant {
namespace {

TEST(CommandLine, ArgumentsWithoutAnOptionKeepTheInteractiveRun) {
  for (const std::vector<std::string>& arguments :
       std::vector<std::vector<std::string>>{{},
                                             {"x"},
                                             {"--chek"},
                                             {"-check"},
                                             {"/check"},
                                             {"--codebas", "u"},
                                             {"check"},
                                             {""}}) {
    const CommandLine line = ParseCommandLine(arguments);
    EXPECT_EQ(line.error, "") << testing::PrintToString(arguments);
    EXPECT_EQ(line.options.mode, Mode::kInteractive);
  }
}

TEST(CommandLine, ReadsEachModeAndACodeBase) {
  struct Case {
    std::vector<std::string> arguments;
    Mode mode;
    Action action;  // checked for kUnattended only
    std::string codebase;
  };
  constexpr Mode kUnattended = Mode::kUnattended;
  const Case cases[] = {
      {{"--check"}, kUnattended, Action::kCheck, ""},
      {{"--ensure"}, kUnattended, Action::kEnsure, ""},
      {{"--REMOVE"}, kUnattended, Action::kRemove, ""},
      {{"--help"}, Mode::kHelp, {}, ""},
      {{"-h"}, Mode::kHelp, {}, ""},
      {{"/?"}, Mode::kHelp, {}, ""},
      {{"--version"}, Mode::kVersion, {}, ""},
      {{"--ensure", "--codebase", "https://a/-"},
       kUnattended,
       Action::kEnsure,
       "https://a/-"},
      {{"--codebase=file:/C:/app/", "--Check"},
       kUnattended,
       Action::kCheck,
       "file:/C:/app/"},
  };
  for (const Case& c : cases) {
    const CommandLine line = ParseCommandLine(c.arguments);
    const std::string name = testing::PrintToString(c.arguments);
    EXPECT_EQ(line.error, "") << name;
    EXPECT_EQ(line.options.mode, c.mode) << name;
    if (c.mode == kUnattended) {
      EXPECT_EQ(line.options.action, c.action) << name;
    }
    EXPECT_EQ(line.options.codebase, c.codebase) << name;
  }
}

TEST(CommandLine, OnceAnOptionIsThereEveryArgumentMustFit) {
  struct Case {
    std::vector<std::string> arguments;
    std::string error;
  };
  const Case cases[] = {
      {{"--check", "x"}, "unknown argument: \"x\""},
      {{"x", "--ensure"}, "unknown argument: \"x\""},
      {{"--check", "--ensure"}, "two modes given: --check and --ensure"},
      {{"--remove", "--remove"}, "two modes given: --remove and --remove"},
      {{"--check", "-h"}, "two modes given: --check and --help"},
      {{"--codebase", "https://a/"}, "--codebase needs --check or --ensure"},
      {{"--check", "--codebase"}, "--codebase needs a URL"},
      {{"--remove", "--codebase=https://a/"},
       "--codebase goes with --check or --ensure, not with --remove"},
      {{"--codebase", "https://a/", "-h"},
       "--codebase goes with --check or --ensure, not with --help"},
      {{"--version", "--codebase=https://a/"},
       "--codebase goes with --check or --ensure, not with --version"},
      {{"--ensure", "--codebase=https://a/", "--codebase=https://b/"},
       "--codebase given twice"},
      {{"--ensure", "--codebase", "ftp://a/"},
       "not a code base this program accepts: \"ftp://a/\" (an http://, "
       "https:// or file: URL of printable ASCII without spaces, quotes or "
       "backslashes)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseCommandLine(c.arguments).error, c.error)
        << testing::PrintToString(c.arguments);
  }
}

}  // namespace
}  // namespace clipgrant
