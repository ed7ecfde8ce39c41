/*
 * Turns the host's calls into work on one channel. The order is init(), open(), close(); close()
 * drops the channel, so open() fails until init() has made another. These three act on the calling
 * thread, while the reset and register calls are posted to the loop thread and do nothing unless
 * the channel was open when they were made and still is when they run.
 */
#include "casting/reverse/ovra_reverse_imp.h"

#include "casting/reverse/ovra_reverse_ctx.h"
#include "casting/reverse/reverse_events.h"
#include "casting/reverse/reverse_trace.h"

namespace {
// A std::string must not be built from a null pointer, so a null text counts as empty.
std::string TextOrEmpty(const char* text) { return text == nullptr ? std::string() : std::string(text); }
}  // namespace

OvraReverseImp::~OvraReverseImp() {
  // Freeing an open channel would pull its read event from under the running loop: it is left to
  // the context, which still reaches it.
  if (channel_ && OvraReverseCtx::instance().isOpenChannel(channel_.get(), channel_->serial()))
    (void)channel_.release();
}

bool OvraReverseImp::init(const char* deviceId, const char* deviceName, int width, int height, int screen,
                          OvraReverseCallback* callback) {
  OvraReverseCtx& context = OvraReverseCtx::instance();
  if (!context.startLoop()) return false;
  context.setDeviceId(TextOrEmpty(deviceId));
  context.setCallback(callback);
  // A repeated init() keeps the existing channel and its desktop and does not call openDesktop_
  // again.
  if (!channel_) channel_ = std::make_unique<OvraReverseChannel>(context.loop(), openDesktop_());
  channel_->setScreenParam(width, height, screen);
  channel_->setDeviceName(TextOrEmpty(deviceName));
  return true;
}

bool OvraReverseImp::open() {
  if (!channel_ || !channel_->open()) return false;
  OvraReverseCtx::instance().setChannel(channel_.get(), channel_->serial());
  return true;
}

void OvraReverseImp::close() {
  if (!channel_) {
    REVERSE_TRACE(kTraceInfo, "channel do not exist");
    return;
  }
  REVERSE_TRACE(kTraceInfo, "channel exist");
  channel_->close();
  // The context lets go of the pointer before the channel is freed, so it is not left with a
  // dangling one.
  OvraReverseCtx::instance().setChannel(nullptr, 0);
  channel_.reset();
}

void OvraReverseImp::resetDeviceName(const char* name) {
  OvraReverseCtx::instance().post(new ReverseResetDeviceNameEvent(TextOrEmpty(name)));
}

void OvraReverseImp::resetScreenParam(int width, int height, int screen) {
  OvraReverseCtx::instance().post(new ReverseResetScreenParamEvent(width, height, screen));
}

void OvraReverseImp::registerToReceiver(const std::string& ip, unsigned short port) {
  OvraReverseCtx::instance().post(new ReverseRegEvent(ip, port));
}
