#pragma once

// The reverse-input library's exported interface: the host registers the PC with a receiver, which
// then sends mouse input and casting requests back over UDP.

#include <string>

// The host's callback, raised on the library's loop thread; the texts live only during the call.
// The host must not call close() from inside it.
class OvraReverseCallback {
 public:
  virtual void onReverseEvent(const char* receiverIp, const char* receiverIp2, const char* receiverName,
                              const char* receiverPinCode) = 0;

 protected:
  ~OvraReverseCallback() = default;
};

// Virtual slots in declaration order: other libraries call them by slot.
class OvraReverseIntf {
 public:
  virtual ~OvraReverseIntf() = default;
  virtual bool init(const char* deviceId, const char* deviceName, int width, int height, int screen,
                    OvraReverseCallback* callback) = 0;
  virtual bool open() = 0;
  virtual void close() = 0;
  virtual void resetDeviceName(const char* name) = 0;
  virtual void resetScreenParam(int width, int height, int screen) = 0;
  virtual void registerToReceiver(const std::string& ip, unsigned short port) = 0;
};

// A new adapter without a channel, or null when memory runs out.
extern "C" __attribute__((visibility("default"))) OvraReverseIntf* createReverseAdapter();
