// --input: the reverse-input channel, over which the receiver's mouse moves this desktop while it shows the cast.
#pragma once

#include "ovra_sender.h"
#include "tools/ovra_send/command_line.h"

namespace ovra_send {

class ReverseInput {
 public:
  // With command.input, on a logged-in sender: opens the channel (UDP port 8192) and registers this desktop with
  // the receiver. When that fails the reason goes to standard error, the cast is hung up and failed() is true.
  ReverseInput(OvraHandle sender, const CastCommand& command);
  ~ReverseInput();  // closes the channel
  ReverseInput(const ReverseInput&) = delete;
  ReverseInput& operator=(const ReverseInput&) = delete;

  bool failed() const { return failed_; }

 private:
  OvraHandle sender_ = nullptr;  // set while the channel is open
  bool failed_ = false;
};

}  // namespace ovra_send
