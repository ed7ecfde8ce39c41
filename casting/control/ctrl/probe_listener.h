#pragma once
// The probe listener: receivers' probe responses on a broadcast UDP socket, reported to the host.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "casting/base/event_loop.h"
#include "casting/control/ctrl/ovra_sender_types.h"
#include "casting/control/tran/util/socket.h"

namespace ovra {

// A decoded probe response datagram.
struct ProbeResponse {
  static constexpr uint32_t kTypeResponse = 2;
  static constexpr size_t kFixedSize = 380;  // up to and including the version words
  static constexpr size_t kMaskedSize = 384;

  uint32_t type = 0;
  std::string serial;
  std::string name;
  int port = 0;
  int version_major = 0;
  int version_minor = 0;
  int version_patch = 0;
  uint32_t mask = 0;

  // False for a datagram shorter than the fixed part.
  bool decode(const uint8_t* data, size_t length);
};

// Listens on a broadcast-enabled UDP socket for receivers' probe responses and reports each one to
// the host (OnOvraReceiverProbed). The read callback runs on the loop thread.
class ProbeListener {
 public:
  // The socket takes broadcasts from anyone: a flood must not keep the loop in one callback, so
  // each wake-up reads at most this many datagrams and leaves the rest to the next turn.
  static constexpr int kMaxDatagramsPerWake = 64;

  explicit ProbeListener(const OvraSendCallbacks& callbacks) : callbacks_(callbacks) {}
  ~ProbeListener() { close(); }
  ProbeListener(const ProbeListener&) = delete;
  ProbeListener& operator=(const ProbeListener&) = delete;

  bool open();
  void close();
  // The local port the socket was given; 0 when closed.
  int port() const;

 private:
  void receive();
  void handle(const uint8_t* data, size_t length, const std::string& fromIp);

  OvraSendCallbacks callbacks_;
  std::unique_ptr<util::Socket> socket_;
  std::unique_ptr<LoopEvent> read_event_;
};

}  // namespace ovra
