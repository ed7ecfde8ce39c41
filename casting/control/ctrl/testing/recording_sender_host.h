#pragma once
// A recording host for the sender interface tests.

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "casting/control/ctrl/ovra_sender_types.h"

namespace ovra {

// A recording host for the sender interface tests: every callback of the table becomes one line
// of text, and the answers the host gives are set by the test.
class RecordingSenderHost {
 public:
  static RecordingSenderHost& instance();
  static const OvraSendCallbacks& callbacks();

  void reset();
  std::vector<std::string> events() const;
  // The events that do not start with prefix.
  std::vector<std::string> eventsExcept(const std::string& prefix) const;
  size_t count(const std::string& event) const;
  bool waitFor(const std::string& event, std::chrono::milliseconds timeout = std::chrono::milliseconds(3000)) const;
  // Waits for the first event starting with prefix and returns it; empty on timeout.
  std::string waitForPrefix(const std::string& prefix,
                            std::chrono::milliseconds timeout = std::chrono::milliseconds(3000)) const;
  std::string dump() const;
  void add(const std::string& event);

  std::atomic<int> open_media_result{0};
  std::atomic<int> negotiation_result{0};
  std::atomic<int> heartbeat_lost_result{0};
  std::atomic<bool> off_loop_call{false};  // a callback arrived on another thread than the loop's
  // The answer to OnGetCurVideoMediaCodecPara.
  void setCodecs(std::vector<OvraVideoCodecPara> codecs);
  std::vector<OvraVideoCodecPara> codecs() const;

 private:
  RecordingSenderHost() = default;
  mutable std::mutex lock_;
  std::vector<std::string> events_;
  std::vector<OvraVideoCodecPara> codecs_;
};

std::string describe(const OvraVideoCodecPara* codec);

}  // namespace ovra
