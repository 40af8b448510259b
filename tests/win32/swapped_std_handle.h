#pragma once

#include <windows.h>

namespace clipgrant {

// Puts `handle` behind one of the process's standard handles (STD_*_HANDLE)
// until the object goes. The C run-time keeps its own copies, so the test
// framework's output is not redirected with it.
class SwappedStdHandle {
 public:
  SwappedStdHandle(DWORD which, HANDLE handle)
      : which_(which), saved_(GetStdHandle(which)) {
    SetStdHandle(which, handle);
  }
  ~SwappedStdHandle() { SetStdHandle(which_, saved_); }
  SwappedStdHandle(const SwappedStdHandle&) = delete;
  SwappedStdHandle& operator=(const SwappedStdHandle&) = delete;

 private:
  DWORD which_;
  HANDLE saved_;
};

}  // namespace clipgrant
