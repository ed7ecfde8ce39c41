#include "tools/ovra_receive/udp_transactions.h"

namespace ovra_receive {

namespace {

constexpr auto kKeep = std::chrono::seconds(10);  // a repeat is recognised this long
constexpr int kMaxResends = 6;

// Drops the oldest record when a store is full.
template <typename Map>
void MakeRoom(Map& records, size_t max) {
  if (records.size() < max) return;
  auto oldest = records.begin();
  for (auto it = records.begin(); it != records.end(); ++it) {
    if (it->second.at < oldest->second.at) oldest = it;
  }
  records.erase(oldest);
}

}  // namespace

bool UdpTransactions::TakeRequest(int seq, Clock::time_point now) {
  auto found = theirs_.find(seq);
  if (found != theirs_.end()) {
    if (found->second.done) send_(found->second.bytes);
    return false;
  }
  MakeRoom(theirs_, kMaxRecords);
  theirs_[seq] = Record{{}, now, 0, false};
  return true;
}

void UdpTransactions::AnswerSent(int seq, const std::string& bytes) {
  auto found = theirs_.find(seq);
  if (found == theirs_.end()) return;
  found->second.bytes = bytes;
  found->second.done = true;
}

void UdpTransactions::RequestSent(int seq, const std::string& bytes, Clock::time_point now) {
  MakeRoom(ours_, kMaxRecords);
  ours_[seq] = Record{bytes, now, 0, false};
}

bool UdpTransactions::AnswerArrived(int seq) {
  auto found = ours_.find(seq);
  if (found == ours_.end() || found->second.done) return false;
  found->second.done = true;
  return true;
}

void UdpTransactions::Tick(Clock::time_point now) {
  for (auto* store : {&theirs_, &ours_}) {
    for (auto it = store->begin(); it != store->end();) {
      if (now - it->second.at >= kKeep) {
        it = store->erase(it);
        continue;
      }
      ++it;
    }
  }
  for (auto& [seq, record] : ours_) {
    for (int i = 0; i < 2 && !record.done && record.sends < kMaxResends; ++i) {
      send_(record.bytes);
      ++record.sends;
    }
  }
}

}  // namespace ovra_receive
