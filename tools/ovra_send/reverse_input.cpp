#include "tools/ovra_send/reverse_input.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "tools/ovra_send/event_log.h"

namespace ovra_send {
namespace {

// The receiver knows this desktop by it: stable for the machine, so a receiver can tell it from another.
std::string DeviceId() {
  char host[256] = {};
  gethostname(host, sizeof host - 1);
  return std::string("ovra-send-") + host;
}

}  // namespace

ReverseInput::ReverseInput(OvraHandle sender, const CastCommand& command) {
  if (!command.input) return;
  const std::string id = DeviceId();
  if (OvraInitReverse(sender, id.c_str(), command.name.c_str()) != 0 || OvraOpenReverse(sender) != 0) {
    std::fprintf(stderr, "ovra-send: the input channel cannot open (is UDP port 8192 taken?)\n");
    failed_ = true;
    OvraCloseReverse(sender);
    // The cast ends here: hang up, and give the hang-up a moment to leave before the process ends.
    OvraStopMirror(sender);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return;
  }
  sender_ = sender;
  OvraRegisterToReceiver(sender, command.ip.c_str());
  PrintEvent("input from the receiver on");
}

ReverseInput::~ReverseInput() {
  if (sender_ != nullptr) OvraCloseReverse(sender_);
}

}  // namespace ovra_send
