#include "patcher/unattended/run_event.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/harness.h"

namespace clipgrant {
namespace {

const std::string kJre = "C:\\jre\\lib\\security\\java.policy";
const std::string kNone32 = "[32-bit] no Java Plug-in version registered";

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    text += (text.empty() ? "" : "\r\n") + line;
  }
  return text;
}

// Each outcome's event: its ID and type, and its text, the summary and the
// lines that tell what is wrong.
TEST(RunEvent, EachOutcomeHasItsIdTypeAndLines) {
  struct Case {
    const char* name;
    std::function<void(Harness&)> arrange;
    std::vector<std::string> arguments;
    uint32_t id;
    EventType type;
    std::vector<std::string> text;
  };
  const auto jre = [](const std::string& policy) {
    return [policy](Harness& h) {
      h.AddVersion("1.4", "C:\\jre");
      h.AddRuntime("C:\\jre", policy);
    };
  };
  const std::string line = "[64-bit] 1.4: " + kJre + ": ";
  const std::string gone =
      "[64-bit] 1.5: error: not correctly installed: no lib\\security or "
      "jre\\lib\\security folder in \"C:\\gone\"";
  // A key name with a line break in it, shown as in the log. The folder is
  // there, without Java in it: a failure, not a leftover.
  const auto missing_and_gone = [](Harness& h) {
    h.AddVersion("1.4", "C:\\jre");
    h.AddRuntime("C:\\jre", "");
    h.files.AddDirectory("C:\\gone");
    h.AddVersion("1.5", "C:\\gone");
    h.AddVersion("1.6\n", "C:\\gone");
  };
  const std::string gone_escaped =
      "[64-bit] 1.6\\x0A: error: not correctly installed: no lib\\security "
      "or jre\\lib\\security folder in \"C:\\gone\"";
  const Case cases[] = {
      {"all present",
       jre(kBlock),
       {"--check"},
       kEventInWantedState,
       EventType::kInformation,
       {Summary(1, 0, 1, 0, 0, 0, 0, 0)}},
      {"nothing to remove",
       jre(""),
       {"--remove"},
       kEventInWantedState,
       EventType::kInformation,
       {Summary(1, 0, 0, 0, 0, 0, 0, 0)}},
      {"added",
       jre(""),
       {"--ensure"},
       kEventChanged,
       EventType::kInformation,
       {Summary(1, 1, 0, 0, 0, 0, 0, 0)}},
      {"removed",
       jre(kBlock),
       {"--remove"},
       kEventChanged,
       EventType::kInformation,
       {Summary(1, 0, 0, 1, 0, 0, 0, 0)}},
      {"missing",
       jre(""),
       {"--check"},
       kEventGrantMissing,
       EventType::kWarning,
       {Summary(1, 0, 0, 0, 1, 0, 0, 3), line + "grant missing"}},
      {"failed versions outweigh a missing grant",
       missing_and_gone,
       {"--check"},
       kEventFailed,
       EventType::kError,
       {Summary(3, 0, 0, 0, 1, 0, 2, 3), gone, gone_escaped}},
      {"a view that cannot be read",
       [](Harness& h) { h.registry.AddKey(kPluginKey).refuses_reading = true; },
       {"--ensure"},
       kEventFailed,
       EventType::kError,
       {Summary(0, 0, 0, 0, 0, 0, 1, 3),
        "[64-bit] error: cannot open SOFTWARE\\JavaSoft\\Java Plug-in: access "
        "denied (Windows error 5)"}},
      {"no Java",
       [](Harness&) {},
       {"--ensure"},
       kEventNoPlugin,
       EventType::kWarning,
       {Summary(0, 0, 0, 0, 0, 0, 0, 4)}},
      // The exit code says done, for an installer; the event says what was.
      {"no Java, for an installer",
       [](Harness&) {},
       {"--ensure", "--no-java-ok"},
       kEventNoPlugin,
       EventType::kWarning,
       {Summary(0, 0, 0, 0, 0, 0, 0, 0)}},
      {"only a leftover registration",
       [](Harness& h) { h.AddVersion("1.5", "C:\\gone"); },
       {"--ensure"},
       kEventNoPlugin,
       EventType::kWarning,
       {Summary(1, 0, 0, 0, 0, 1, 0, 4)}},
  };
  for (const Case& c : cases) {
    Harness h;
    c.arrange(h);
    h.RunProgram(c.arguments);
    ASSERT_EQ(h.events.events.size(), 1u) << c.name;
    const Event& event = h.events.events.front();
    EXPECT_EQ(event.id, c.id) << c.name;
    EXPECT_EQ(event.type, c.type) << c.name;
    EXPECT_EQ(event.text, Joined(c.text)) << c.name;
  }
}

