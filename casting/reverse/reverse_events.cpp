/*
 * Each run() passes its stored values on only if the channel captured at construction is still
 * open; otherwise the event ends without effect.
 */
#include "casting/reverse/reverse_events.h"

#include "casting/reverse/ovra_reverse_channel.h"

void ReverseRegEvent::run() {
  if (OvraReverseChannel* target = channel()) target->registerToReceiver(ip_, port_);
}

void ReverseResetDeviceNameEvent::run() {
  if (OvraReverseChannel* target = channel()) target->ResetDeviceName(name_);
}

void ReverseResetScreenParamEvent::run() {
  if (OvraReverseChannel* target = channel()) target->setScreenParam(width_, height_, screen_);
}
