#pragma once
#include <memory>

#include "pkg/util/conn.h"

namespace socks {

// A session's view of one of its connections: plain, or routed through the session cipher.
class Conn : public util::Conn {
 public:
  // The underlying network connection.
  virtual std::shared_ptr<util::Conn> rawConn() = 0;
};

}  // namespace socks
