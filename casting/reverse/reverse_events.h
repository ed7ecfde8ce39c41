/*
 * The events own copies of their arguments, because the host's call may return, and its strings
 * vanish, before the loop thread gets to run(). The channel is captured by the base constructor,
 * so an event must be made while the channel it is meant for is open.
 */
#pragma once

// The host's calls that the loop thread carries out: registration, device name and screen changes.

#include <cstdint>
#include <string>

#include "casting/reverse/ovra_reverse_ctx.h"

class ReverseRegEvent : public ReverseAsyncEvent {
 public:
  ReverseRegEvent(std::string ip, uint16_t port) : ip_(std::move(ip)), port_(port) {}
  void run() override;

 private:
  std::string ip_;
  uint16_t port_;
};

class ReverseResetDeviceNameEvent : public ReverseAsyncEvent {
 public:
  explicit ReverseResetDeviceNameEvent(std::string name) : name_(std::move(name)) {}
  void run() override;

 private:
  std::string name_;
};

class ReverseResetScreenParamEvent : public ReverseAsyncEvent {
 public:
  ReverseResetScreenParamEvent(int width, int height, int screen) : width_(width), height_(height), screen_(screen) {}
  void run() override;

 private:
  int width_, height_, screen_;
};
