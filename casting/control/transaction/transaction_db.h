#pragma once
// The transaction store that makes the control protocol reliable on UDP.

#include <cstddef>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "casting/control/transaction/common_transaction.h"

namespace ovra {

// Result of matching a received message against the store.
struct TransactionLookup {
  enum Code { HANDLE = 0, REPEAT = 1, UNEXPECTED = 2 };
  int code = HANDLE;
  std::shared_ptr<CommonTransaction> transaction;
};

// Requests in flight on a UDP control connection: resends unanswered requests, recognises repeated
// answers and requests, and answers a repeated request with the answer already given.
// Not thread-safe: its owner runs every operation on the event loop thread.
//
// Every request number the receiver sends makes a record, so each direction keeps at most
// kMaxRecords (the oldest dropped first) and finds a number through an index: a flood of distinct
// numbers can neither grow memory nor slow the loop.
class TransactionDB {
 public:
  static constexpr int kMaxSendCount = 5;
  static constexpr int kMaxAge = 10;
  static constexpr size_t kMaxRecords = 256;

  explicit TransactionDB(CommonTransaction::Sender sender) : sender_(std::move(sender)) {}

  // Called before a message goes out. kind 0 (request): remember it as waiting. kind 1 (response):
  // the answer to current, which becomes READY and keeps the text to resend.
  void record(int seq, const std::string& text, int kind, const std::shared_ptr<CommonTransaction>& current);
  // Called for every received message before it is handled.
  TransactionLookup lookup(int seq, const std::string& text, bool isResponse);
  // Once per tick period: resends waiting requests and ages records out.
  void tick();

  size_t localCount() const { return local_.size(); }
  size_t remoteCount() const { return remote_.size(); }

 private:
  // One direction's records, oldest first, with an index from seq to its records.
  class Records {
   public:
    // The oldest record with seq, or null.
    std::shared_ptr<CommonTransaction> find(int seq) const;
    // Appends a record, first dropping the oldest when the list is full.
    void add(std::shared_ptr<CommonTransaction> transaction);
    // Resends waiting requests and ages every record, oldest first.
    void tick();
    size_t size() const { return list_.size(); }

   private:
    using List = std::list<std::shared_ptr<CommonTransaction>>;
    List::iterator erase(List::iterator at);

    List list_;
    // Oldest first; more than one entry only when the sender reuses a number.
    std::unordered_map<int, std::vector<List::iterator>> index_;
  };

  CommonTransaction::Sender sender_;
  Records local_;
  Records remote_;
};

}  // namespace ovra
