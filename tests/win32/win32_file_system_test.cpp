/*
 * Tests Win32FileSystem and its File objects against real files in a TempFolder made for each
 * test. Results are checked against direct Windows calls and ReadTextFile. FileIdentity is given
 * equality and PrintTo so gtest can compare and print identities. Where Wine and Windows differ,
 * UnderWine picks the expected value. Win32SystemInfo's DOS date range is tested here as well.
 */
#include "patcher/win32/win32_file_system.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "patcher/platform/windows_numbers.h"
#include "patcher/win32/unique_handle.h"
#include "patcher/win32/win32_system_info.h"
#include "tests/win32/temp_folder.h"

namespace clipgrant {

// Both fields are compared, because a file index is unique only within its volume.
bool operator==(const FileIdentity& a, const FileIdentity& b) {
  return a.volume == b.volume && a.index == b.index;
}

bool operator!=(const FileIdentity& a, const FileIdentity& b) {
  return !(a == b);
}

// gtest calls PrintTo to show a FileIdentity in a failure message instead of its raw bytes.
void PrintTo(const FileIdentity& identity, std::ostream* out) {
  *out << "volume " << identity.volume << " index " << identity.index;
}

namespace {

constexpr uint32_t kHiddenSystem = kFileAttributeHidden | kFileAttributeSystem;

// Wine's ntdll exports wine_get_version and Windows' does not, so finding it tells the two apart.
bool UnderWine() {
  return GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") !=
         nullptr;
}

// Turns a calendar time, taken as UTC, into FILETIME ticks of 100 nanoseconds since 1601, joined
// into one 64-bit number with the high half on top.
uint64_t TicksOf(WORD year, WORD month, WORD day, WORD hour, WORD minute,
                 WORD second) {
  SYSTEMTIME time = {};
  time.wYear = year;
  time.wMonth = month;
  time.wDay = day;
  time.wHour = hour;
  time.wMinute = minute;
  time.wSecond = second;
  FILETIME ticks;
  EXPECT_TRUE(SystemTimeToFileTime(&time, &ticks));
  return (uint64_t{ticks.dwHighDateTime} << 32) | ticks.dwLowDateTime;
}

class Win32FileSystemTest : public testing::Test {
 protected:
  std::string At(const std::string& name) const { return folder_.At(name); }

  // Any error code counts as a test failure, but the file, null or not, is still returned for the
  // caller to check.
  std::unique_ptr<File> Open(const std::string& path, FileAccess access) {
    uint32_t error = 0;
    std::unique_ptr<File> file = files_.Open(path, access, &error);
    EXPECT_EQ(error, 0u) << path;
    return file;
  }

  // If the file cannot be opened, the failure is recorded and an all-zero identity comes back.
  FileIdentity IdentityOf(const std::string& path) {
    FileIdentity identity{};
    const std::unique_ptr<File> file = Open(path, FileAccess::kRead);
    if (file) {
      EXPECT_EQ(file->GetIdentity(&identity), 0u) << path;
    }
    return identity;
  }

  uint32_t AttributesOf(const std::string& path) {
    uint32_t attributes = 0;
    EXPECT_EQ(files_.GetAttributes(path, &attributes), 0u) << path;
    return attributes;
  }

  TempFolder folder_;
  Win32FileSystem files_;
};

// Upper case, forward slashes, a step through a folder and back with "..", and a hard link all
// name one file, so each must give its identity. Another file with the same contents must not.
TEST_F(Win32FileSystemTest, EverySpellingOfAPathGivesTheSameIdentity) {
  const std::string path = At("Java.Policy");
  WriteTextFile(path, "text");
  ASSERT_TRUE(CreateDirectoryA(At("lib").c_str(), nullptr));
  ASSERT_TRUE(CreateHardLinkA(At("link").c_str(), path.c_str(), nullptr));
  std::string upper = path;
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](unsigned char c) { return std::toupper(c); });
  std::string slashes = path;
  std::replace(slashes.begin(), slashes.end(), '\\', '/');

  const FileIdentity identity = IdentityOf(path);
  for (const std::string& spelling :
       {upper, slashes, At("lib\\..\\Java.Policy"), At("link")}) {
    EXPECT_EQ(IdentityOf(spelling), identity) << spelling;
  }
  WriteTextFile(At("other"), "text");
  EXPECT_NE(IdentityOf(At("other")), identity);
}

