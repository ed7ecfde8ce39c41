// Windows has no systemd: a console run tells no one. A service's status goes to the service
// manager from the service's own code.
#include "pkg/notify/notify.h"

namespace notify {

void Ready() {}

void Stopping() {}

// Console control events keep their default action (ending the process) unless a part holds them.
void StoppingOnSignals() {}

}  // namespace notify
