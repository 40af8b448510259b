/*
 * Tests the --log option: the run's lines are added to a file as well as to standard output, the
 * log is rotated when full, and a log that cannot be opened or written ends the run. The Logged
 * fixture sets up a machine with two environment variables, an existing log folder, and one
 * runtime whose policy file holds kOld. Run detaches the console, clears what earlier runs
 * captured and appends --log with the unexpanded path, so each call leaves only its own output in
 * std_handles. A fixture can be run more than once, and its files carry over from run to run.
 */
#include "patcher/unattended/log_file.h"

#include <gtest/gtest.h>

#include <functional>

#include "tests/harness.h"

namespace clipgrant {
namespace {

const std::string kLogFolder = "C:\\Windows\\Logs\\clipgrant";
const std::string kLog = kLogFolder + "\\WS0042.log";
// Expanded with the fixture's variables, %SystemRoot% gives C:\Windows and %COMPUTERNAME% gives
// WS0042, which makes kLog; the program is handed this typed form and must do the expansion
// itself.
const std::string kTypedLog = "%SystemRoot%\\Logs\\clipgrant\\%COMPUTERNAME%.log";
// A grant with no block in it, so --ensure adds one and --check reports none.
const std::string kOld = "grant {\r\n};\r\n";

struct Logged : Harness {
  Logged() {
    // The keys are lower case while kTypedLog writes the names in capitals, so the expansion these
    // tests expect matches names whatever their case.
    system.variables = {{"systemroot", "C:\\Windows"},
                        {"computername", "WS0042"}};
    // The folder must already exist; the open-failure case removes it to get a path-not-found
    // error.
    files.AddDirectory(kLogFolder);
    AddVersion("1.4", "C:\\jre");
    policy = AddRuntime("C:\\jre", kOld);
  }
  // The program on this machine, its standard output a file as a startup
  // script's redirection makes it.
  int Run(std::vector<std::string> arguments) {
    console.attached = false;
    // Clearing makes std_handles.output hold only this run's lines, which is what the tests
    // compare with what the log gained.
    std_handles.output.clear();
    std_handles.output_writes.clear();
    arguments.push_back("--log");
    arguments.push_back(kTypedLog);
    return RunProgram(arguments);
  }
  std::string policy;
};

TEST(LogFile, KeepsEveryLineOfEveryRunAsStandardOutputHasIt) {
  Logged m;
  EXPECT_EQ(m.Run({"--ensure"}), 0);
  // No log existed before, so after the first run it holds exactly that run's output.
  const std::string first = m.std_handles.output;
  EXPECT_EQ(m.Content(kLog), first);
  EXPECT_EQ(m.Run({"--check"}), 0);
  // The second run appends to the log rather than replacing it.
  EXPECT_EQ(m.Content(kLog), first + m.std_handles.output);
  EXPECT_NE(first.find("1 added"), std::string::npos);
  EXPECT_NE(m.std_handles.output.find("1 already present"), std::string::npos);
  // Each write is whole lines, and a write to the log comes with each one
  // to standard output: --check writes nothing else.
  const size_t log_writes = m.files.writes.size();
  EXPECT_EQ(m.Run({"--check"}), 0);
  // Only the file writes made by the third run: those after the count taken before it.
  const std::vector<std::string> writes(m.files.writes.begin() + log_writes,
                                        m.files.writes.end());
  EXPECT_EQ(writes, m.std_handles.output_writes);
  for (const std::string& write : writes) {
    // The last two bytes are CR LF, so no write ends partway through a line.
    EXPECT_EQ(write.substr(write.size() - 2), "\r\n") << write;
  }
}

// At kLogRotationSize bytes or more, the log is renamed to .1, replacing any older .1, and the run
// starts a fresh log; one byte less and the run appends. A rotation that fails leaves the log in
// place to be appended to, and adds a warning as the run's second line.
TEST(LogFile, IsRotatedOnceWhenFull) {
  struct Case {
    const char* name;
    uint64_t size;
    std::function<void(Logged&)> arrange;
    bool rotated;
    std::string warning;  // the line after the first, if any
  };
  const Case cases[] = {
      {"just below the size", kLogRotationSize - 1, [](Logged&) {}, false, ""},
      {"at the size", kLogRotationSize, [](Logged&) {}, true, ""},
      {"at the size, with an older one",
       kLogRotationSize,
       [](Logged& m) { m.files.AddFile(kLog + ".1", "older"); },
       true,
       ""},
      {"that cannot be renamed",
       kLogRotationSize,
       [](Logged& m) {
         // The rename fails with a sharing violation, so the full log stays and gets this run's
         // lines after its old content.
         m.faults.FailOn("WS0042.log", Call::kFileRename,
                         kErrorSharingViolation);
       },
       false,
       "warning: cannot rotate the log file: in use by another program "
       "(Windows error 32)"},
      {"whose older one cannot go",
       kLogRotationSize,
       [](Logged& m) {
         // The read-only older log cannot be replaced, so the rotation is refused with access
         // denied.
         m.files.AddFile(kLog + ".1", "older").read_only = true;
       },
       false,
       "warning: cannot rotate the log file: access denied (Windows error "
       "5)"},
  };
  for (const Case& c : cases) {
    Logged m;
    const std::string full(c.size, 'x');
    m.files.AddFile(kLog, full);
    c.arrange(m);
    // With kOld lacking the block, --check exits with 3 in every case.
    EXPECT_EQ(m.Run({"--check"}), 3) << c.name;
    const std::string& lines = m.std_handles.output;
    // A rotated log holds only this run's lines; otherwise they follow the existing content.
    EXPECT_EQ(m.Content(kLog), c.rotated ? lines : full + lines) << c.name;
    if (c.rotated) {
      EXPECT_EQ(m.Content(kLog + ".1"), full) << c.name;
    }
    // The second line starts just past the first CR LF.
    const size_t second = lines.find("\r\n") + 2;
    // If a warning is expected, the second line must equal it; if none is, the second line must
    // not be empty.
    EXPECT_EQ(lines.substr(second, lines.find("\r\n", second) - second) ==
                  c.warning,
              !c.warning.empty())
        << c.name;
  }
}

// An open failure exits with 5, before any registry key is opened or the policy is touched. The
// message goes to standard error and, without the prefix's line end, to a single event with id
// 1005.
TEST(LogFile, ThatCannotBeOpenedStopsTheRunBeforeAnythingIsRead) {
  struct Case {
    const char* name;
    std::function<void(Logged&)> arrange;
    std::string error;
  };
  const Case cases[] = {
      {"a folder that does not exist",
       [](Logged& m) { m.files.Remove(kLogFolder); },
       "cannot open the log file \"" + kLog +
           "\": path not found (Windows error 3)"},
      {"no right to write there",
       [](Logged& m) { m.files.AddFile(kLog, "").read_only = true; },
       "cannot open the log file \"" + kLog +
           "\": access denied (Windows error 5)"},
      {"a name that cannot be expanded",
       [](Logged& m) {
         // With the expansion failing, the message names the path as it was typed, because no
         // expanded path exists.
         m.faults.FailAlways(Call::kExpandVariables, kErrorGenFailure);
       },
       "cannot open the log file \"" + kTypedLog +
           "\": Windows error 31"},
  };
  for (const Case& c : cases) {
    Logged m;
    c.arrange(m);
    EXPECT_EQ(m.Run({"--ensure"}), 5) << c.name;
    EXPECT_EQ(m.std_handles.error, "clipgrant: " + c.error + "\r\n") << c.name;
    EXPECT_EQ(m.std_handles.output, "") << c.name;
    // The most keys open at any one time stays 0, so the run stopped before reading the registry.
    EXPECT_EQ(m.registry.most_open_keys(), 0) << c.name;
    EXPECT_EQ(m.Content(m.policy), kOld) << c.name;
    ASSERT_EQ(m.events.events.size(), 1u) << c.name;
    EXPECT_EQ(m.events.events[0].id, 1005u) << c.name;
    EXPECT_EQ(m.events.events[0].text, "clipgrant: " + c.error) << c.name;
  }
}

// The log is the run's record: an append it cannot record is undone, as
// one that standard output cannot take.
TEST(LogFile, ALineItCannotTakeUndoesItsAppendAndEndsTheRun) {
  Logged m;
  // A write to the log fails with disk full.
  m.faults.FailOn("WS0042.log", Call::kFileWrite, 1, kErrorDiskFull);
  EXPECT_EQ(m.Run({"--ensure"}), 1);
  EXPECT_EQ(m.Content(m.policy), kOld);
  EXPECT_NE(m.std_handles.error.find("I/O error 112."), std::string::npos)
      << m.std_handles.error;
}

// Where standard output is missing, as for an installer's action, the log
// still gets every line.
TEST(LogFile, GetsTheLinesWithoutStandardOutput) {
  Logged m;
  // No standard output handle at all, yet the run succeeds and the policy gains the block.
  m.std_handles.output_missing = true;
  EXPECT_EQ(m.Run({"--ensure"}), 0);
  EXPECT_EQ(m.Content(m.policy), kOld + kBlock);
  EXPECT_NE(m.Content(kLog).find("[64-bit] 1.4: C:\\jre\\lib\\security\\"
                                 "java.policy: grant added\r\n"),
            std::string::npos);
}

}  // namespace
}  // namespace clipgrant
