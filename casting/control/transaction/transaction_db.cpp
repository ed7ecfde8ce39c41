/*
 * Pairs requests with answers by sequence number, keeping local and remote requests in separate
 * lists. A local request enters through record and waits until lookup sees its answer; a remote
 * one enters through lookup and turns READY when record is given the answer. tick resends waiting
 * local requests and removes records by age. Records are shared pointers, so one handed out by
 * lookup outlives its removal from the store while a caller holds it.
 */
#include "casting/control/transaction/transaction_db.h"

#include <algorithm>
#include <iterator>

#include "casting/base/ov_log.h"
#include "casting/control/ctrl/msg_mask.h"
#include "casting/control/ctrl/ovra2_msg.h"

namespace ovra {

void TransactionDB::record(int seq, const std::string& text, int kind,
                           const std::shared_ptr<CommonTransaction>& current) {
  if (kind == OVRA2_MSG_RESPONSE) {
    if (!current) return;
    current->setState(CommonTransaction::READY);
    current->text = text;
    return;
  }
  auto transaction = std::make_shared<CommonTransaction>(seq, CommonTransaction::LOCAL_REQ, sender_);
  transaction->text = text;
  transaction->setState(CommonTransaction::SEND_REQ_AND_WAIT_RSP);
  local_.add(std::move(transaction));
}

TransactionLookup TransactionDB::lookup(int seq, const std::string& text, bool isResponse) {
  if (isResponse) {
    auto transaction = local_.find(seq);
    if (!transaction) return {TransactionLookup::UNEXPECTED, nullptr};
    switch (transaction->state) {
      case CommonTransaction::SEND_REQ_AND_WAIT_RSP:
        // READY is set before the record is handed out, so a second copy of the answer takes the
        // REPEAT branch.
        transaction->setState(CommonTransaction::READY);
        return {TransactionLookup::HANDLE, transaction};
      case CommonTransaction::READY:
        return {TransactionLookup::REPEAT, nullptr};
      default:
        return {TransactionLookup::UNEXPECTED, nullptr};
    }
  }
  auto transaction = remote_.find(seq);
  if (!transaction) {
    transaction = std::make_shared<CommonTransaction>(seq, CommonTransaction::REMOTE_REQ, sender_);
    transaction->request_text = text;
    transaction->setState(CommonTransaction::RECV_REQ_AND_WILL_SEND_RSP);
    remote_.add(transaction);
    return {TransactionLookup::HANDLE, transaction};
  }
  // Before the answer exists there is nothing to resend, so the repeat is dropped without a reply.
  if (transaction->state == CommonTransaction::READY && transaction->sender) {
    OV_LOG(OV_LOG_INFO, "RecvMsg resend rsp:%s from req:%s", ovra2MaskMsg(transaction->text).c_str(),
           ovra2MaskMsg(transaction->request_text).c_str());
    transaction->resend();
  }
  return {TransactionLookup::REPEAT, nullptr};
}

void TransactionDB::tick() {
  remote_.tick();
  local_.tick();
}

std::shared_ptr<CommonTransaction> TransactionDB::Records::find(int seq) const {
  auto found = index_.find(seq);
  // front() is valid because erase removes an index entry once its vector is empty.
  return found != index_.end() ? *found->second.front() : nullptr;
}

void TransactionDB::Records::add(std::shared_ptr<CommonTransaction> transaction) {
  if (list_.size() >= kMaxRecords) erase(list_.begin());
  int seq = transaction->seq;
  list_.push_back(std::move(transaction));
  // std::list iterators stay valid while other records come and go, which lets the index store
  // them.
  index_[seq].push_back(std::prev(list_.end()));
}

void TransactionDB::Records::tick() {
  for (auto it = list_.begin(); it != list_.end();) {
    CommonTransaction& transaction = **it;
    // The count is tested once per pair of sends, so it runs 0, 2, 4, 6 and stops there.
    if (transaction.state == CommonTransaction::SEND_REQ_AND_WAIT_RSP && transaction.send_count < kMaxSendCount &&
        transaction.sender) {
      transaction.resend();
      if (transaction.sender) transaction.resend();  // two transmissions per tick
    }
    if (++transaction.age >= kMaxAge) {
      it = erase(it);
    } else {
      ++it;
    }
  }
}

TransactionDB::Records::List::iterator TransactionDB::Records::erase(List::iterator at) {
  // The index is cleaned first: at must still point to a live record to read its seq and to be
  // found among the stored iterators.
  auto entry = index_.find((*at)->seq);
  std::vector<List::iterator>& same = entry->second;
  same.erase(std::find(same.begin(), same.end(), at));
  if (same.empty()) index_.erase(entry);
  return list_.erase(at);
}

}  // namespace ovra
