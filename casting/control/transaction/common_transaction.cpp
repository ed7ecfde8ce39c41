#include "casting/control/transaction/common_transaction.h"

#include "casting/base/ov_log.h"
#include "casting/control/ctrl/msg_mask.h"

namespace ovra {

CommonTransaction::CommonTransaction(int seq, Type type, Sender sender)
    : seq(seq), type(type), sender(std::move(sender)) {}

CommonTransaction::~CommonTransaction() {
  OV_LOG(OV_LOG_DEBUG, "Deleted Transaction type:%s seq:%d state %s", typeName(type), seq, stateName(state));
}

void CommonTransaction::setState(State next) {
  if (next == state) return;
  OV_LOG(OV_LOG_DEBUG, "Transaction type:%s seq:%d state from %s to %s", typeName(type), seq, stateName(state),
         stateName(next));
  state = next;
  age = 0;
}

void CommonTransaction::resend() {
  sender(text);
  ++send_count;
  OV_LOG(OV_LOG_DEBUG, "resend seq:%d send_count:%d %s", seq, send_count, ovra2MaskMsg(text).c_str());
}

const char* CommonTransaction::stateName(int state) {
  switch (state) {
    case INIT: return "INIT";
    case SEND_REQ_AND_WAIT_RSP: return "SEND_REQ_AND_WAIT_RSP";
    case RECV_REQ_AND_WILL_SEND_RSP: return "RECV_REQ_AND_WILL_SEND_RSP";
    case READY: return "READY";
    default: return "unknow_msg";
  }
}

const char* CommonTransaction::typeName(int type) {
  switch (type) {
    case LOCAL_REQ: return "local_req";
    case REMOTE_REQ: return "remote_req";
    default: return "unknow_msg";
  }
}

}  // namespace ovra
