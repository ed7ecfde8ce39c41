// A test receiver for the video stream: H.264 RTP (payload type 96) from a UDP port on loopback, or from one TCP
// connection accepted on loopback with each packet behind a two-byte length, decoded to RGB frames that the test
// inspects.
#pragma once

#include <gst/gst.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace pipra_testing {

struct Rgb {
  int r, g, b;
};

class VideoReceiver {
 public:
  enum class Transport { Udp, Tcp };

  explicit VideoReceiver(Transport transport = Transport::Udp);  // listening on a free port, or error() says why
  ~VideoReceiver();
  VideoReceiver(const VideoReceiver&) = delete;
  VideoReceiver& operator=(const VideoReceiver&) = delete;

  uint16_t port() const { return port_; }
  const std::string& error() const { return error_; }

  // Waits up to `limit` for a decoded frame of `width` x `height` whose pixel at (x, y) is `colour` (within a
  // coding tolerance); false when no such frame came, with lastFrame() telling what came last.
  bool WaitForColour(int x, int y, Rgb colour, int width, int height, std::chrono::milliseconds limit);
  std::string lastFrame() const { return lastFrame_; }
  // The size of the next decoded frame within `limit`, as its caps give it.
  std::optional<std::pair<int, int>> WaitForFrame(std::chrono::milliseconds limit);

 private:
  GstElement* pipeline_ = nullptr;
  GstElement* sink_ = nullptr;
  uint16_t port_ = 0;
  std::string error_;
  std::string lastFrame_ = "no frame";
};

}  // namespace pipra_testing
