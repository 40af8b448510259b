#include "patcher/failure_report.h"

#include <cstdio>
#include <new>

#include "patcher/failures.h"

namespace clipgrant {

namespace {

// The module is found from an address inside it (VirtualQuery gives the
// region's allocation base, the module's load address). A failure whose
// place is unknown (out of memory, an exception of the C++ library) has no
// such address, so this constant's, which lies in the program's own image,
// stands in for it: the report then still names this program. Its offset
// would say nothing about the failure, and the report gives 0 instead.
const char kAnchor = 0;

std::string FileNameOf(const std::string& path) {
  const size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

void WriteError(Run& run, const std::string& text) {
  uint32_t written = 0;
  run.std_handles.Write(StdStream::kError, text.data(),
                        static_cast<uint32_t>(text.size()), &written);
}

}  // namespace

FailureInfo DescribeCurrentException() {
  try {
    throw;
  } catch (const Failure& failure) {
    return {failure.kind(), failure.message(), failure.address()};
  } catch (const std::bad_alloc&) {
    return {"EOutOfMemory", "Out of memory", nullptr};
  } catch (const std::exception& exception) {
    return {"Exception", exception.what(), nullptr};
  } catch (...) {
    return {"Exception", "", nullptr};
  }
}

std::string FormatFailureReport(const std::string& kind,
                                const std::string& module_name, uint32_t offset,
                                const std::string& message) {
  char location[9];
  std::snprintf(location, sizeof location, "%08X",
                static_cast<unsigned>(offset));
  const bool add_period = !message.empty() && message.back() != '.';
  return "Exception " + kind + " in module " + module_name + " at " + location +
         ".\r\n" + message + (add_period ? "." : "") + "\r\n";
}

std::string WriteFailureReport(Run& run, const FailureInfo& failure) {
  const void* place = failure.address ? failure.address : &kAnchor;
  std::string module_path;
  uintptr_t base = 0;
  uint32_t offset = 0;
  if (run.modules.Find(place, &module_path, &base) && failure.address) {
    offset = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(place) - base);
  }
  const std::string report = FormatFailureReport(
      failure.kind, FileNameOf(module_path), offset, failure.message);
  WriteError(run, run.locale.ConvertToOem(report));
  WriteError(run, "\r\n");
  return report;
}

}  // namespace clipgrant
