// The receiver's half of the control protocol's transactions on UDP: a repeated request gets the answer
// already sent instead of being handled twice, and its own requests go out again until answered.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <string>

namespace ovra_receive {

class UdpTransactions {
 public:
  using Clock = std::chrono::steady_clock;
  explicit UdpTransactions(std::function<void(const std::string&)> send) : send_(std::move(send)) {}

  // A request from the sender: true when it is new and must be handled; a repeat is answered from the
  // store (when its answer has gone out) and false.
  bool TakeRequest(int seq, Clock::time_point now);
  // The answer to the request being handled, kept for repeats.
  void AnswerSent(int seq, const std::string& bytes);
  // A request of this receiver, sent again until AnswerArrived.
  void RequestSent(int seq, const std::string& bytes, Clock::time_point now);
  // False for an answer to nothing outstanding (a repeat, or unknown).
  bool AnswerArrived(int seq);
  // Once a second: resends what is unanswered (twice per tick, for three ticks) and forgets old records.
  void Tick(Clock::time_point now);

 private:
  struct Record {
    std::string bytes;  // the answer (theirs) or the request (ours)
    Clock::time_point at;
    int sends = 0;
    bool done = false;
  };
  // Each store keeps a few seconds of traffic; a flood of fresh numbers is cut at this many records.
  static constexpr size_t kMaxRecords = 256;

  std::function<void(const std::string&)> send_;
  std::map<int, Record> theirs_;
  std::map<int, Record> ours_;
};

}  // namespace ovra_receive
