// A test receiver for the video stream: H.264 RTP (payload type 96) from a UDP port on loopback, decoded to RGB
// frames that the test inspects.
#pragma once

#include <gst/gst.h>

#include <chrono>
#include <cstdint>
#include <string>

namespace pipra_testing {

struct Rgb {
  int r, g, b;
};

class VideoReceiver {
 public:
  VideoReceiver();  // listening on a free port, or error() says why
  ~VideoReceiver();
  VideoReceiver(const VideoReceiver&) = delete;
  VideoReceiver& operator=(const VideoReceiver&) = delete;

  uint16_t port() const { return port_; }
  const std::string& error() const { return error_; }

  // Waits up to `limit` for a decoded frame whose pixel at (x, y) is `colour` (within a coding tolerance) and
  // gives that frame's size; false when no such frame came.
  bool WaitForColour(int x, int y, Rgb colour, std::chrono::milliseconds limit, int& width, int& height);

 private:
  GstElement* pipeline_ = nullptr;
  GstElement* sink_ = nullptr;
  uint16_t port_ = 0;
  std::string error_;
};

}  // namespace pipra_testing
