#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "patcher/platform/event_log.h"
#include "tests/doubles/fault_plan.h"

namespace clipgrant {

struct Event {
  EventType type;
  uint32_t id;
  std::string text;
};

// The Application log: keeps every event reported, unless the fault plan
// fails the report.
class FakeEventLog : public EventLog {
 public:
  explicit FakeEventLog(FaultPlan& faults) : faults_(faults) {}

  uint32_t Report(EventType type, uint32_t id,
                  const std::string& text) override {
    const uint32_t error = faults_.Next(Call::kReportEvent).error;
    if (error == 0) events.push_back({type, id, text});
    return error;
  }

  std::vector<Event> events;

 private:
  FaultPlan& faults_;
};

}  // namespace clipgrant
