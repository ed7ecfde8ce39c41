// A receiver's answer to a discovery probe, as one UDP datagram.
#include <cstddef>
#include <cstdint>

#include "casting/control/ctrl/probe_listener.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ovra::ProbeResponse response;
  response.decode(data, size);
  return 0;
}