TEST_F(Win32FileSystemTest, ReplaceSwapsTheNewFileInAndKeepsTheOldAsBackup) {
  const std::string path = At("java.policy");
  const std::string replacement = At("jpolicy.new");
  const std::string backup = At("jpolicy.old");
  WriteTextFile(path, "old text");
  ASSERT_EQ(files_.SetAttributes(path, kHiddenSystem), 0u);
  WriteTextFile(replacement, "new text");
  const FileIdentity old_identity = IdentityOf(path);
  const FileIdentity new_identity = IdentityOf(replacement);

  // After the swap, each identity must travel with its contents: the new file's to path, the old
  // file's to backup.
  ASSERT_EQ(files_.Replace(path, replacement, backup), 0u);
  // The program records the new file's identity before the swap.
  EXPECT_EQ(IdentityOf(path), new_identity);
  EXPECT_EQ(ReadTextFile(path), "new text");
  EXPECT_EQ(IdentityOf(backup), old_identity);
  EXPECT_EQ(ReadTextFile(backup), "old text");
  // The backup keeps the hidden and system bits that were set on the old file.
  EXPECT_EQ(AttributesOf(backup) & kHiddenSystem, kHiddenSystem);
  uint32_t ignored = 0;
  // The replacement's name no longer exists after the swap.
  EXPECT_EQ(files_.GetAttributes(replacement, &ignored), kErrorFileNotFound);
  // Windows carries the attributes over to the new file; Wine's ReplaceFile
  // does not, which is why the program sets them again after the swap.
  EXPECT_EQ(AttributesOf(path) & kHiddenSystem,
            UnderWine() ? 0 : kHiddenSystem);
}

// One row: the access we open with, the rights of a second open, and the error that second open
// should get, zero meaning it succeeds.
struct SharingCase {
  const char* name;
  FileAccess access;
  DWORD others_rights;  // of a second open while ours is held
  uint32_t expected;
};

