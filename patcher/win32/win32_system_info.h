/*
 * Declares the Windows source of system facts: the computer name, the time now and its local form,
 * the DOS date check, environment expansion, and whether there are two registry views.
 */
#pragma once

#include "patcher/platform/system_info.h"

namespace clipgrant {

class Win32SystemInfo : public SystemInfo {
 public:
  std::string ComputerName() override;
  uint64_t Now() override;
  bool ToLocalFileTime(uint64_t utc, uint64_t* local) override;
  bool FitsDosDateTime(uint64_t local) override;
  uint32_t ExpandVariables(const std::string& text,
                           std::string* expanded) override;
  bool HasTwoRegistryViews() override;
};

}  // namespace clipgrant
