#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <utility>

namespace clipgrant {

// A failure the program raises: its kind name and message go into the
// failure report, with the code address it was raised from.
class Failure : public std::exception {
 public:
  const char* what() const noexcept override { return message_.c_str(); }
  virtual const char* kind() const = 0;
  const std::string& message() const { return message_; }
  const void* address() const { return address_; }

 protected:
  Failure(std::string message, const void* address)
      : message_(std::move(message)), address_(address) {}

 private:
  std::string message_;
  const void* address_;
};

// The run-time's own I/O error for a write that did not take all its bytes.
constexpr uint32_t kInOutDiskFull = 101;

// A text step on a file or a standard stream failed; `code` is the Windows
// error code of the failing call, or kInOutDiskFull for a write that fell
// short.
class EInOutError : public Failure {
 public:
  EInOutError(uint32_t code, const void* address);
  const char* kind() const override { return "EInOutError"; }
  uint32_t code() const { return code_; }

 private:
  uint32_t code_;
};

// A line of the unattended log that could not be written. To the failure
// report it is the I/O error it is; its own type tells it from a failure
// of the file the line is about.
class ELogLineError : public EInOutError {
 public:
  using EInOutError::EInOutError;
};

class ERegistryException : public Failure {
 public:
  ERegistryException(std::string message, const void* address)
      : Failure(std::move(message), address) {}
  const char* kind() const override { return "ERegistryException"; }
};

// Both record their caller as the place of the failure.
[[noreturn]] void RaiseInOutError(uint32_t code);
[[noreturn]] void RaiseRegistryError(const std::string& message);

}  // namespace clipgrant
