#pragma once
// One request remembered by the transaction store until it is answered and has aged out.

#include <functional>
#include <string>

namespace ovra {

class CommonTransaction {
 public:
  enum State { INIT = 0, SEND_REQ_AND_WAIT_RSP = 1, RECV_REQ_AND_WILL_SEND_RSP = 2, READY = 3 };
  enum Type { LOCAL_REQ = 0, REMOTE_REQ = 1 };
  using Sender = std::function<int(const std::string&)>;

  CommonTransaction(int seq, Type type, Sender sender);
  ~CommonTransaction();
  CommonTransaction(const CommonTransaction&) = delete;
  CommonTransaction& operator=(const CommonTransaction&) = delete;

  // A change of state is logged and restarts the age; setting the current state does nothing.
  void setState(State state);
  // Sends text again through the sender and counts it.
  void resend();

  static const char* stateName(int state);
  static const char* typeName(int type);

  int seq;
  Type type;
  std::string text;          // local: the request as sent; remote: the answer once sent
  std::string request_text;  // remote: the request as received
  int send_count = 0;
  int age = 0;
  State state = INIT;
  Sender sender;
};

}  // namespace ovra
