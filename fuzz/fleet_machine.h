// A machine for the unattended modes, decoded from the fuzzer's input: both
// registry views, version keys whose JavaHome reaches one folder by several
// spellings, through environment variables or holds control characters,
// leftover keys of a Java uninstalled, runtimes of every layout, one whose
// policy file's path is as long as Windows takes, policy files that hold
// this program's blocks, blocks cut short and near misses, failures
// injected into any call, the command lines of a few runs in a row, each
// naming one grant, several or none, and the size of the pieces the runs
// read the policy files in.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <string>
#include <vector>

#include "patcher/command_line.h"
#include "tests/doubles/fake_machine.h"

namespace clipgrant {

struct Command {
  std::vector<std::string> arguments;
  bool usage_error = false;  // the line makes no sense; nothing else counts
  Action action = Action::kCheck;
  std::string option;  // the action as the first line names it: "--check"
  // The grants named, in the order given: a code base, or an empty one for
  // --unrestricted.
  std::vector<std::string> codebases;
  int spelling = 0;  // how the options are written (see fleet_machine.cpp)

  // The grants the run is about: those named, or, when none is, the
  // unrestricted one for --check and --ensure and none for --remove,
  // which then takes out every block.
  std::vector<std::string> Grants() const {
    if (!codebases.empty() || action == Action::kRemove) return codebases;
    return {""};
  }
};

// A registry view as the modes walk it.
struct View {
  std::string label;       // "[64-bit]"
  std::string plugin_key;  // where the fake registry keeps its plug-in key
};

struct Fleet {
  FakeMachine machine;
  std::vector<View> views;  // in the order the modes walk them
  // Every policy file on the drive, by the path it was made with.
  std::vector<std::string> policies;
  // The first line's date and time, as the chosen time zone gives it.
  std::string local_time;
  std::vector<Command> commands;
  // Small, so that blocks fall across pieces in files of a few hundred
  // bytes, as in a file of megabytes they fall across the program's own.
  uint32_t read_piece = 0;
};

// The whole fleet machine, its draws in a fixed order: new ones go at the
// end, so that the seeds keep building the machines they did.
void DecodeFleet(FuzzedDataProvider& in, Fleet& fleet);

// The first line's date and time when the time zone cannot be had.
extern const char kUtcTime[];

}  // namespace clipgrant
