#include "transaction_db.h"

#include "core/ctrl/msg_mask.h"
#include "core/ctrl/ovra2_msg.h"
#include "core/framework/ov_log.h"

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
  local_.push_back(std::move(transaction));
}

TransactionLookup TransactionDB::lookup(int seq, const std::string& text, bool isResponse) {
  if (isResponse) {
    auto transaction = find(local_, seq);
    if (!transaction) return {TransactionLookup::UNEXPECTED, nullptr};
    switch (transaction->state) {
      case CommonTransaction::SEND_REQ_AND_WAIT_RSP:
        transaction->setState(CommonTransaction::READY);
        return {TransactionLookup::HANDLE, transaction};
      case CommonTransaction::READY:
        return {TransactionLookup::REPEAT, nullptr};
      default:
        return {TransactionLookup::UNEXPECTED, nullptr};
    }
  }
  auto transaction = find(remote_, seq);
  if (!transaction) {
    transaction = std::make_shared<CommonTransaction>(seq, CommonTransaction::REMOTE_REQ, sender_);
    transaction->request_text = text;
    transaction->setState(CommonTransaction::RECV_REQ_AND_WILL_SEND_RSP);
    remote_.push_back(transaction);
    return {TransactionLookup::HANDLE, transaction};
  }
  if (transaction->state == CommonTransaction::READY && transaction->sender) {
    OV_LOG(OV_LOG_INFO, "RecvMsg resend rsp:%s from req:%s", Ovra2MaskMsg(transaction->text).c_str(),
           Ovra2MaskMsg(transaction->request_text).c_str());
    transaction->resend();
  }
  return {TransactionLookup::REPEAT, nullptr};
}

void TransactionDB::tick() {
  tickList(remote_);
  tickList(local_);
}

void TransactionDB::tickList(List& list) {
  for (auto it = list.begin(); it != list.end();) {
    CommonTransaction& transaction = **it;
    if (transaction.state == CommonTransaction::SEND_REQ_AND_WAIT_RSP && transaction.send_count < kMaxSendCount &&
        transaction.sender) {
      transaction.resend();
      if (transaction.sender) transaction.resend();  // two transmissions per tick
    }
    if (++transaction.age >= kMaxAge) {
      it = list.erase(it);
    } else {
      ++it;
    }
  }
}

std::shared_ptr<CommonTransaction> TransactionDB::find(const List& list, int seq) {
  for (const auto& transaction : list) {
    if (transaction->seq == seq) return transaction;
  }
  return nullptr;
}
