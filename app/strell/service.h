#pragma once
// The service wrapper: strell runs as a Windows service when the service manager started it and as a
// console program otherwise; "strell service install|remove|status" manage the service.
#include <iosfwd>
#include <optional>
#include <span>
#include <string>

#include "pkg/util/error.h"

namespace strell {

// What the wrapper drives.
class ServiceProgram {
 public:
  virtual ~ServiceProgram() = default;
  // Set-up before Start; an error ends the run.
  virtual util::Error Init() = 0;
  // Serves until the client ends; returns the error that ended it.
  virtual util::Error Start() = 0;
  virtual util::Error Stop() = 0;
};

// The service's name with the service manager.
inline constexpr const char* kServiceName = "strell";

// Runs `program` under the service manager when it started this process; otherwise interactively
// (RunInteractive). The error that ended the run.
util::Error RunService(ServiceProgram& program);

// Init, Start, then (should Start ever return without an error) wait for an interrupt or terminate
// request and Stop. Requests are held only after Start, so until then an interrupt ends the process
// by the default handling.
util::Error RunInteractive(ServiceProgram& program);

// When the first argument is "service", runs that command and gives its exit status; nullopt otherwise.
std::optional<int> RunServiceCommand(std::span<const std::string> args, std::ostream& out, std::ostream& err);

}  // namespace strell
