/*
 * Tests ParseCommandLine on argument lists that leave out the program name. Each test checks the
 * mode, action, code bases, log file and no-Java flag it reads, or the exact error text it
 * returns. The cases show that plain words alone keep the interactive run, that option names match
 * regardless of case, and that a value follows either a space or an equals sign. They also show
 * that an argument starting with - or / is an option, and that once any option is present, every
 * argument must be a known one.
 */
#include "patcher/command_line.h"

#include <gtest/gtest.h>

namespace clipgrant {
namespace {

// No argument here looks like an option. So each list, including the empty one and a single empty
// string, gives no error and the interactive mode.
TEST(CommandLine, PlainWordsKeepTheInteractiveRun) {
  for (const std::vector<std::string>& arguments :
       std::vector<std::vector<std::string>>{
           {}, {"x"}, {"check"}, {"codebase", "https://a/"}, {""}}) {
    const CommandLine line = ParseCommandLine(arguments);
    EXPECT_EQ(line.error, "") << testing::PrintToString(arguments);
    EXPECT_EQ(line.options.mode, Mode::kInteractive);
  }
}

TEST(CommandLine, ReadsEachModeAndTheGrantsInTheOrderGiven) {
  struct Case {
    std::vector<std::string> arguments;
    Mode mode;
    Action action;  // checked for kUnattended only
    std::vector<std::string> codebases;
  };
  constexpr Mode kUnattended = Mode::kUnattended;
  // Case is ignored in option names ("--REMOVE", "--Check"). The mode may come before or after the
  // code bases. Each --unrestricted adds an empty entry at its place in the order.
  const Case cases[] = {
      {{"--check"}, kUnattended, Action::kCheck, {}},
      {{"--ensure"}, kUnattended, Action::kEnsure, {}},
      {{"--REMOVE"}, kUnattended, Action::kRemove, {}},
      {{"--help"}, Mode::kHelp, {}, {}},
      {{"-h"}, Mode::kHelp, {}, {}},
      {{"-?"}, Mode::kHelp, {}, {}},
      {{"/?"}, Mode::kHelp, {}, {}},
      {{"--version"}, Mode::kVersion, {}, {}},
      {{"--ensure", "--codebase", "https://a/-"},
       kUnattended,
       Action::kEnsure,
       {"https://a/-"}},
      {{"--codebase=file:/C:/app/", "--Check"},
       kUnattended,
       Action::kCheck,
       {"file:/C:/app/"}},
      // An empty one stands for --unrestricted.
      {{"--ensure", "--codebase", "https://b/", "--Unrestricted",
        "--codebase=https://a/"},
       kUnattended,
       Action::kEnsure,
       {"https://b/", "", "https://a/"}},
      {{"--remove", "--unrestricted"}, kUnattended, Action::kRemove, {""}},
      {{"--codebase", "https://a/", "--remove"},
       kUnattended,
       Action::kRemove,
       {"https://a/"}},
      // Two spellings of a site are two blocks, as Java's grant lines.
      {{"--check", "--codebase", "https://a/", "--codebase", "HTTPS://a/"},
       kUnattended,
       Action::kCheck,
       {"https://a/", "HTTPS://a/"}},
  };
  for (const Case& c : cases) {
    const CommandLine line = ParseCommandLine(c.arguments);
    const std::string name = testing::PrintToString(c.arguments);
    EXPECT_EQ(line.error, "") << name;
    EXPECT_EQ(line.options.mode, c.mode) << name;
    // The action is compared only for unattended runs; the other cases leave it value-initialized.
    if (c.mode == kUnattended) {
      EXPECT_EQ(line.options.action, c.action) << name;
    }
    EXPECT_EQ(line.options.codebases, c.codebases) << name;
  }
}

// Covers the options an installer passes: a log file, the flag allowing a machine without Java,
// and a code base list in one value.
TEST(CommandLine, ReadsTheOptionsOfInstallersAndTheirLogs) {
  struct Case {
    std::vector<std::string> arguments;
    std::vector<std::string> codebases;
    std::string log_file;
    bool no_java_ok;
  };
  const Case cases[] = {
      {{"--ensure", "--log", "C:\\logs\\%COMPUTERNAME%.log"},
       {},
       "C:\\logs\\%COMPUTERNAME%.log",
       false},
      {{"--LOG=\\\\server\\logs\\a b.log", "--remove", "--No-Java-OK"},
       {},
       "\\\\server\\logs\\a b.log",
       true},
      // A list as an installer's property holds it; spaces around and
      // between the URLs are no code bases.
      {{"--ensure", "--codebase", " https://a/-  https://b/- "},
       {"https://a/-", "https://b/-"},
       "",
       false},
      {{"--check", "--codebase=https://a/- file:/C:/app/", "--unrestricted"},
       {"https://a/-", "file:/C:/app/", ""},
       "",
       false},
  };
  for (const Case& c : cases) {
    const CommandLine line = ParseCommandLine(c.arguments);
    const std::string name = testing::PrintToString(c.arguments);
    EXPECT_EQ(line.error, "") << name;
    EXPECT_EQ(line.options.mode, Mode::kUnattended) << name;
    EXPECT_EQ(line.options.codebases, c.codebases) << name;
    EXPECT_EQ(line.options.log_file, c.log_file) << name;
    EXPECT_EQ(line.options.no_java_ok, c.no_java_ok) << name;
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
      // Mistyped options, alone or beside good ones: none of them may start
      // the run without options, which appends a block at every run.
      {{"/check"}, "unknown option: \"/check\""},
      {{"--chek"}, "unknown option: \"--chek\""},
      {{"-ensure"}, "unknown option: \"-ensure\""},
      {{"--ensur"}, "unknown option: \"--ensur\""},
      {{"x", "-"}, "unknown argument: \"x\""},
      {{"-"}, "unknown option: \"-\""},
      {{"--codebas", "https://a/", "--check"}, "unknown option: \"--codebas\""},
      {{"--ensure", "--unrestricted=yes"},
       "unknown option: \"--unrestricted=yes\""},
      {{"--check", "--ensure"}, "two modes given: --check and --ensure"},
      {{"--remove", "--remove"}, "two modes given: --remove and --remove"},
      {{"--check", "-h"}, "two modes given: --check and --help"},
      {{"--codebase", "https://a/"},
       "--codebase needs --check, --ensure or --remove"},
      {{"--unrestricted", "--codebase", "https://a/"},
       "--unrestricted needs --check, --ensure or --remove"},
      {{"--check", "--codebase"}, "--codebase needs a URL"},
      {{"--codebase", "https://a/", "-h"},
       "--codebase goes with --check, --ensure or --remove, not with --help"},
      {{"--version", "--codebase=https://a/"},
       "--codebase goes with --check, --ensure or --remove, not with "
       "--version"},
      {{"--unrestricted", "--version"},
       "--unrestricted goes with --check, --ensure or --remove, not with "
       "--version"},
      {{"--ensure", "--codebase=https://a/", "--codebase", "https://a/"},
       "--codebase \"https://a/\" given twice"},
      {{"--remove", "--unrestricted", "--UNRESTRICTED"},
       "--unrestricted given twice"},
      {{"--ensure", "--codebase", " "}, "--codebase needs a URL"},
      {{"--ensure", "--codebase", "https://a/ https://a/"},
       "--codebase \"https://a/\" given twice"},
      {{"--ensure", "--codebase", "https://a/ ftp://b/"},
       "not a code base this program accepts: \"ftp://b/\" (an http://, "
       "https:// or file: URL of printable ASCII without spaces, quotes or "
       "backslashes)"},
      {{"--check", "--log"}, "--log needs a file name"},
      {{"--check", "--log="}, "--log needs a file name"},
      {{"--check", "--log", "a", "--log", "b"}, "--log given twice"},
      {{"--check", "--no-java-ok", "--no-java-ok"}, "--no-java-ok given twice"},
      {{"--log", "a.log"}, "--log needs --check, --ensure or --remove"},
      {{"--no-java-ok", "--version"},
       "--no-java-ok goes with --check, --ensure or --remove, not with "
       "--version"},
      {{"--ensure", "--codebase", "ftp://a/"},
       "not a code base this program accepts: \"ftp://a/\" (an http://, "
       "https:// or file: URL of printable ASCII without spaces, quotes or "
       "backslashes)"},
  };
  // Only the error is compared; other fields of a failed parse are not checked.
  for (const Case& c : cases) {
    EXPECT_EQ(ParseCommandLine(c.arguments).error, c.error)
        << testing::PrintToString(c.arguments);
  }
}

}  // namespace
}  // namespace clipgrant
