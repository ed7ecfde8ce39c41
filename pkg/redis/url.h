#pragma once
// Where a Redis server is and how to log in to it, from a "redis://[[user]:password@]host[:port][/db]"
// address. The password stays out of every text made for a log.
#include <cstdint>
#include <string>

#include "pkg/util/error.h"

namespace redis {

struct Endpoint {
  std::string host;
  uint16_t port = 6379;
  std::string user, password;  // empty user: the default user
  int db = 0;

  // "redis://host:port/db", with "***" where a password was given.
  std::string Redacted() const;
};

// Errors name the part that is wrong, never the address itself (it may hold the password).
util::Result<Endpoint> ParseUrl(const std::string& url);

}  // namespace redis
