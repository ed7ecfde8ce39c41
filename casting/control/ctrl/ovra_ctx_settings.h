#pragma once
// The settings of the context that sessions read when they use them.

#include <atomic>
#include <mutex>
#include <string>

namespace ovra {

// Settings that sessions read when they use them. Written by the host's threads, read on the loop
// thread; the values are atomics and the sender identity is copied under a lock.
struct OvraCtxSettings {
  std::atomic<int> video_tran_type{1};
  std::atomic<int> video_tran_ft{0};
  std::atomic<int> video_codec_flag{1};
  std::atomic<int> audio_tran_type{0};
  std::atomic<int> audio_tran_ft{0};
  std::atomic<int> ctrl_tran_type{1};  // 1 TCP, 0 UDP
  std::atomic<int> ctrl_tran_ft{0};    // turns the transaction store on for UDP
  std::atomic<int> heartbeat_interval{2};
  std::atomic<int> heartbeat_lost_warn_times{3};
  std::atomic<int> heartbeat_lost_max_times{15};
  std::atomic<int> player_mode{0};
  std::atomic<int> device_type{3};
  std::atomic<int> test_ctrl_lost_den{0};

  void setSenderId(const std::string& id) {
    std::lock_guard<std::mutex> lock(sender_id_lock_);
    sender_id_ = id;
  }
  std::string senderId() const {
    std::lock_guard<std::mutex> lock(sender_id_lock_);
    return sender_id_;
  }

 private:
  mutable std::mutex sender_id_lock_;
  std::string sender_id_;
};

}  // namespace ovra
