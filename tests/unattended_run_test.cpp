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
  const std::string leftover = "[64-bit] 1.4: leftover registration, skipped: ";
  const Case cases[] = {
      {"nothing registered",
       [](Fleet&) {},
       {"--check"},
       {none64, none32, Summary(0, 0, 0, 0, 0, 0, 0, 4)},
       4},
      {"plug-in keys without versions",
       [](Fleet& f) {
         f.registry.AddKey(kPluginKey);
         f.registry.AddKey(kPluginKey32);
       },
       {"--ensure"},
       {none64, none32, Summary(0, 0, 0, 0, 0, 0, 0, 4)},
       4},
      {"check, missing",
       one_jre(kOld),
       {"--check"},
       {jre + "grant missing", none32, Summary(1, 0, 0, 0, 1, 0, 0, 3)},
       3},
      {"check, present",
       one_jre(kOld + kBlock),
       {"--check"},
       {jre + "grant present", none32, Summary(1, 0, 1, 0, 0, 0, 0, 0)},
       0},
      {"check, open for writing elsewhere",
       written_elsewhere(kOld + kBlock),
       {"--check"},
       {jre + "grant present", none32, Summary(1, 0, 1, 0, 0, 0, 0, 0)},
       0},
      {"check, only another code base's grant",
       one_jre(kOld + kBlock),
       {"--check", "--codebase", kCodeBase},
       {jre + "grant missing", none32, Summary(1, 0, 0, 0, 1, 0, 0, 3)},
       3},
      {"ensure, added",
       one_jre(kOld),
       {"--ensure"},
       {jre + "grant added", none32, Summary(1, 1, 0, 0, 0, 0, 0, 0)},
       0},
      {"ensure, already present",
       one_jre(kBlock + kOld),
       {"--ensure"},
       {jre + "grant already present", none32, Summary(1, 0, 1, 0, 0, 0, 0, 0)},
       0},
      {"ensure, already present, open for writing elsewhere",
       written_elsewhere(kBlock + kOld),
       {"--ensure"},
       {jre + "grant already present", none32, Summary(1, 0, 1, 0, 0, 0, 0, 0)},
       0},
      {"remove, two blocks",
       one_jre(kOld + kBlock + GrantBlock(kCodeBase)),
       {"--remove"},
       {jre + "2 grants removed", none32, Summary(1, 0, 0, 1, 0, 0, 0, 0)},
       0},
      {"remove, nothing to remove",
       one_jre(kOld),
       {"--remove"},
       {jre + "no grant to remove", none32, Summary(1, 0, 0, 0, 0, 0, 0, 0)},
       0},
      {"a folder that holds no Java",
       [](Fleet& f) {
         f.AddVersion("1.4", "C:\\empty");
         f.files.AddDirectory("C:\\empty");
       },
       {"--remove"},
       {"[64-bit] 1.4: error: not correctly installed: no lib\\security or "
        "jre\\lib\\security folder in \"C:\\empty\"",
        none32, Summary(1, 0, 0, 0, 0, 0, 1, 3)},
       3},
      // A folder that Windows cannot look at may still hold the Java.
      {"a folder that cannot be looked at",
       [](Fleet& f) {
         f.AddVersion("1.4", "\\\\server\\jre");
         // Asked of the folder itself once neither security folder is.
         f.faults.FailOn("jre", Call::kGetAttributes, kErrorBadNetPath);
       },
       {"--check"},
       {"[64-bit] 1.4: error: not correctly installed: no lib\\security or "
        "jre\\lib\\security folder in \"\\\\server\\jre\"",
        none32, Summary(1, 0, 0, 0, 0, 0, 1, 3)},
       3},
      {"a leftover without JavaHome",
       [](Fleet& f) { f.registry.AddKey(kPluginKey + "\\1.4"); },
       {"--ensure"},
       {leftover + "no JavaHome value", none32,
        Summary(1, 0, 0, 0, 0, 1, 0, 4)},
       4},
      {"a leftover whose folder is gone",
       [](Fleet& f) { f.AddVersion("1.4", "C:\\gone"); },
       {"--remove"},
       {leftover + "\"C:\\gone\" does not exist", none32,
        Summary(1, 0, 0, 0, 0, 1, 0, 4)},
       4},
      {"leftovers in both views",
       [](Fleet& f) {
         f.registry.AddKey(kPluginKey + "\\1.4");
         f.AddVersion("1.4", "C:\\gone\\", kPluginKey32);
       },
       {"--check"},
       {leftover + "no JavaHome value",
        "[32-bit] 1.4: leftover registration, skipped: \"C:\\gone\\\" "
        "does not exist",
        Summary(2, 0, 0, 0, 0, 2, 0, 4)},
       4},
      {"a leftover beside a version patched",
       [](Fleet& f) {
         f.AddVersion("1.3", "C:\\gone");
         f.AddJre(kOld);
       },
       {"--ensure"},
       {"[64-bit] 1.3: leftover registration, skipped: \"C:\\gone\" does "
        "not exist",
        jre + "grant added", none32, Summary(2, 1, 0, 0, 0, 1, 0, 0)},
       0},
      {"a leftover beside a version that lacks the grant",
       [](Fleet& f) {
         f.AddVersion("1.3", "C:\\gone");
         f.AddJre(kOld);
       },
       {"--check"},
       {"[64-bit] 1.3: leftover registration, skipped: \"C:\\gone\" does "
        "not exist",
        jre + "grant missing", none32, Summary(2, 0, 0, 0, 1, 1, 0, 3)},
       3},
      // For an installer, which knows only 0 and the rest: no Java is done,
      // anything else is as it was.
      {"no Java, for an installer",
       [](Fleet& f) { f.AddVersion("1.4", "C:\\gone"); },
       {"--ensure", "--no-java-ok"},
       {leftover + "\"C:\\gone\" does not exist", none32,
        Summary(1, 0, 0, 0, 0, 1, 0, 0)},
       0},
      {"nothing registered, for an installer",
       [](Fleet&) {},
       {"--remove", "--no-java-ok"},
       {none64, none32, Summary(0, 0, 0, 0, 0, 0, 0, 0)},
       0},
      {"a broken Java, for an installer",
       [](Fleet& f) {
         f.AddVersion("1.4", "C:\\jre");
         f.files.AddDirectory("C:\\jre");
       },
       {"--ensure", "--no-java-ok"},
       {"[64-bit] 1.4: error: not correctly installed: no lib\\security or "
        "jre\\lib\\security folder in \"C:\\jre\"",
        none32, Summary(1, 0, 0, 0, 0, 0, 1, 3)},
       3},
      {"a view that cannot be read",
       [](Fleet& f) { f.registry.AddKey(kPluginKey).refuses_reading = true; },
       {"--check"},
       {"[64-bit] error: cannot open SOFTWARE\\JavaSoft\\Java Plug-in: access "
        "denied (Windows error 5)",
        none32, Summary(0, 0, 0, 0, 0, 0, 1, 3)},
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
  struct Case {
    std::vector<std::string> arguments;
    std::string shown;
  };
  const Case cases[] = {
      {{"--ensure", "--codebase=" + kCodeBase},
       "--ensure --codebase " + kCodeBase},
      // Every grant, in the order given.
      {{"--remove", "--unrestricted", "--codebase", kCodeBase, "--CODEBASE",
        "file:/C:/app/"},
       "--remove --unrestricted --codebase " + kCodeBase +
           " --codebase file:/C:/app/"},
      {{"--CHECK"}, "--check"},
  };
  for (const Case& c : cases) {
    Fleet f;
    f.system.local_offset = 9 * kHour + kHour / 2;
    f.RunProgram(c.arguments);
    const std::string first =
        f.std_handles.output.substr(0, f.std_handles.output.find("\r\n"));
    EXPECT_EQ(first.substr(first.find(" (")),
              " (" + std::to_string(sizeof(void*) * 8) + "-bit) " + c.shown +
                  " on WS0042 at 2020-01-01 09:30:00 UTC+09:30");
    EXPECT_EQ(first.rfind("clipgrant ", 0), 0u);
  }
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
        Summary(2, 2, 0, 0, 0, 0, 0, 0)};
    if (!two_views) lines = {lines[1], Summary(1, 1, 0, 0, 0, 0, 0, 0)};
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
                "[64-bit] 1.4 again: c:\\JRE\\lib\\security\\java.policy: "
                "same file as [64-bit] 1.4, left alone",
                "[32-bit] 1.4 x86: C:\\other\\..\\jre\\lib\\security\\"
                "java.policy: same file as [64-bit] 1.4, left alone",
                Summary(3, 1, 0, 0, 0, 0, 0, 0)}));
  EXPECT_EQ(f.Content(kJre), kOld + kBlock);

  // The rewrite makes the file another one to Windows: still one touch.
  f.std_handles.output.clear();
  EXPECT_EQ(f.RunProgram({"--remove"}), 0);
  EXPECT_EQ(f.Lines()[1],
            "[64-bit] 1.4 again: c:\\JRE\\lib\\security\\java.policy: "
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
       [](Fleet& f) {
         f.AddVersion("1.3", "C:\\gone\r\nsummary: all\x7F");
         f.files.AddDirectory("C:\\gone\r\nsummary: all\x7F");
       },
       "[64-bit] 1.3: error: not correctly installed: no lib\\security or "
       "jre\\lib\\security folder in \"C:\\gone\\x0D\\x0Asummary: "
       "all\\x7F\""},
      {"JavaHome that cannot be expanded",
       [](Fleet& f) {
         f.registry.SetValue(kPluginKey + "\\1.3", "JavaHome", kRegExpandSz,
                             "%JRE%");
         f.faults.Fail(Call::kExpandVariables, 0, kErrorNotEnoughMemory);
       },
       "[64-bit] 1.3: error: cannot expand JavaHome: Windows error 8"},
      // Letters of the ANSI code page are text, not control characters.
      {"a code page 1252 letter in the key name and in JavaHome",
       [](Fleet& f) {
         f.AddVersion("1.3 B\xE4r", "C:\\J\xE4ger");
         f.files.AddDirectory("C:\\J\xE4ger");
       },
       "[64-bit] 1.3 B\xE4r: error: not correctly installed: no lib\\security "
       "or jre\\lib\\security folder in \"C:\\J\xE4ger\""},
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
    EXPECT_EQ(lines[3], Summary(2, 1, 0, 0, 0, 0, 1, 3)) << c.name;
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
// only as far as the grants.
TEST(Unattended, ReadsAFileOnceInBoundedPiecesUpToTheGrants) {
  const std::string big(3 * size_t{kReadPiece}, 'p');
  const std::string site = GrantBlock(kCodeBase);
  const std::vector<std::string> both = {"--unrestricted", "--codebase",
                                         kCodeBase};
  struct Case {
    std::string policy;
    std::vector<std::string> arguments;
    bool holds;  // every grant, near the start
  };
  const Case cases[] = {
      {big, {"--check"}, false},
      {kBlock + big, {"--check"}, true},
      {site + kBlock + big, {"--check", both[0], both[1], both[2]}, true},
      // One grant held, the other not: to the end.
      {kBlock + big.substr(kBlock.size()),
       {"--ensure", both[0], both[1], both[2]},
       false},
  };
  for (const Case& c : cases) {
    const std::string name = testing::PrintToString(c.arguments) +
                             ", holds: " + std::to_string(c.holds);
    Fleet f;
    f.AddJre(c.policy);
    f.RunProgram(c.arguments);
    size_t asked = 0;
    for (const uint32_t size : f.files.reads) {
      EXPECT_LE(size, kReadPiece) << name;
      asked += size;
    }
    if (c.holds) {
      EXPECT_LT(asked, big.size()) << name << ": read past the grants";
    } else {
      EXPECT_GE(asked, c.policy.size()) << name;
      EXPECT_LE(asked, c.policy.size() + kReadPiece)
          << name << ": read more than once";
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

// Each grant named is checked, added or taken out alone, with a line of its
// own where more than one is in play; the file is still read once and
// changed once.
TEST(Unattended, EachGrantNamedIsCheckedAddedOrTakenOutAlone) {
  const std::string a = "https://a.example/";
  const std::string b = "https://b.example/-";
  const std::string for_a = " for " + a;
  const std::string for_b = " for " + b;
  struct Case {
    const char* name;
    std::string policy;
    std::vector<std::string> arguments;
    std::vector<std::string> outcomes;  // after "[64-bit] 1.4: PATH: "
    std::string summary;
    std::string after;
  };
  const std::string with_a = kOld + GrantBlock(a);
  const Case cases[] = {
      {"check, one held and one missing",
       with_a,
       {"--check", "--codebase", a, "--codebase", b},
       {"grant present" + for_a, "grant missing" + for_b},
       Summary(1, 0, 1, 0, 1, 0, 0, 3),
       with_a},
      {"ensure two in one append",
       kOld,
       {"--ensure", "--unrestricted", "--codebase", a},
       {"grant added for all code", "grant added" + for_a},
       Summary(1, 2, 0, 0, 0, 0, 0, 0),
       kOld + kBlock + GrantBlock(a)},
      {"ensure, one held already",
       with_a,
       {"--ensure", "--codebase", b, "--codebase", a},
       {"grant added" + for_b, "grant already present" + for_a},
       Summary(1, 1, 1, 0, 0, 0, 0, 0),
       with_a + GrantBlock(b)},
      {"ensure, both held",
       with_a + GrantBlock(b),
       {"--ensure", "--codebase", a, "--codebase", b},
       {"grant already present" + for_a, "grant already present" + for_b},
       Summary(1, 0, 2, 0, 0, 0, 0, 0),
       with_a + GrantBlock(b)},
      // One code base alone: the line as without it, the first line names it.
      {"remove one site, the other stays",
       kOld + GrantBlock(b) + GrantBlock(a) + "// end",
       {"--remove", "--codebase", a},
       {"grant removed"},
       Summary(1, 0, 0, 1, 0, 0, 0, 0),
       kOld + GrantBlock(b) + "// end"},
      {"remove the unrestricted grant only",
       kOld + kBlock + GrantBlock(a),
       {"--remove", "--unrestricted"},
       {"grant removed"},
       Summary(1, 0, 0, 1, 0, 0, 0, 0),
       with_a},
      {"remove two sites, one there twice",
       with_a + kBlock + GrantBlock(a),
       {"--remove", "--codebase", a, "--codebase", b},
       {"2 grants removed" + for_a, "no grant to remove" + for_b},
       Summary(1, 0, 0, 1, 0, 0, 0, 0),
       kOld + kBlock},
      {"remove a site that has no block",
       with_a,
       {"--remove", "--codebase", b},
       {"no grant to remove"},
       Summary(1, 0, 0, 0, 0, 0, 0, 0),
       with_a},
  };
  for (const Case& c : cases) {
    Fleet f;
    f.AddJre(c.policy);
    // The summary ends in the exit code.
    EXPECT_EQ(f.RunProgram(c.arguments), c.summary.back() - '0') << c.name;
    std::vector<std::string> lines;
    for (const std::string& outcome : c.outcomes) {
      lines.push_back("[64-bit] 1.4: " + kJre + ": " + outcome);
    }
    lines.push_back("[32-bit] no Java Plug-in version registered");
    lines.push_back(c.summary);
    EXPECT_EQ(f.Lines(), lines) << c.name;
    EXPECT_EQ(f.Content(kJre), c.after) << c.name;
    // Nothing written where nothing changes.
    if (c.after == c.policy) {
      EXPECT_TRUE(f.files.writes.empty()) << c.name;
    }
  }
}

// Two grants go in one append, all or nothing, and a failure is the line
// of each grant it concerns.
TEST(Unattended, AFailedChangeFailsEachGrantItCarried) {
  const std::string a = "https://a.example/";
  struct Case {
    const char* name;
    std::string policy;
    std::function<void(Fleet&)> arrange;
    std::vector<std::string> arguments;
    std::vector<std::string> outcomes;
  };
  const std::string denied = "access denied (Windows error 5)";
  const Case cases[] = {
      {"an append refused",
       kOld,
       [](Fleet& f) { f.files.Find(kJre)->read_only = true; },
       {"--ensure", "--unrestricted", "--codebase", a},
       {"error: cannot append: " + denied + " for all code",
        "error: cannot append: " + denied + " for " + a}},
      // The 128-byte buffer holds the first block's head: the second write
      // is well into the first block, the last one in the second.
      {"an append that fails after its first writes",
       kOld + GrantBlock(a),
       [](Fleet& f) {
         f.faults.FailOn(kPolicyName, Call::kFileWrite, 2, kErrorDiskFull);
       },
       {"--ensure", "--codebase", a, "--unrestricted", "--codebase",
        "https://b.example/"},
       {"grant already present for " + a,
        "error: cannot append: disk full (Windows error 112) for all code",
        "error: cannot append: disk full (Windows error 112) for "
        "https://b.example/"}},
      {"a rewrite refused",
       kOld + GrantBlock(a),
       [](Fleet& f) { f.files.Find(kJre)->read_only = true; },
       {"--remove", "--unrestricted", "--codebase", a},
       {"no grant to remove for all code",
        "error: cannot rewrite: " + denied + " for " + a}},
  };
  for (const Case& c : cases) {
    Fleet f;
    f.AddJre(c.policy);
    c.arrange(f);
    EXPECT_EQ(f.RunProgram(c.arguments), 3) << c.name;
    std::vector<std::string> lines = f.Lines();
    ASSERT_EQ(lines.size(), c.outcomes.size() + 2) << c.name;
    lines.resize(c.outcomes.size());
    for (std::string& outcome : lines)
      outcome.erase(0, ("[64-bit] 1.4: " + kJre + ": ").size());
    EXPECT_EQ(lines, c.outcomes) << c.name;
    EXPECT_EQ(f.Content(kJre), c.policy) << c.name;
    EXPECT_TRUE(f.Leftovers().empty()) << c.name;
  }
}

// The lines that announce an append go out together: a log that says a
// grant was added never belongs to an append that was undone.
TEST(Unattended, TheLinesOfOneAppendAreInTheLogAllOrNone) {
  const std::string head = "[64-bit] 1.4: " + kJre + ": grant added for ";
  const std::string lines = head + "all code\r\n" + head + kCodeBase + "\r\n";
  // The first line, the append's lines, the other view's.
  for (const int failing : {1, 2}) {
    Fleet f;
    f.AddJre();
    f.faults.Fail(Call::kStdOutWrite, failing, 232);
    EXPECT_EQ(
        f.RunProgram({"--ensure", "--unrestricted", "--codebase", kCodeBase}),
        1);
    const bool announced =
        f.std_handles.output.find(lines) != std::string::npos;
    EXPECT_EQ(announced, failing == 2);
    EXPECT_EQ(f.Content(kJre),
              announced ? kOld + kBlock + GrantBlock(kCodeBase) : kOld)
        << "the write that fails: " << failing;
  }
}

// Two sites deployed as two packages, each ensured and removed on its own,
// and a fleet moved from the unrestricted grant to one site with a grant
// in place at every moment: each file ends as it began.
TEST(Unattended, EachGrantRoundTripsAloneAndLeavesTheOthers) {
  const std::string a = "https://a.example/";
  const std::string b = "file:/C:/intranet/";
  for (const std::string& original :
       {std::string(), kOld, kOld + "// end",
        kOld + kBlock.substr(0, kBlock.size() - 2)}) {
    Fleet f;
    f.AddJre(original);
    const auto run = [&](const std::vector<std::string>& arguments) {
      EXPECT_EQ(f.RunProgram(arguments), 0)
          << testing::PrintToString(arguments);
      return f.Content(kJre);
    };
    EXPECT_EQ(run({"--ensure", "--codebase", a}), original + GrantBlock(a));
    EXPECT_EQ(run({"--ensure", "--codebase", b}),
              original + GrantBlock(a) + GrantBlock(b));
    EXPECT_EQ(run({"--remove", "--codebase", a}), original + GrantBlock(b));
    EXPECT_EQ(run({"--remove", "--codebase", b}), original);

    EXPECT_EQ(run({"--ensure"}), original + kBlock);
    EXPECT_EQ(run({"--ensure", "--codebase", a}),
              original + kBlock + GrantBlock(a));
    EXPECT_EQ(run({"--remove", "--unrestricted"}), original + GrantBlock(a));
    EXPECT_EQ(run({"--remove", "--codebase", a, "--unrestricted"}), original);
    EXPECT_TRUE(f.Leftovers().empty());
  }
}

// Windows may give the number of a file that --remove swapped out to a
// file made later in the run: the old number must not lead to the version
// that had it.
TEST(Unattended, ARewrittenFileIsKnownByItsNewIdentityAlone) {
  Fleet f;
  f.files.reuse_freed_indexes = true;
  f.AddJre(kOld + kBlock);
  f.AddVersion("1.5", "C:\\jre5");
  const std::string jre5 = f.AddRuntime("C:\\jre5", kOld + kBlock);
  f.AddVersion("1.5 again", "c:\\JRE5");
  EXPECT_EQ(f.RunProgram({"--remove"}), 0);
  EXPECT_EQ(f.Lines(),
            (std::vector<std::string>{
                "[64-bit] 1.4: " + kJre + ": grant removed",
                "[64-bit] 1.5: " + jre5 + ": grant removed",
                "[64-bit] 1.5 again: c:\\JRE5\\lib\\security\\java.policy: "
                "same file as [64-bit] 1.5, left alone",
                "[32-bit] no Java Plug-in version registered",
                Summary(3, 0, 0, 2, 0, 0, 0, 0)}));
  EXPECT_EQ(f.Content(jre5), kOld);
}

// In the modes a REG_EXPAND_SZ JavaHome names the folder its variables
// lead to, and a trailing backslash does not double in the paths.
TEST(Unattended, FindsTheFolderThatJavaHomeMeans) {
  struct Case {
    const char* name;
    uint32_t type;
    std::string java_home;
    std::string line;  // after "[64-bit] 1.8: "
  };
  const std::string policy =
      "C:\\Program Files\\Java\\jre8\\lib\\security\\java.policy";
  const Case cases[] = {
      {"variables expanded", kRegExpandSz, "%ProgramFiles%\\Java\\%JRE%",
       policy + ": grant added"},
      {"a variable not set stays", kRegExpandSz, "%ProgramW6432%\\Java\\jre8",
       "leftover registration, skipped: \"%ProgramW6432%\\Java\\jre8\" "
       "does not exist"},
      {"REG_SZ is taken as it is", kRegSz, "%ProgramFiles%\\Java\\jre8",
       "leftover registration, skipped: \"%ProgramFiles%\\Java\\jre8\" "
       "does not exist"},
      {"a trailing backslash", kRegSz, "C:\\Program Files\\Java\\jre8\\",
       policy + ": grant added"},
      {"both", kRegExpandSz, "%ProgramFiles%\\Java\\jre8\\\\",
       policy + ": grant added"},
  };
  for (const Case& c : cases) {
    Fleet f;
    f.system.variables = {{"programfiles", "C:\\Program Files"},
                          {"jre", "jre8"}};
    f.registry.SetValue(kPluginKey + "\\1.8", "JavaHome", c.type,
                        c.java_home + '\0');
    f.AddRuntime("C:\\Program Files\\Java\\jre8");
    f.RunProgram({"--ensure"});
    EXPECT_EQ(f.Lines()[0], "[64-bit] 1.8: " + c.line) << c.name;
  }
}

// A program that Windows starts without standard handles, as services, the
// Task Scheduler and installers do, still does its work: its lines go
// nowhere. So does one whose standard output Windows calls an invalid
// handle from the first line on, which Wine gives a program whose standard
// output was closed. One whose standard output takes no line otherwise
// stops, as it always did.
TEST(Unattended, DoesItsWorkWithoutStandardOutput) {
  struct Case {
    const char* name;
    std::function<void(Fleet&)> arrange;
    int exit_code;
  };
  const Case cases[] = {
      {"no handle", [](Fleet& f) { f.std_handles.output_missing = true; }, 0},
      {"an invalid handle",
       [](Fleet& f) {
         f.faults.FailAlways(Call::kStdOutWrite, kErrorInvalidHandle);
       },
       0},
      {"a handle that turns invalid after the first line",
       [](Fleet& f) {
         f.faults.Fail(Call::kStdOutWrite, 1, kErrorInvalidHandle);
       },
       1},
      {"a pipe whose reader is gone",
       [](Fleet& f) { f.faults.FailAlways(Call::kStdOutWrite, 232); }, 1},
  };
  for (const Case& c : cases) {
    Fleet f;
    f.console.attached = false;
    c.arrange(f);
    f.AddVersion("1.3", "C:\\gone");
    f.AddJre();
    EXPECT_EQ(f.RunProgram({"--ensure"}), c.exit_code) << c.name;
    EXPECT_EQ(f.Content(kJre), c.exit_code == 0 ? kOld + kBlock : kOld)
        << c.name;
    EXPECT_EQ(f.std_handles.error.empty(), c.exit_code == 0) << c.name;
  }

  // Without the handle, no line is even tried.
  Fleet f;
  f.std_handles.output_missing = true;
  f.console.attached = false;
  f.AddJre();
  EXPECT_EQ(f.RunProgram({"--ensure"}), 0);
  EXPECT_EQ(f.std_handles.output_write_calls, 0);

  // The exit code is the run's own.
  Fleet g;
  g.std_handles.output_missing = true;
  g.console.attached = false;
  g.AddVersion("1.3", "C:\\gone");
  EXPECT_EQ(g.RunProgram({"--check"}), 4);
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
  f.AddVersion("1.2", "C:\\gone");
  f.AddVersion("1.3", "C:\\empty");
  f.files.AddDirectory("C:\\empty");
  f.AddJre();
  f.RunProgram({"--check"});
  std::vector<uint16_t> colours;
  for (const Segment& segment : Screen(f.std_handles.segments)) {
    colours.push_back(segment.attribute);
  }
  // First line and the leftover; the failure; the missing grant; the other
  // view and the summary.
  const uint16_t own = FakeMachine::kConsoleColour;
  EXPECT_EQ(colours, (std::vector<uint16_t>{own, kBrightRed, kYellow, own}));
  EXPECT_EQ(f.console.attribute(), own);

  // Also when the run stops at a red line that cannot be written.
  Fleet stopped;
  stopped.AddVersion("1.3", "C:\\empty");
  stopped.files.AddDirectory("C:\\empty");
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
           {"--check", "now"},
           {"/check"},
           {"--chek"},
           {"-ensure"},
           {"--ensur"},
           {"--ensure", "/force"},
           {"--ensure", "--codebase", kCodeBase, "--codebase", kCodeBase}}) {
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
  for (const char* option : {"--help", "-h", "-?", "/?", "--version"}) {
    Fleet f;
    EXPECT_EQ(f.RunProgram({option}), 0) << option;
    EXPECT_EQ(f.std_handles.output.rfind("clipgrant ", 0), 0u) << option;
    EXPECT_EQ(f.std_handles.error, "") << option;
    EXPECT_EQ(f.registry.most_open_keys(), 0) << option;
  }
}

}  // namespace
}  // namespace clipgrant
