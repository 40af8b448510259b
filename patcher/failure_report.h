#pragma once

#include <cstdint>
#include <string>

#include "patcher/run.h"

namespace clipgrant {

struct FailureInfo {
  std::string kind;
  std::string message;
  const void* address = nullptr;  // null where the place is unknown
};

// The exception now being handled; call it only inside a catch block.
FailureInfo DescribeCurrentException();

// "Exception <kind> in module <module> at <offset>." and the message on a
// second line, with a period added unless it is empty or has one.
std::string FormatFailureReport(const std::string& kind,
                                const std::string& module_name, uint32_t offset,
                                const std::string& message);

// Writes the report straight to standard error in the OEM code page,
// followed by an empty line, and returns it as it was made, in the ANSI code
// page. Failures to write are ignored: there is no one left to tell.
std::string WriteFailureReport(Run& run, const FailureInfo& failure);

}  // namespace clipgrant
