// Here the service manager is systemd, which runs strell as a console program (packaging/systemd).
#include <ostream>

#include "app/strell/service.h"
#include "pkg/util/logger.h"

namespace strell {

util::Error RunService(ServiceProgram& program) { return RunInteractive(program); }

std::optional<int> RunServiceCommand(std::span<const std::string> args, std::ostream&, std::ostream& err) {
  if (args.empty() || args[0] != "service") return std::nullopt;
  err << util::LogLine(util::Level::Error, "",
                       "service commands manage a Windows service; on this system install strell.service for systemd")
      << std::flush;
  return 1;
}

}  // namespace strell
