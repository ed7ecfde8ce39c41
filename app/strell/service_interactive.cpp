#include "app/strell/service.h"
#include "pkg/util/stop_request.h"

namespace strell {

util::Error RunInteractive(ServiceProgram& program) {
  if (util::Error err = program.Init()) return err;
  if (util::Error err = program.Start()) return err;
  util::HoldStopRequests(util::kInterrupt | util::kTerminate);
  util::WaitForStopRequest(util::kInterrupt | util::kTerminate);
  return program.Stop();
}

}  // namespace strell
