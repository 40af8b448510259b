#pragma once

// GoogleTest's own Notification is made of std::mutex and
// std::condition_variable, which the toolchain's win32 thread model lacks;
// GoogleTest takes one it is given instead (GTEST_HAS_NOTIFICATION_). This
// one is a Windows event. Every GoogleTest and test source includes it first
// (see CMakeLists.txt).

#include <windows.h>

namespace testing {
namespace internal {

// Lets threads wait until another one says they may go on.
class Notification {
 public:
  Notification() : event_(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}
  ~Notification() { CloseHandle(event_); }
  Notification(const Notification&) = delete;
  Notification& operator=(const Notification&) = delete;

  void Notify() { SetEvent(event_); }
  void WaitForNotification() { WaitForSingleObject(event_, INFINITE); }

 private:
  HANDLE event_;
};

}  // namespace internal
}  // namespace testing

#define GTEST_HAS_NOTIFICATION_ 1
