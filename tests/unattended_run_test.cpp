#include "patcher/unattended/unattended_run.h"

#include <gtest/gtest.h>

#include <functional>

#include "patcher/grant_block.h"
#include "tests/harness.h"

namespace clipgrant {
namespace {

const std::string kJre = "C:\\jre\\lib\\security\\java.policy";
const std::string kJreFolder = kJre.substr(0, kJre.rfind('\\') + 1);
const std::string kOld = "grant {\r\n};\r\n";
const std::string kCodeBase = "https://apps.example.com/-";

struct Fleet : Harness {
  // Version 1.4 at C:\jre, with `policy` in its policy file, kJre.
  std::string AddJre(const std::string& policy = kOld) {
    AddVersion("1.4", "C:\\jre");
    return AddRuntime("C:\\jre", policy);
  }
  // Standard output's lines after the first, which says where and when.
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    std::string rest = std_handles.output;
    for (size_t end; (end = rest.find("\r\n")) != std::string::npos;
         rest.erase(0, end + 2)) {
      lines.push_back(rest.substr(0, end));
    }
    EXPECT_EQ(rest, "") << "a line without its end";
    if (!lines.empty()) lines.erase(lines.begin());
    return lines;
  }
  // Whatever stands beside the policy files after a run.
  std::vector<std::string> Leftovers() {
    std::vector<std::string> left;
    for (const std::string& name : {kReplacementName, kBackupName}) {
      if (files.Find(kJreFolder + name) != nullptr) left.push_back(name);
    }
    return left;
  }
};

// One table for the outcomes of each mode, each row a machine, the
// command line, and every line after the first with the exit code.
TEST(Unattended, ReportsEachOutcomeWithItsSummaryAndExitCode) {
  struct Case {
    const char* name;
    std::function<void(Fleet&)> arrange;
    std::vector<std::string> arguments;
    std::vector<std::string> lines;
    int exit_code;
  };
  const auto one_jre = [](const std::string& policy) {
    return [policy](Fleet& f) { f.AddJre(policy); };
  };
  // As a program that keeps it open to edit it: reading it is shared.
  const auto written_elsewhere = [](const std::string& policy) {
    return [policy](Fleet& f) {
      f.files.Find(f.AddJre(policy))->written_by_other_process = true;
    };
  };
  const std::string none64 = "[64-bit] no Java Plug-in version registered";
  const std::string none32 = "[32-bit] no Java Plug-in version registered";
  const std::string jre = "[64-bit] 1.4: " + kJre + ": ";
  const Case cases[] = {
      {"nothing registered",
       [](Fleet&) {},
       {"--check"},
       {none64, none32, Summary(0, 0, 0, 0, 0, 0, 4)},
       4},
      {"plug-in keys without versions",
       [](Fleet& f) {
         f.registry.AddKey(kPluginKey);
         f.registry.AddKey(kPluginKey32);
       },
       {"--ensure"},
       {none64, none32, Summary(0, 0, 0, 0, 0, 0, 4)},
       4},
      {"check, missing",
       one_jre(kOld),
       {"--check"},
       {jre + "grant missing", none32, Summary(1, 0, 0, 0, 1, 0, 3)},
       3},
      {"check, present",
       one_jre(kOld + kBlock),
       {"--check"},
       {jre + "grant present", none32, Summary(1, 0, 1, 0, 0, 0, 0)},
       0},
      {"check, open for writing elsewhere",
       written_elsewhere(kOld + kBlock),
       {"--check"},
       {jre + "grant present", none32, Summary(1, 0, 1, 0, 0, 0, 0)},
       0},
      {"check, only another code base's grant",
       one_jre(kOld + kBlock),
       {"--check", "--codebase", kCodeBase},
       {jre + "grant missing", none32, Summary(1, 0, 0, 0, 1, 0, 3)},
       3},
      {"ensure, added",
       one_jre(kOld),
       {"--ensure"},
       {jre + "grant added", none32, Summary(1, 1, 0, 0, 0, 0, 0)},
       0},
      {"ensure, already present",
       one_jre(kBlock + kOld),
       {"--ensure"},
       {jre + "grant already present", none32, Summary(1, 0, 1, 0, 0, 0, 0)},
       0},
      {"ensure, already present, open for writing elsewhere",
       written_elsewhere(kBlock + kOld),
       {"--ensure"},
       {jre + "grant already present", none32, Summary(1, 0, 1, 0, 0, 0, 0)},
       0},
      {"remove, two blocks",
       one_jre(kOld + kBlock + GrantBlock(kCodeBase)),
       {"--remove"},
       {jre + "2 grants removed", none32, Summary(1, 0, 0, 1, 0, 0, 0)},
       0},
      {"remove, nothing to remove",
       one_jre(kOld),
       {"--remove"},
       {jre + "no grant to remove", none32, Summary(1, 0, 0, 0, 0, 0, 0)},
       0},
      {"a version that fails",
       [](Fleet& f) { f.AddVersion("1.4", "C:\\gone"); },
       {"--remove"},
       {"[64-bit] 1.4: error: not correctly installed: no lib\\security or "
        "jre\\lib\\security folder in \"C:\\gone\"",
        none32, Summary(1, 0, 0, 0, 0, 1, 3)},
       3},
      {"a view that cannot be read",
       [](Fleet& f) { f.registry.AddKey(kPluginKey).refuses_reading = true; },
       {"--check"},
       {"[64-bit] error: cannot open SOFTWARE\\JavaSoft\\Java Plug-in: access "
        "denied (Windows error 5)",
        none32, Summary(0, 0, 0, 0, 0, 1, 3)},
       3},
  };
  for (const Case& c : cases) {
    Fleet f;
    c.arrange(f);
    EXPECT_EQ(f.RunProgram(c.arguments), c.exit_code) << c.name;
    EXPECT_EQ(f.Lines(), c.lines) << c.name;
    EXPECT_EQ(f.std_handles.error, "") << c.name;
  }
}

TEST(Unattended, FirstLineSaysWhatRanWhereAndWhen) {
  Fleet f;
  f.system.local_offset = 9 * kHour + kHour / 2;
  f.RunProgram({"--ensure", "--codebase=" + kCodeBase});
  const std::string first =
      f.std_handles.output.substr(0, f.std_handles.output.find("\r\n"));
  EXPECT_EQ(first.substr(first.find(" (")),
            " (" + std::to_string(sizeof(void*) * 8) +
                "-bit) --ensure "
                "--codebase " +
                kCodeBase + " on WS0042 at 2020-01-01 09:30:00 UTC+09:30");
  EXPECT_EQ(first.rfind("clipgrant ", 0), 0u);
}

TEST(Unattended, WalksBothViewsOrTheOneViewOf32BitWindows) {
  for (const bool two_views : {true, false}) {
    Fleet f;
    f.system.two_views = two_views;
    // A 32-bit program's own view is the 32-bit one.
    f.registry.native_view_32 = true;
    f.AddVersion("1.8 x64", "C:\\jre64");
    f.AddRuntime("C:\\jre64");
    f.AddVersion("1.8 x86", "C:\\jre32", kPluginKey32);
    f.AddRuntime("C:\\jre32");
    f.RunProgram({"--ensure"});
    std::vector<std::string> lines = {
        "[64-bit] 1.8 x64: C:\\jre64\\lib\\security\\java.policy: grant added",
        "[32-bit] 1.8 x86: C:\\jre32\\lib\\security\\java.policy: grant added",
        Summary(2, 2, 0, 0, 0, 0, 0)};
    if (!two_views) lines = {lines[1], Summary(1, 1, 0, 0, 0, 0, 0)};
    EXPECT_EQ(f.Lines(), lines) << "two views: " << two_views;
  }
}

TEST(Unattended, TouchesEachFileOnceHoweverItIsReached) {
  Fleet f;
  f.AddJre();
  f.AddVersion("1.4 again", "c:\\JRE\\");
  f.AddVersion("1.4 x86", "C:\\other\\..\\jre", kPluginKey32);
  EXPECT_EQ(f.RunProgram({"--ensure"}), 0);
  EXPECT_EQ(f.Lines(),
            (std::vector<std::string>{
                "[64-bit] 1.4: " + kJre + ": grant added",
                "[64-bit] 1.4 again: c:\\JRE\\\\lib\\security\\java.policy: "
                "same file as [64-bit] 1.4, left alone",
                "[32-bit] 1.4 x86: C:\\other\\..\\jre\\lib\\security\\"
                "java.policy: same file as [64-bit] 1.4, left alone",
                Summary(3, 1, 0, 0, 0, 0, 0)}));
  EXPECT_EQ(f.Content(kJre), kOld + kBlock);

  // The rewrite makes the file another one to Windows: still one touch.
  f.std_handles.output.clear();
  EXPECT_EQ(f.RunProgram({"--remove"}), 0);
  EXPECT_EQ(f.Lines()[1],
            "[64-bit] 1.4 again: c:\\JRE\\\\lib\\security\\java.policy: "
            "same file as [64-bit] 1.4, left alone");
  EXPECT_EQ(f.Content(kJre), kOld);
}

// Each failure is one line, and the good version after it is still done.
TEST(Unattended, NoVersionStopsTheOthers) {
  struct Case {
    const char* name;
    std::function<void(Fleet&)> arrange;
    std::string line;
  };
  const Case cases[] = {
      {"JavaHome not text",
       [](Fleet& f) {
         f.registry.SetValue(kPluginKey + "\\1.3", "JavaHome", kRegDword,
                             "\x04\0\0\0");
       },
       "[64-bit] 1.3: error: Invalid data type for 'JavaHome'"},
      {"JavaHome with a line break",
       [](Fleet& f) { f.AddVersion("1.3", "C:\\gone\r\nsummary: all\x7F"); },
       "[64-bit] 1.3: error: not correctly installed: no lib\\security or "
       "jre\\lib\\security folder in \"C:\\gone\\x0D\\x0Asummary: "
       "all\\x7F\""},
      // Letters of the ANSI code page are text, not control characters.
      {"a code page 1252 letter in the key name and in JavaHome",
       [](Fleet& f) { f.AddVersion("1.3 B\xE4r", "C:\\J\xE4ger"); },
       "[64-bit] 1.3 B\xE4r: error: not correctly installed: no lib\\security "
       "or jre\\lib\\security folder in \"C:\\J\xE4ger\""},
      {"no JavaHome", [](Fleet& f) { f.registry.AddKey(kPluginKey + "\\1.3"); },
       "[64-bit] 1.3: error: not correctly installed: no JavaHome value"},
      {"version key refused",
       [](Fleet& f) {
         f.registry.AddKey(kPluginKey + "\\1.3").refuses_reading = true;
       },
       "[64-bit] 1.3: error: cannot open the version key: access denied "
       "(Windows error 5)"},
      {"version key's values unreadable",
       [](Fleet& f) {
         f.AddVersion("1.3", "C:\\jre3");
         f.faults.FailOn("1.3", Call::kRegEnumValue, 1018);
       },
       "[64-bit] 1.3: error: cannot read the version key: Windows error 1018"},
      {"policy file missing",
       [](Fleet& f) {
         f.AddVersion("1.3", "C:\\jre3");
         f.files.AddDirectory("C:\\jre3\\lib\\security");
       },
       "[64-bit] 1.3: C:\\jre3\\lib\\security\\java.policy: error: not found"},
      {"policy file unreadable",
       [](Fleet& f) {
         f.AddVersion("1.3", "C:\\jre3");
         f.files.Find(f.AddRuntime("C:\\jre3"))->locked_by_other_process = true;
       },
       "[64-bit] 1.3: C:\\jre3\\lib\\security\\java.policy: error: cannot "
       "read: in use by another program (Windows error 32)"},
      {"policy file read-only",
       [](Fleet& f) {
         f.AddVersion("1.3", "C:\\jre3");
         f.files.Find(f.AddRuntime("C:\\jre3"))->read_only = true;
       },
       "[64-bit] 1.3: C:\\jre3\\lib\\security\\java.policy: error: cannot "
       "append: access denied (Windows error 5)"},
      // The append lets others only read meanwhile: a writer is in its way.
      {"policy file open for writing elsewhere",
       [](Fleet& f) {
         f.AddVersion("1.3", "C:\\jre3");
         f.files.Find(f.AddRuntime("C:\\jre3"))->written_by_other_process =
             true;
       },
       "[64-bit] 1.3: C:\\jre3\\lib\\security\\java.policy: error: cannot "
       "append: in use by another program (Windows error 32)"},
  };
  for (const Case& c : cases) {
    Fleet f;
    c.arrange(f);
    f.AddJre();
    EXPECT_EQ(f.RunProgram({"--ensure"}), 3) << c.name;
    const std::vector<std::string> lines = f.Lines();
    ASSERT_EQ(lines.size(), 4u) << c.name;
    EXPECT_EQ(lines[0], c.line);
    EXPECT_EQ(lines[1], "[64-bit] 1.4: " + kJre + ": grant added") << c.name;
    EXPECT_EQ(lines[3], Summary(2, 1, 0, 0, 0, 1, 3)) << c.name;
  }
}

TEST(Unattended, AVersionListThatBreaksOffIsAFailureAndTheRestIsDone) {
  Fleet f;
  f.AddVersion("1.3", "C:\\jre");
  f.AddVersion("1.4", "C:\\jre4");
  f.AddRuntime("C:\\jre", kOld);
  f.faults.FailOn(kPluginKey, Call::kRegEnumKey, 1, 1018);  // after 1.3
  EXPECT_EQ(f.RunProgram({"--check"}), 3);
  EXPECT_EQ(f.Lines()[0],
            "[64-bit] error: cannot list the versions: Windows error 1018");
  EXPECT_EQ(f.Lines()[1], "[64-bit] 1.3: " + kJre + ": grant missing");
}

TEST(Unattended, FindsTheConfFolderOfJava9And10) {
  Fleet f;
  f.AddVersion("9.0.4", "C:\\jdk9");
  f.files.AddDirectory("C:\\jdk9\\lib\\security");
  f.files.AddFile("C:\\jdk9\\conf\\security\\java.policy", kOld);
  f.AddVersion("10", "C:\\jdk10");  // lib\security alone: not found there
  f.files.AddDirectory("C:\\jdk10\\lib\\security");
  // A JDK of old: its jre\lib\security leads nowhere else.
  f.AddVersion("1.6", "C:\\jdk6");
  f.files.AddDirectory("C:\\jdk6\\jre\\lib\\security");
  f.files.AddFile("C:\\jdk6\\conf\\security\\java.policy", kOld);
  f.RunProgram({"--ensure"});
  EXPECT_EQ(
      f.Lines()[0],
      "[64-bit] 9.0.4: C:\\jdk9\\conf\\security\\java.policy: grant added");
  EXPECT_EQ(
      f.Lines()[1],
      "[64-bit] 10: C:\\jdk10\\lib\\security\\java.policy: error: not found");
  EXPECT_EQ(f.Lines()[2],
            "[64-bit] 1.6: C:\\jdk6\\jre\\lib\\security\\java.policy: error: "
            "not found");
  EXPECT_EQ(f.Content("C:\\jdk9\\conf\\security\\java.policy"), kOld + kBlock);
}

// A file is opened for writing only to change it: --check never, --ensure
// not where the grant is, --remove not where none is.
TEST(Unattended, WritesNothingWhereNothingIsToBeChanged) {
  struct Case {
    const char* mode;
    std::string policy;
    const char* outcome;
  };
  const Case cases[] = {
      {"--check", kOld, "grant missing"},
      {"--ensure", kOld + kBlock, "grant already present"},
      {"--remove", kOld, "no grant to remove"},
  };
  for (const Case& c : cases) {
    Fleet f;
    // Read-only, so that an open for writing would be refused and seen.
    f.files.Find(f.AddJre(c.policy))->read_only = true;
    f.RunProgram({c.mode});
    EXPECT_EQ(f.Lines()[0], "[64-bit] 1.4: " + kJre + ": " + c.outcome)
        << c.mode;
    EXPECT_TRUE(f.files.writes.empty()) << c.mode;
    EXPECT_EQ(f.Content(kJre), c.policy) << c.mode;
    EXPECT_TRUE(f.Leftovers().empty()) << c.mode;
  }
}

// A file is read once, in pieces no larger than the run's, to its end or
// only as far as the grant.
TEST(Unattended, ReadsAFileOnceInBoundedPiecesUpToTheGrant) {
  const std::string big(3 * size_t{kReadPiece}, 'p');
  for (const bool holds : {false, true}) {
    Fleet f;
    const std::string policy = holds ? kBlock + big : big;
    f.AddJre(policy);
    f.RunProgram({"--check"});
    size_t asked = 0;
    for (const uint32_t size : f.files.reads) {
      EXPECT_LE(size, kReadPiece) << "holds: " << holds;
      asked += size;
    }
    if (holds) {
      EXPECT_LT(asked, big.size()) << "read past the grant";
    } else {
      EXPECT_GE(asked, policy.size());
      EXPECT_LE(asked, policy.size() + kReadPiece) << "read more than once";
    }
  }
}

TEST(Unattended, ALineThatCannotBeWrittenUndoesItsAppendAndEndsTheRun) {
  Fleet f;
  f.AddJre();
  f.faults.Fail(Call::kStdOutWrite, 1, 232);  // the line after the first
  EXPECT_EQ(f.RunProgram({"--ensure"}), 1);
  EXPECT_EQ(f.Content(kJre), kOld);
  // Reported as the I/O error it is, as any line that cannot be written.
  const std::string& report = f.std_handles.error;
  EXPECT_EQ(report.rfind("Exception EInOutError in module ", 0), 0u);
  const std::string message = ".\r\nI/O error 232.\r\n\r\n";
  ASSERT_GE(report.size(), message.size());
  EXPECT_EQ(report.substr(report.size() - message.size()), message);
}

TEST(Unattended, ARemovedGrantLeavesTheFileItsAttributesAndSecurity) {
  Fleet f;
  FakeNode* node = f.files.Find(f.AddJre(kOld + kBlock));
  node->marks = kFileAttributeHidden | kFileAttributeSystem;
  node->security = "administrators only";
  EXPECT_EQ(f.RunProgram({"--remove"}), 0);
  node = f.files.Find(kJre);
  EXPECT_EQ(node->content, kOld);
  EXPECT_EQ(node->marks, kFileAttributeHidden | kFileAttributeSystem);
  EXPECT_EQ(node->security, "administrators only");
}

TEST(Unattended, RemovesAGrantFromAPolicyFileWithTheLongestPath) {
  Fleet f;
  const std::string home = "C:\\" + std::string(231, 'j');
  f.AddVersion("1.4", home);
  const std::string policy = f.AddRuntime(home, kOld + kBlock);
  ASSERT_EQ(policy.size(), 259u);
  EXPECT_EQ(f.RunProgram({"--remove"}), 0);
  EXPECT_EQ(f.Content(policy), kOld);
}

TEST(Unattended, EnsureThenRemoveGivesBackTheOriginalBytes) {
  // The last: a block whose line break an editor dropped, which the
  // block added after it ends.
  for (const std::string& original :
       {std::string(), kOld, std::string("grant {};"), kOld + "// end",
        kOld + kBlock.substr(0, kBlock.size() - 2)}) {
    Fleet f;
    f.AddJre(original);
    f.RunProgram({"--ensure", "--codebase", kCodeBase});
    EXPECT_EQ(f.Content(kJre), original + GrantBlock(kCodeBase));
    Fleet g;
    g.AddJre(f.Content(kJre) + kBlock);
    EXPECT_EQ(g.RunProgram({"--remove"}), 0);
    EXPECT_EQ(g.Content(kJre), original);
    EXPECT_TRUE(g.Leftovers().empty());
  }
}

// The rewrite is all or nothing: whatever fails, the file keeps its bytes
// and nothing is left beside it.
TEST(Unattended, ARemoveThatFailsLeavesTheFileAsItWas) {
  struct Case {
    const char* name;
    std::function<void(Fleet&)> arrange;
    std::string reason;
  };
  const Case cases[] = {
      {"read-only", [](Fleet& f) { f.files.Find(kJre)->read_only = true; },
       "access denied (Windows error 5)"},
      {"held open by another program",
       [](Fleet& f) { f.files.Find(kJre)->held_by_other_process = true; },
       "in use by another program (Windows error 32)"},
      {"open for writing by another program",
       [](Fleet& f) { f.files.Find(kJre)->written_by_other_process = true; },
       "in use by another program (Windows error 32)"},
      {"the replacement cannot be made",
       [](Fleet& f) { f.faults.FailOn(kReplacementName, Call::kFileOpen, 5); },
       "access denied (Windows error 5)"},
      {"writing the replacement fails",
       [](Fleet& f) {
         f.faults.FailOn(kReplacementName, Call::kFileWrite, 112);
       },
       "disk full (Windows error 112)"},
      {"writing the replacement stops short",
       [](Fleet& f) {
         f.faults.ShortenOn(kReplacementName, Call::kFileWrite, 0);
       },
       "disk full (a write fell short)"},
      {"reading for the rewrite fails",
       [](Fleet& f) {
         // After the two reads that counted the grants.
         f.faults.FailOn(kPolicyName, Call::kFileRead, 2, 23);
       },
       "Windows error 23"},
      {"closing the replacement fails",
       [](Fleet& f) {
         f.faults.FailOn(kReplacementName, Call::kFileClose, 112);
       },
       "disk full (Windows error 112)"},
      {"the swap fails",
       [](Fleet& f) { f.faults.FailOn(kPolicyName, Call::kFileReplace, 1175); },
       "Windows error 1175"},
      {"the swap leaves the old file at the backup",
       [](Fleet& f) { f.faults.FailOn(kPolicyName, Call::kFileReplace, 1177); },
       "Windows error 1177"},
  };
  const std::string before = kOld + kBlock + "tail";
  for (const Case& c : cases) {
    Fleet f;
    f.AddJre(before);
    c.arrange(f);
    EXPECT_EQ(f.RunProgram({"--remove"}), 3) << c.name;
    EXPECT_EQ(f.Lines()[0],
              "[64-bit] 1.4: " + kJre + ": error: cannot rewrite: " + c.reason)
        << c.name;
    EXPECT_EQ(f.Content(kJre), before) << c.name;
    EXPECT_TRUE(f.Leftovers().empty()) << c.name;
    EXPECT_EQ(f.files.open_files(), 0) << c.name;
  }
}

// A run killed between writing the new text and the swap leaves it
// beside the policy file; the next run writes over it, however long it is.
TEST(Unattended, ARemoveWritesOverTheNewTextAKilledRunLeft) {
  Fleet f;
  f.AddJre(kOld + kBlock);
  f.files.AddFile(kJreFolder + kReplacementName, kOld + kBlock + kBlock);
  EXPECT_EQ(f.RunProgram({"--remove"}), 0);
  EXPECT_EQ(f.Lines()[0], "[64-bit] 1.4: " + kJre + ": grant removed");
  EXPECT_EQ(f.Content(kJre), kOld);
  EXPECT_TRUE(f.Leftovers().empty());
}

TEST(Unattended, LinesGoOutAtOnceInTheirColoursAndTheConsoleGetsItsOwnBack) {
  Fleet f;
  f.AddVersion("1.3", "C:\\gone");
  f.AddJre();
  f.RunProgram({"--check"});
  std::vector<uint16_t> colours;
  for (const Segment& segment : Screen(f.std_handles.segments)) {
    colours.push_back(segment.attribute);
  }
  // First line; the failure; the missing grant; the other view and the
  // summary.
  const uint16_t own = FakeMachine::kConsoleColour;
  EXPECT_EQ(colours, (std::vector<uint16_t>{own, kBrightRed, kYellow, own}));
  EXPECT_EQ(f.console.attribute(), own);

  // Also when the run stops at a red line that cannot be written.
  Fleet stopped;
  stopped.AddVersion("1.3", "C:\\gone");
  stopped.faults.Fail(Call::kStdOutWrite, 1, 232);
  EXPECT_EQ(stopped.RunProgram({"--check"}), 1);
  EXPECT_EQ(stopped.console.attribute(), own);

  // Output to a file: no colour, and still one write per line, also for a
  // line longer than the output's buffer.
  Fleet g;
  g.console.attached = false;
  const std::string home = "C:\\" + std::string(150, 'j');
  g.AddVersion("1.4", home);
  const std::string policy = g.AddRuntime(home, kOld);
  g.RunProgram({"--ensure"});
  EXPECT_EQ(g.std_handles.output_writes.size(), 4u);
  EXPECT_EQ(g.std_handles.output_writes[1],
            "[64-bit] 1.4: " + policy + ": grant added\r\n");
}

TEST(Unattended, AUsageErrorReadsAndChangesNothing) {
  for (const std::vector<std::string>& arguments :
       std::vector<std::vector<std::string>>{
           {"--ensure", "--remove"},
           {"--codebase", kCodeBase},
           {"--help", "--codebase", kCodeBase},
           {"--codebase=" + kCodeBase, "--version"},
           {"--ensure", "--codebase", "https://a b/"},
           {"--check", "now"}}) {
    Fleet f;
    f.AddJre();
    const int calls = f.files.calls();
    EXPECT_EQ(f.RunProgram(arguments), 2);
    EXPECT_EQ(f.files.calls(), calls);
    EXPECT_EQ(f.registry.most_open_keys(), 0);
    EXPECT_EQ(f.std_handles.output, "");
    EXPECT_EQ(f.std_handles.error.rfind("clipgrant: ", 0), 0u);
    EXPECT_NE(f.std_handles.error.find("\r\nUsage: clipgrant [--check"),
              std::string::npos);
  }
}

TEST(Unattended, HelpAndVersionGoToStandardOutput) {
  for (const char* option : {"--help", "-h", "/?", "--version"}) {
    Fleet f;
    EXPECT_EQ(f.RunProgram({option}), 0) << option;
    EXPECT_EQ(f.std_handles.output.rfind("clipgrant ", 0), 0u) << option;
    EXPECT_EQ(f.std_handles.error, "") << option;
    EXPECT_EQ(f.registry.most_open_keys(), 0) << option;
  }
}

}  // namespace
}  // namespace clipgrant
