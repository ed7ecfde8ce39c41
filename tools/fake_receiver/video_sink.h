#pragma once
// A TCP video port on 127.0.0.1 that takes the sender's connection and discards what arrives, so a sender
// that casts over TCP gets as far as a real receiver lets it, without decoding anything.

#include <atomic>
#include <thread>

namespace fake_receiver {

class VideoSink {
 public:
  VideoSink();  // listening on a free port; throws when it cannot
  ~VideoSink();
  VideoSink(const VideoSink&) = delete;
  VideoSink& operator=(const VideoSink&) = delete;

  int port() const { return port_; }
  long bytes() const { return bytes_; }  // received so far

 private:
  void run();

  int listen_fd_ = -1;
  int wake_fd_ = -1;
  int port_ = 0;
  std::atomic<long> bytes_{0};
  std::thread thread_;
};

}  // namespace fake_receiver