TEST_F(Win32FileSystemTest, EachAccessSharesTheFileAsDocumented) {
  const SharingCase cases[] = {
      {"read lets others read", FileAccess::kRead, GENERIC_READ, 0},
      {"read lets others write", FileAccess::kRead, GENERIC_WRITE, 0},
      {"append lets others read", FileAccess::kAppend, GENERIC_READ, 0},
      {"append keeps writers out", FileAccess::kAppend, GENERIC_WRITE,
       kErrorSharingViolation},
      {"create keeps readers out", FileAccess::kCreate, GENERIC_READ,
       kErrorSharingViolation},
      {"log lets others read", FileAccess::kLog, GENERIC_READ, 0},
      {"log lets other runs write", FileAccess::kLog, GENERIC_WRITE, 0},
  };
  const std::string path = At("java.policy");
  for (const SharingCase& c : cases) {
    // Both handles of the previous case go out of scope at the end of each iteration, so this
    // unshared rewrite can open the file.
    WriteTextFile(path, "text");
    const std::unique_ptr<File> ours = Open(path, c.access);
    ASSERT_TRUE(ours) << c.name;
    // The second open shares everything, so only our sharing can stop it.
    const UniqueHandle others(CreateFileA(
        path.c_str(), c.others_rights, FILE_SHARE_READ | FILE_SHARE_WRITE,
        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    // GetLastError is read only when the second open failed, right after it; for example, an
    // append handle refuses a second writer with a sharing violation.
    EXPECT_EQ(others.valid() ? 0 : GetLastError(), c.expected) << c.name;
  }
}

TEST_F(Win32FileSystemTest, AttributesReadBackAsSet) {
  // Wine shows the archive bit whatever was set.
  const uint32_t shown =
      kFileAttributeReadOnly | kHiddenSystem | kFileAttributeDirectory;
  const std::string path = At("java.policy");
  WriteTextFile(path, "text");
  for (const uint32_t attributes : {kFileAttributeHidden, kFileAttributeSystem,
                                    kFileAttributeReadOnly, kHiddenSystem}) {
    ASSERT_EQ(files_.SetAttributes(path, attributes), 0u);
    // Masking drops the archive bit and any others outside shown; the directory bit stays in, so a
    // file reported as a folder fails too.
    EXPECT_EQ(AttributesOf(path) & shown, attributes);
    FoundFile found{};
    // FindFirst must report the same attributes that GetAttributes does for the same file.
    ASSERT_TRUE(files_.FindFirst(path, &found));
    EXPECT_EQ(found.attributes & shown, attributes);
  }
}

TEST_F(Win32FileSystemTest, FindFirstGivesTheLastWriteTimeAndTheKind) {
  const std::string path = At("java.policy");
  WriteTextFile(path, "text");
  // A fixed past time, so the check cannot pass on the time the write itself left.
  const uint64_t written = TicksOf(2001, 2, 3, 4, 5, 6);
  {
    // FILE_WRITE_ATTRIBUTES is enough to set times; the braces close the handle before FindFirst
    // looks.
    const UniqueHandle file(CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, 0,
                                        nullptr, OPEN_EXISTING, 0, nullptr));
    FILETIME time;
    time.dwLowDateTime = static_cast<DWORD>(written);
    time.dwHighDateTime = static_cast<DWORD>(written >> 32);
    // Null creation and access times leave those unchanged, so only the last write time is set.
    ASSERT_TRUE(SetFileTime(file.get(), nullptr, nullptr, &time));
  }
  FoundFile found{};
  ASSERT_TRUE(files_.FindFirst(path, &found));
  EXPECT_EQ(found.last_write_time, written);
  EXPECT_EQ(found.attributes & kFileAttributeDirectory, 0u);

  ASSERT_TRUE(CreateDirectoryA(At("lib").c_str(), nullptr));
  ASSERT_TRUE(files_.FindFirst(At("lib"), &found));
  EXPECT_NE(found.attributes & kFileAttributeDirectory, 0u);
  // A missing name gives false rather than an error code.
  EXPECT_FALSE(files_.FindFirst(At("missing"), &found));
}

// The system info's, tested here beside the file times it judges.
TEST(Win32SystemInfoTest, DosDateTimeSpansTheYears1980To2107) {
  // DOS dates hold the years 1980 to 2107 in two-second steps, so 23:59:58 is the last time at
  // each end.
  Win32SystemInfo system;
  const struct {
    uint64_t time;
    bool fits;
  } cases[] = {
      {TicksOf(1979, 12, 31, 23, 59, 58), false},
      {TicksOf(1980, 1, 1, 0, 0, 0), true},
      {TicksOf(2107, 12, 31, 23, 59, 58), true},
      // Wine's FileTimeToDosDateTime wraps later years around.
      {TicksOf(2108, 1, 1, 0, 0, 0), UnderWine()},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(system.FitsDosDateTime(c.time), c.fits) << c.time;
  }
}

TEST_F(Win32FileSystemTest, ReadsToTheEndAndAppendsWhereItIsTold) {
  // Larger than one read, and not a multiple of it.
  std::string text;
  for (int line = 0; text.size() < 300; ++line) {
    text += "line " + std::to_string(line) + "\r\n";
  }
  const std::string path = At("java.policy");
  WriteTextFile(path, text);

  const std::unique_ptr<File> reader = Open(path, FileAccess::kRead);
  ASSERT_TRUE(reader);
  std::string read_back;
  char piece[64];
  uint32_t read = 0;
  do {
    // The last read's zero count ends the loop; appending it adds nothing.
    ASSERT_EQ(reader->Read(piece, sizeof piece, &read), 0u);
    read_back.append(piece, read);
  } while (read != 0);
  EXPECT_EQ(read_back, text);
  ASSERT_EQ(reader->Close(), 0u);

  const std::unique_ptr<File> appender = Open(path, FileAccess::kAppend);
  ASSERT_TRUE(appender);
  uint64_t size = 0;
  ASSERT_EQ(appender->GetSize(&size), 0u);
  EXPECT_EQ(size, text.size());
  // The write goes where the position is set, here the end, 305 bytes in.
  ASSERT_EQ(appender->SetPosition(size), 0u);
  uint32_t written = 0;
  ASSERT_EQ(appender->Write("tail", 4, &written), 0u);
  EXPECT_EQ(written, 4u);
  EXPECT_EQ(ReadTextFile(path), text + "tail");
  // size - 2 cuts inside the original text, dropping its last CRLF as well as the tail.
  ASSERT_EQ(appender->Truncate(size - 2), 0u);
  ASSERT_EQ(appender->Close(), 0u);
  EXPECT_EQ(ReadTextFile(path), text.substr(0, text.size() - 2));

  // Made anew: what was there is gone.
  const std::unique_ptr<File> creator = Open(path, FileAccess::kCreate);
  // Opening with kCreate must empty the existing file.
  ASSERT_TRUE(creator);
  ASSERT_EQ(creator->Close(), 0u);
  EXPECT_EQ(ReadTextFile(path), "");
}

// A log is made where missing, and each write lands at its end, wherever
// the handle stood and whatever another writer added meanwhile.
TEST_F(Win32FileSystemTest, ALogIsMadeAndEachWriteGoesToItsEnd) {
  const std::string path = At("run.log");
  const std::unique_ptr<File> log = Open(path, FileAccess::kLog);
  ASSERT_TRUE(log);
  uint32_t written = 0;
  ASSERT_EQ(log->Write("one\r\n", 5, &written), 0u);
  {
    // A second appending handle, as another run would open, while the log is held; the log's
    // sharing must let it in.
    const UniqueHandle other(CreateFileA(
        path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(other.valid());
    DWORD count = 0;
    ASSERT_TRUE(WriteFile(other.get(), "other\r\n", 7, &count, nullptr));
  }
  // Moving back to 0 must not matter, because a log write lands at the end.
  ASSERT_EQ(log->SetPosition(0), 0u);
  ASSERT_EQ(log->Write("two\r\n", 5, &written), 0u);
  uint64_t size = 0;
  ASSERT_EQ(log->GetSize(&size), 0u);
  // 5 + 7 + 5 bytes: "one", "other" and "two", each with its CRLF.
  EXPECT_EQ(size, 17u);
  ASSERT_EQ(log->Close(), 0u);
  EXPECT_EQ(ReadTextFile(path), "one\r\nother\r\ntwo\r\n");

  // Opened again, it keeps what it holds.
  const std::unique_ptr<File> again = Open(path, FileAccess::kLog);
  ASSERT_TRUE(again);
  // The earlier content survives, and the new line goes after it.
  ASSERT_EQ(again->Write("three\r\n", 7, &written), 0u);
  ASSERT_EQ(again->Close(), 0u);
  EXPECT_EQ(ReadTextFile(path), "one\r\nother\r\ntwo\r\nthree\r\n");
}

// Each failing call must return the Windows error code, so a missing file can be told from a
// missing folder.
TEST_F(Win32FileSystemTest, FailuresGiveTheWindowsErrorCode) {
  WriteTextFile(At("taken"), "text");
  WriteTextFile(At("free"), "text");
  // Opening must also give no File when it fails.
  const auto open = [this](const std::string& name, FileAccess access) {
    uint32_t error = 0;
    EXPECT_EQ(files_.Open(At(name), access, &error), nullptr) << name;
    return error;
  };
  const struct {
    const char* name;
    std::function<uint32_t()> call;
    uint32_t expected;
  } cases[] = {
      {"read a missing file",
       [&] { return open("missing", FileAccess::kRead); }, kErrorFileNotFound},
      {"append to a missing file",
       [&] { return open("missing", FileAccess::kAppend); },
       kErrorFileNotFound},
      {"create in a missing folder",
       [&] { return open("missing\\file", FileAccess::kCreate); },
       kErrorPathNotFound},
      {"a log in a missing folder",
       [&] { return open("missing\\file", FileAccess::kLog); },
       kErrorPathNotFound},
      // What tells a Java folder that is gone from one that cannot be
      // looked at.
      {"attributes of a missing file",
       [&] {
         uint32_t attributes = 0;
         return files_.GetAttributes(At("missing"), &attributes);
       },
       kErrorFileNotFound},
      {"attributes in a missing folder",
       [&] {
         uint32_t attributes = 0;
         // A missing folder in the path gives path not found, whereas a missing last name gives
         // file not found.
         return files_.GetAttributes(At("missing\\file"), &attributes);
       },
       kErrorPathNotFound},
      {"set a missing file's attributes",
       [&] { return files_.SetAttributes(At("missing"), kHiddenSystem); },
       kErrorFileNotFound},
      {"rename onto a taken name",
       [&] { return files_.RenameFile(At("free"), At("taken")); },
       ERROR_ALREADY_EXISTS},
      {"delete a missing file",
       [&] { return files_.DeleteFileAt(At("missing")); }, kErrorFileNotFound},
  };
  // The cases run in order, so the check below sees what the failed append to "missing" left.
  for (const auto& c : cases) EXPECT_EQ(c.call(), c.expected) << c.name;
  // An append never makes the file it did not find.
  uint32_t attributes = 0;
  EXPECT_EQ(files_.GetAttributes(At("missing"), &attributes),
            kErrorFileNotFound);
}

}  // namespace
}  // namespace clipgrant