TEST(RunEvent, TextIsCappedWithTheNumberOfLinesLeftOut) {
  const std::string summary = Summary(500, 0, 0, 0, 0, 0, 500, 3);
  const std::string failed(99, 'x');  // 101 bytes with its line break
  // A first line that makes whole lines end exactly at the cap, where no
  // room is left for the marker.
  std::vector<std::string> lines = {
      summary, std::string((kEventTextCap - summary.size() - 2) % 101, 'y')};
  const size_t fit = (kEventTextCap - summary.size() - 2) / 101;
  lines.resize(fit + 2, failed);
  const std::string whole = EventText(lines);
  EXPECT_EQ(whole.size(), kEventTextCap);
  EXPECT_EQ(whole, Joined(lines));
  lines.resize(500 + 2, failed);
  const std::string capped = EventText(lines);
  EXPECT_LE(capped.size(), kEventTextCap);
  // What is kept is whole lines, and the marker counts the rest.
  const size_t marker = capped.find("\r\n... ");
  ASSERT_NE(marker, std::string::npos);
  const size_t kept = (marker - summary.size() - 2 - lines[1].size()) / 101;
  lines.resize(kept + 2);
  EXPECT_EQ(capped, Joined(lines) + "\r\n... " + std::to_string(500 - kept) +
                        " more lines");
  EXPECT_GT(capped.size(), kEventTextCap - 2 * 101);
}

TEST(RunEvent, AReportThatFailsIsAWarningLineBeforeTheSummary) {
  Harness h;
  h.AddVersion("1.4", "C:\\jre");
  h.AddRuntime("C:\\jre", "");
  h.faults.FailAlways(Call::kReportEvent, 1502);  // the log is full
  EXPECT_EQ(h.RunProgram({"--ensure"}), 0);
  EXPECT_EQ(h.Content(kJre), kBlock);
  EXPECT_TRUE(h.events.events.empty());
  const std::string end =
      "warning: cannot report to the event log: Windows error 1502\r\n" +
      Summary(1, 1, 0, 0, 0, 0, 0, 0) + "\r\n";
  const std::string& out = h.std_handles.output;
  ASSERT_GE(out.size(), end.size());
  EXPECT_EQ(out.substr(out.size() - end.size()), end);
  EXPECT_EQ(h.std_handles.error, "");
}

TEST(RunEvent, ARunThatStopsReportsTheFailureReport) {
  Harness h;
  h.faults.Fail(Call::kStdOutWrite, 0, 232);  // the first line
  EXPECT_EQ(h.RunProgram({"--check"}), 1);
  ASSERT_EQ(h.events.events.size(), 1u);
  const Event& event = h.events.events.front();
  EXPECT_EQ(event.id, kEventStopped);
  EXPECT_EQ(event.type, EventType::kError);
  EXPECT_EQ(event.text + "\r\n", h.std_handles.error);
}

// The interactive run, --help, --version and usage errors report nothing.
TEST(RunEvent, OnlyTheUnattendedModesReport) {
  for (const std::vector<std::string>& arguments :
       std::vector<std::vector<std::string>>{
           {}, {"--help"}, {"--version"}, {"--check", "--ensure"}, {"-x"}}) {
    Harness h;
    h.AddVersion("1.4", "C:\\jre");
    h.AddRuntime("C:\\jre", "");
    h.std_handles.input = "\r\n";
    h.RunProgram(arguments);
    EXPECT_TRUE(h.events.events.empty()) << arguments.size();
  }
  // Nor does an interactive run that stops on a failure.
  Harness h;
  h.registry.SetValue(kPluginKey + "\\1", "JavaHome", kRegDword, "1234");
  EXPECT_EQ(h.RunProgram(), 1);
  EXPECT_TRUE(h.events.events.empty());
}

}  // namespace
}  // namespace clipgrant
