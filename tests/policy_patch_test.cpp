#include "patcher/interactive/policy_patch.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "patcher/failures.h"
#include "tests/harness.h"

namespace clipgrant {
namespace {

const std::string kPath = "C:\\jre\\lib\\security\\java.policy";

class PolicyPatch : public ::testing::Test, protected Harness {};

TEST_F(PolicyPatch, TheBlockGoesOutAsOneFullBufferAndTheRestOnFlush) {
  ASSERT_EQ(kBlock.size(), 142u);
  AddRuntime("C:\\jre", "");

  AddAppletPermissions(files, run.out, kPath);

  EXPECT_EQ(Content(kPath), kBlock);
  ASSERT_EQ(files.writes.size(), 2u);
  EXPECT_EQ(files.writes[0], kBlock.substr(0, 128));
  EXPECT_EQ(files.writes[0].substr(119), "accessCli");
  EXPECT_EQ(files.writes[1], kBlock.substr(128));
  EXPECT_EQ(std_handles.output, SuccessLine(kPath));
  EXPECT_EQ(files.open_files(), 0);
}

TEST_F(PolicyPatch, AppendsAfterWhateverTheFileHolds) {
  for (const std::string& old : {
           std::string("grant {\r\n};"),      // no line break at the end
           std::string("grant {\r\n};\r\n"),  // ends with CR LF
           std::string("grant {};\r\n\x1A"),  // an end-of-text marker stays
           std::string(5000, 'p'),
       }) {
    AddRuntime("C:\\jre", old);
    AddAppletPermissions(files, run.out, kPath);
    EXPECT_EQ(Content(kPath), old + kBlock);
  }
}

TEST_F(PolicyPatch, EveryCallAddsAnotherBlock) {
  AddRuntime("C:\\jre", "old");
  AddAppletPermissions(files, run.out, kPath);
  AddAppletPermissions(files, run.out, kPath);
  EXPECT_EQ(Content(kPath), "old" + kBlock + kBlock);
  EXPECT_EQ(std_handles.output, SuccessLine(kPath) + SuccessLine(kPath));
}

// A step of the append that fails, the failure it raises, and what the
// policy file must hold after it (empty: what it held before the run).
struct Failure {
  const char* step;
  std::function<void(Harness&)> arrange;
  uint32_t code;
  std::string content = "";
};

const std::string kOld = "grant {\r\n};\r\n";

// The block goes out as one full buffer and the rest on the flush, the
// second write to the file; an undo after the close opens it a second time.
constexpr int kFlush = 1;
constexpr int kReopen = 1;

// Each failure, on a runtime whose policy file holds kOld, is raised, and
// leaves the file as the case says, its handle closed and no success line
// written.
void ExpectFailures(const std::vector<Failure>& failures) {
  for (const Failure& c : failures) {
    Harness h;
    h.AddRuntime("C:\\jre", kOld);
    c.arrange(h);
    const std::string before = h.Content(kPath);

    try {
      AddAppletPermissions(h.files, h.run.out, kPath);
      ADD_FAILURE() << c.step << ": no failure raised";
    } catch (const EInOutError& e) {
      EXPECT_EQ(e.code(), c.code) << c.step;
    }

    EXPECT_EQ(h.Content(kPath), c.content.empty() ? before : c.content)
        << c.step;
    EXPECT_EQ(h.files.open_files(), 0) << c.step;
    EXPECT_EQ(h.std_handles.output, "") << c.step;
  }
}

// Whatever step fails, the file ends as it was.
TEST_F(PolicyPatch, AFailureAtAnyStepLeavesTheFileAsItWas) {
  ExpectFailures({
      {"read-only file",
       [](Harness& h) { h.files.Find(kPath)->read_only = true; }, 5},
      {"held open by another process",
       [](Harness& h) { h.files.Find(kPath)->held_by_other_process = true; },
       32},
      {"vanished since the walk", [](Harness& h) { h.files.Remove(kPath); }, 2},
      {"its size cannot be read",
       [](Harness& h) { h.faults.FailOn(kPolicyName, Call::kFileGetSize, 6); },
       6},
      {"the seek to its end fails",
       [](Harness& h) {
         h.faults.FailOn(kPolicyName, Call::kFileSetPosition, 131);
       },
       131},
      {"full-buffer write fails",
       [](Harness& h) { h.faults.FailOn(kPolicyName, Call::kFileWrite, 112); },
       112},
      {"full-buffer write falls short",
       [](Harness& h) {
         h.faults.ShortenOn(kPolicyName, Call::kFileWrite, 100);
       },
       101},
      {"flush fails",
       [](Harness& h) {
         h.faults.FailOn(kPolicyName, Call::kFileWrite, kFlush, 31);
       },
       31},
      {"flush falls short",
       [](Harness& h) {
         h.faults.ShortenOn(kPolicyName, Call::kFileWrite, kFlush, 13);
       },
       101},
      {"close fails",
       [](Harness& h) { h.faults.FailOn(kPolicyName, Call::kFileClose, 6); },
       6},
      {"success line fails",
       [](Harness& h) { h.faults.Fail(Call::kStdOutWrite, 0, 232); }, 232},
  });
}

// When Windows refuses the undo too, the file keeps what reached it: part
// of the block when a write failed, all of it when the file was closed
// already. The failure reported is still the one that needed the undo.
TEST_F(PolicyPatch, AnUndoThatFailsLeavesWhatReachedTheFile) {
  ExpectFailures({
      {"the flush fails, then the cut",
       [](Harness& h) {
         h.faults.FailOn(kPolicyName, Call::kFileWrite, kFlush, 31);
         h.faults.FailOn(kPolicyName, Call::kFileTruncate, 5);
       },
       31, kOld + kBlock.substr(0, 128)},
      {"the flush falls short, then the cut fails",
       [](Harness& h) {
         h.faults.ShortenOn(kPolicyName, Call::kFileWrite, kFlush, 10);
         h.faults.FailOn(kPolicyName, Call::kFileTruncate, 5);
       },
       101, kOld + kBlock.substr(0, 138)},
      {"the close fails, then the file cannot be opened again",
       [](Harness& h) {
         h.faults.FailOn(kPolicyName, Call::kFileClose, 6);
         h.faults.FailOn(kPolicyName, Call::kFileOpen, kReopen, 32);
       },
       6, kOld + kBlock},
      {"the success line fails, then the file cannot be opened again",
       [](Harness& h) {
         h.faults.Fail(Call::kStdOutWrite, 0, 232);
         h.faults.FailOn(kPolicyName, Call::kFileOpen, kReopen, 32);
       },
       232, kOld + kBlock},
      {"the success line fails, then the cut",
       [](Harness& h) {
         h.faults.Fail(Call::kStdOutWrite, 0, 232);
         h.faults.FailOn(kPolicyName, Call::kFileTruncate, 5);
       },
       232, kOld + kBlock},
  });
}

TEST_F(PolicyPatch, AFailedAppendDoesNotBlockTheNextOneOnTheSameFile) {
  AddRuntime("C:\\jre", "old");
  faults.FailOn(kPolicyName, Call::kFileWrite, kFlush, 31);

  EXPECT_THROW(AddAppletPermissions(files, run.out, kPath), EInOutError);
  AddAppletPermissions(files, run.out, kPath);

  EXPECT_EQ(Content(kPath), "old" + kBlock);
}

TEST_F(PolicyPatch, RefusesAPathLongerThanWindowsAllowsBeforeTouchingIt) {
  const std::string home = "C:\\" + std::string(231, 'j');
  const std::string longest = AddRuntime(home);
  ASSERT_EQ(longest.size(), 259u);
  AddAppletPermissions(files, run.out, longest);
  EXPECT_EQ(Content(longest), "grant {\r\n};\r\n" + kBlock);

  const std::string too_long = AddRuntime(home + "x");
  const int calls = files.calls();
  try {
    AddAppletPermissions(files, run.out, too_long);
    ADD_FAILURE() << "no failure raised";
  } catch (const EInOutError& e) {
    EXPECT_EQ(e.code(), 206u);
  }
  EXPECT_EQ(files.calls(), calls);
  EXPECT_EQ(Content(too_long), "grant {\r\n};\r\n");
}

}  // namespace
}  // namespace clipgrant
