#pragma once

#include <windows.h>

namespace clipgrant {

// Owns a handle and closes it once, with the call that fits its kind.
template <typename Closer>
class BasicUniqueHandle {
 public:
  explicit BasicUniqueHandle(HANDLE handle) : handle_(handle) {}
  ~BasicUniqueHandle() { Close(); }
  BasicUniqueHandle(const BasicUniqueHandle&) = delete;
  BasicUniqueHandle& operator=(const BasicUniqueHandle&) = delete;

  HANDLE get() const { return handle_; }
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }

  // The result of the close; the handle is gone either way.
  BOOL Close() {
    if (!valid()) return TRUE;
    const BOOL closed = Closer{}(handle_);
    handle_ = INVALID_HANDLE_VALUE;
    return closed;
  }

 private:
  HANDLE handle_;
};

struct CloseKernelHandle {
  BOOL operator()(HANDLE handle) const { return CloseHandle(handle); }
};

struct CloseSearchHandle {
  BOOL operator()(HANDLE handle) const { return FindClose(handle); }
};

using UniqueHandle = BasicUniqueHandle<CloseKernelHandle>;
using UniqueSearchHandle = BasicUniqueHandle<CloseSearchHandle>;

}  // namespace clipgrant
