#pragma once

#include <list>
#include <memory>
#include <string>

#include "core/transaction/common_transaction.h"

// Result of matching a received message against the store.
struct TransactionLookup {
  enum Code { HANDLE = 0, REPEAT = 1, UNEXPECTED = 2 };
  int code = HANDLE;
  std::shared_ptr<CommonTransaction> transaction;
};

// Requests in flight on a UDP control connection: resends unanswered requests, recognises repeated
// answers and requests, and answers a repeated request with the answer already given.
// Not thread-safe: its owner runs every operation on the event loop thread.
class TransactionDB {
 public:
  static constexpr int kMaxSendCount = 5;
  static constexpr int kMaxAge = 10;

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
  using List = std::list<std::shared_ptr<CommonTransaction>>;
  static std::shared_ptr<CommonTransaction> find(const List& list, int seq);
  static void tickList(List& list);

  CommonTransaction::Sender sender_;
  List local_;
  List remote_;
};
