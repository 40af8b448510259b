/*
 * Checks the --json report of the unattended modes. Reported runs the program with its output
 * going to a handle instead of a console, adds --json to the arguments, and parses all of standard
 * output as one JSON document, rejecting any bytes that are not valid UTF-8. Text and Brief turn
 * parts of that document into short strings, so each case can be compared as plain lines. The
 * tests compare the document with the plain run's lines and log file, give one case per version
 * outcome, check each view's state and the event block, and check that registry bytes come out as
 * valid UTF-8.
 */
#include "patcher/unattended/run_report.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include <functional>

#include "tests/harness.h"

namespace clipgrant {
namespace {

// A policy text with one empty grant block, which the cases put before the blocks they check or
// use alone.
const std::string kOld = "grant {\r\n};\r\n";
// Brief shows this as the grant of a result that concerns it, where the unrestricted grant shows
// as null.
const std::string kCodeBase = "https://apps.example.com/-";

// With no console attached, the run writes plain bytes to the output handle, and Run parses those
// bytes.
struct Reported : Harness {
  Reported() { console.attached = false; }
  // The run's document; `exit_code` its exit code.
  rapidjson::Document Run(std::vector<std::string> arguments,
                          int* exit_code = nullptr) {
    // Every run gets --json, so the cases give only the mode and its grants.
    arguments.push_back("--json");
    const int code = RunProgram(arguments);
    // The code is optional: callers that pass no pointer still get the document.
    if (exit_code) *exit_code = code;
    rapidjson::Document document;
    // kParseValidateEncodingFlag makes any invalid UTF-8 sequence a parse error, which
    // IsUtf8WhateverBytesTheRegistryHolds depends on.
    document.Parse<rapidjson::kParseValidateEncodingFlag>(
        std_handles.output.data(), std_handles.output.size());
    // A parse error fails the test and shows rapidjson's English message with the raw output, but
    // the document is still returned.
    EXPECT_FALSE(document.HasParseError())
        << rapidjson::GetParseError_En(document.GetParseError()) << " in "
        << std_handles.output;
    return document;
  }
};

std::string Text(const rapidjson::Value& value) {
  // A JSON null becomes the word null, so a fact the run could not learn shows as, for example,
  // home=null.
  if (value.IsNull()) return "null";
  // Any other value must be a string, and it is read with its length so that no byte is cut off.
  return std::string(value.GetString(), value.GetStringLength());
}

// A version as one line: key, outcome, Java home and policy file, and each
// result's outcome, grant and error code.
std::string Brief(const rapidjson::Value& version) {
  // For the missing case this gives "64-bit 1.4 missing home=C:\jre
  // file=C:\jre\lib\security\java.policy", followed by the results.
  std::string brief = Text(version["view"]) + " " + Text(version["key"]) + " " +
                      Text(version["outcome"]) +
                      " home=" + Text(version["java_home"]) +
                      " file=" + Text(version["policy_file"]);
  // Each result adds one bracket. A result without a grant member, such as a removal, shows only
  // its outcome, and the error part appears only where an error object exists.
  for (const rapidjson::Value& result : version["results"].GetArray()) {
    brief += " [" + Text(result["outcome"]);
    if (result.HasMember("grant")) brief += " " + Text(result["grant"]);
    if (result.HasMember("error")) {
      brief += " " + std::to_string(result["error"]["code"].GetInt()) + " " +
               Text(result["error"]["text"]);
    }
    brief += "]";
  }
  return brief;
}

// The same machine is run twice, once plain and once with --json and --log. The JSON replaces the
// lines on standard output, and the log file gets exactly the lines the plain run printed.
TEST(RunReport, TakesThePlaceOfTheLinesInOneWriteAndTheLogKeepsThem) {
  Reported plain;
  plain.AddVersion("1.4", "C:\\jre");
  plain.AddRuntime("C:\\jre", kOld);
  plain.files.AddDirectory("C:\\logs");
  plain.console.attached = false;
  ASSERT_EQ(plain.RunProgram({"--ensure"}), 0);

  Reported m;
  m.AddVersion("1.4", "C:\\jre");
  m.AddRuntime("C:\\jre", kOld);
  m.files.AddDirectory("C:\\logs");
  int exit_code = -1;
  const rapidjson::Document report =
      m.Run({"--ensure", "--log", "C:\\logs\\run.log"}, &exit_code);
  EXPECT_EQ(exit_code, 0);
  // One write, and its only line end is its last two bytes, so the document is a single line.
  ASSERT_EQ(m.std_handles.output_writes.size(), 1u);
  EXPECT_EQ(m.std_handles.output.find("\r\n"), m.std_handles.output.size() - 2);
  EXPECT_EQ(m.Content("C:\\logs\\run.log"), plain.std_handles.output);
  EXPECT_EQ(report["format"].GetInt(), 1);
  EXPECT_EQ(Text(report["program"]["name"]), "clipgrant");
  // This follows the pointer size of the test build itself.
  EXPECT_EQ(report["program"]["bits"].GetInt(), int{sizeof(void*) * 8});
  EXPECT_EQ(Text(report["computer"]), "WS0042");
  EXPECT_EQ(Text(report["time"]), "2020-01-01T00:00:00+00:00");
  EXPECT_EQ(Text(report["action"]), "ensure");
  ASSERT_EQ(report["grants"].Size(), 1u);
  // With no --codebase, the single grant is the unrestricted one, given as null.
  EXPECT_TRUE(report["grants"][0].IsNull());
  // The plain run's last line, from its final "summary: " on. The document carries it without the
  // line end.
  const std::string plain_summary = plain.std_handles.output.substr(
      plain.std_handles.output.rfind("summary: "));
  EXPECT_EQ(Text(report["summary"]["line"]) + "\r\n", plain_summary);
  EXPECT_EQ(report["summary"]["added"].GetInt(), 1);
  EXPECT_EQ(report["exit_code"].GetInt(), 0);
  EXPECT_EQ(report["event"]["id"].GetInt(), 1001);
  EXPECT_EQ(Text(report["event"]["type"]), "information");
  // reported is true because the fake event log took the event.
  EXPECT_TRUE(report["event"]["reported"].GetBool());
}

TEST(RunReport, GivesEachOutcomeWithItsFacts) {
  struct Case {
    const char* name;
    std::function<void(Reported&)> arrange;
    std::vector<std::string> arguments;
    std::vector<std::string> versions;  // as Brief gives them
    int exit_code;
  };
  // The home and file facts that every case set up with one_jre shares.
  const std::string jre =
      "home=C:\\jre file=C:\\jre\\lib\\security\\java.policy";
  const auto one_jre = [](const std::string& policy) {
    return [policy](Reported& m) {
      m.AddVersion("1.4", "C:\\jre");
      m.AddRuntime("C:\\jre", policy);
    };
  };
  const Case cases[] = {
      {"present",
       one_jre(kOld + kBlock),
       {"--check"},
       {"64-bit 1.4 present " + jre + " [present null]"},
       0},
      {"missing",
       one_jre(kOld),
       {"--check"},
       {"64-bit 1.4 missing " + jre + " [missing null]"},
       3},
      {"one grant added beside one present",
       one_jre(kOld + kBlock),
       {"--ensure", "--unrestricted", "--codebase", kCodeBase},
       {"64-bit 1.4 mixed " + jre + " [present null] [added " + kCodeBase +
        "]"},
       0},
      {"every grant removed",
       one_jre(kOld + kBlock + kBlock),
       {"--remove"},
       {"64-bit 1.4 removed " + jre + " [removed]"},
       0},
      {"nothing to remove",
       one_jre(kOld),
       {"--remove", "--unrestricted"},
       {"64-bit 1.4 nothing_to_remove " + jre + " [nothing_to_remove null]"},
       0},
      {"the same file twice",
       [](Reported& m) {
         m.AddVersion("1.4", "C:\\jre");
         // A different case and a trailing backslash still lead to the same policy file, so 1.5 is
         // same_file with no result facts. Its home and file keep the text as registered.
         m.AddVersion("1.5", "C:\\JRE\\");
         m.AddRuntime("C:\\jre", kOld);
       },
       {"--check"},
       {"64-bit 1.4 missing " + jre + " [missing null]",
        "64-bit 1.5 same_file home=C:\\JRE\\ "
        "file=C:\\JRE\\lib\\security\\java.policy [same_file]"},
       3},
      {"leftovers",
       [](Reported& m) {
         // A version key with no JavaHome leaves both home and file null.
         m.registry.AddKey(kPluginKey + "\\1.3");
         // A JavaHome whose folder does not exist gives a home but no file. With only leftovers,
         // the exit code is 4.
         m.AddVersion("1.4", "C:\\gone");
       },
       {"--ensure"},
       {"64-bit 1.3 leftover home=null file=null [leftover]",
        "64-bit 1.4 leftover home=C:\\gone file=null [leftover]"},
       4},
      {"a file in use",
       [](Reported& m) {
         m.AddVersion("1.4", "C:\\jre");
         // The file is held by another program, so the result carries error 32 with its text.
         m.files.Find(m.AddRuntime("C:\\jre", kOld))->held_by_other_process =
             true;
       },
       {"--ensure"},
       {"64-bit 1.4 failed " + jre +
        " [failed null 32 in use by another program (Windows error 32)]"},
       3},
      {"a policy file not found, with no error code",
       [](Reported& m) {
         m.AddVersion("1.4", "C:\\jre");
         // The security folder exists without java.policy: the result failed, but it has no error
         // member.
         m.files.AddDirectory("C:\\jre\\lib\\security");
       },
       {"--check"},
       {"64-bit 1.4 failed " + jre + " [failed]"},
       3},
      {"a version key that cannot be read",
       [](Reported& m) {
         // Nothing can be read from the key, so home and file are null and the error is access
         // denied.
         m.registry.AddKey(kPluginKey + "\\1.4").refuses_reading = true;
       },
       {"--check"},
       {"64-bit 1.4 failed home=null file=null [failed 5 access denied "
        "(Windows error 5)]"},
       3},
  };
  for (const Case& c : cases) {
    Reported m;
    c.arrange(m);
    int exit_code = -1;
    const rapidjson::Document report = m.Run(c.arguments, &exit_code);
    EXPECT_EQ(exit_code, c.exit_code) << c.name;
    // The exit code appears both as the process's code and inside the document, and the two must
    // agree.
    EXPECT_EQ(report["exit_code"].GetInt(), c.exit_code) << c.name;
    std::vector<std::string> versions;
    for (const rapidjson::Value& version : report["versions"].GetArray()) {
      versions.push_back(Brief(version));
    }
    EXPECT_EQ(versions, c.versions) << c.name;
  }
}

// The 64-bit view cannot be opened, and the event report is refused too. The document shows both
// failures beside the counts instead of stopping.
TEST(RunReport, GivesEachViewAndWhatWentWrongBesideTheWork) {
  Reported m;
  m.registry.AddKey(kPluginKey).refuses_reading = true;
  m.faults.FailAlways(Call::kReportEvent, kErrorAccessDenied);
  int exit_code = -1;
  const rapidjson::Document report = m.Run({"--check"}, &exit_code);
  EXPECT_EQ(exit_code, 3);
  const rapidjson::Value& views = report["views"];
  ASSERT_EQ(views.Size(), 2u);
  EXPECT_EQ(Text(views[0]["view"]), "64-bit");
  EXPECT_EQ(Text(views[0]["state"]), "failed");
  EXPECT_EQ(views[0]["error"]["code"].GetInt(), 5);
  EXPECT_EQ(Text(views[1]["view"]), "32-bit");
  // No 32-bit plug-in key was set up, so that view's state is none rather than failed.
  EXPECT_EQ(Text(views[1]["state"]), "none");
  EXPECT_EQ(report["summary"]["failed"].GetInt(), 1);
  // The event could not be reported, so it carries the id it would have had and the error, and its
  // warning line goes into warnings.
  EXPECT_FALSE(report["event"]["reported"].GetBool());
  EXPECT_EQ(report["event"]["id"].GetInt(), 1003);
  EXPECT_EQ(report["event"]["error"]["code"].GetInt(), 5);
  ASSERT_EQ(report["warnings"].Size(), 1u);
  EXPECT_EQ(Text(report["warnings"][0]),
            "warning: cannot report to the event log: access denied (Windows "
            "error 5)");
}

// Registry texts are in the ANSI code page, here ISO 8859-1, and may hold
// any byte: the document is UTF-8 all the same, which the parse checks.
TEST(RunReport, IsUtf8WhateverBytesTheRegistryHolds) {
  Reported m;
  // Latin-1 bytes, two control bytes and 0xFF. The parse in Run would fail if any of them reached
  // the document unconverted.
  const std::string home = "C:\\J\xE4va\x01\x7F\xFF";
  m.AddVersion("1.4\n", home);
  m.AddRuntime(home, kOld);
  const rapidjson::Document report = m.Run({"--check"});
  const rapidjson::Value& version = report["versions"][0];
  // The value keeps the line break as it was read; only the JSON text escapes it.
  EXPECT_EQ(Text(version["key"]), "1.4\n");
  EXPECT_EQ(Text(version["java_home"]), "C:\\J\xC3\xA4va\x01\x7F\xC3\xBF");
  // The result's line is the log line, with its \x escapes, converted to UTF-8 like the rest.
  EXPECT_EQ(Text(version["results"][0]["line"]),
            "[64-bit] 1.4\\x0A: C:\\J\xC3\xA4va\\x01\\x7F\xC3\xBF\\lib\\"
            "security\\java.policy: grant missing");
  // Control characters are escaped, as JSON wants them.
  EXPECT_NE(m.std_handles.output.find("1.4\\n"), std::string::npos);
  EXPECT_NE(m.std_handles.output.find("va\\u0001"), std::string::npos);
}

}  // namespace
}  // namespace clipgrant
