#pragma once

// The reverse adapter behind the exported interface: one channel, created by init.

#include <functional>
#include <memory>

#include "casting/reverse/ovra_reverse_channel.h"
#include "casting/reverse/ovra_reverse_itf.h"

class OvraReverseImp : public OvraReverseIntf {
 public:
  using DesktopOpener = std::function<std::unique_ptr<platform::DesktopInput>()>;
  // openDesktop gives each new channel its desktop; the X11 desktop of $DISPLAY by default.
  explicit OvraReverseImp(DesktopOpener openDesktop = [] { return platform::OpenDesktopInput(); })
      : openDesktop_(std::move(openDesktop)) {}
  // Releases the object only: an open channel stays with the running loop (the host closes first).
  ~OvraReverseImp() override;
  bool init(const char* deviceId, const char* deviceName, int width, int height, int screen,
            OvraReverseCallback* callback) override;
  bool open() override;
  void close() override;
  void resetDeviceName(const char* name) override;
  void resetScreenParam(int width, int height, int screen) override;
  void registerToReceiver(const std::string& ip, unsigned short port) override;

 private:
  DesktopOpener openDesktop_;
  std::unique_ptr<OvraReverseChannel> channel_;
};
