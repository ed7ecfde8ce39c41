#pragma once
// What the client's and the gateway's sessions share: the cipher switch, the per-session
// statistics and the record each session writes when it ends.
#include <memory>
#include <shared_mutex>
#include <string>

#include "pkg/cipher/block.h"
#include "pkg/socks/cipher_settings.h"
#include "pkg/socks/conn.h"
#include "pkg/socks/protocol.h"
#include "pkg/util/logger.h"

namespace socks {

struct Stats {
  int64_t InBytes = 0;
  int64_t OutBytes = 0;
  std::chrono::system_clock::time_point StartTime;
  int64_t AllTime = 0;
  util::Error InErr;
  util::Error OutErr;
};

// The interface through which a request reaches its session.
class Session {
 public:
  virtual ~Session() = default;
  virtual std::shared_ptr<cipher::Block> Cipher() = 0;
  virtual util::Error Error() const = 0;
  virtual util::Logger& Logger() = 0;
  virtual const protocolV5& Protoc() const = 0;
  virtual std::shared_ptr<socks::Stats> Stats() const = 0;
};

class baseSession : public Session {
 public:
  std::shared_ptr<Conn> lconn;
  std::shared_ptr<Conn> rconn;
  std::shared_ptr<cipher::Block> cipher;
  protocolV5 protoc;
  std::shared_ptr<socks::Stats> stats;
  std::shared_ptr<util::Logger> log;
  std::shared_ptr<AuthInfo> authInfo;
  mutable std::shared_mutex mu;  // guards cipher
  util::Error err;

  // Installs the session's next cipher on `conn`: "simple" with the table key when there is none
  // yet, "aead" with the next-cipher key after that. On failure the current cipher stays.
  util::Error NextCipher(std::shared_ptr<util::Conn> conn, const CipherSettings& keys);
  std::shared_ptr<cipher::Block> Cipher() override;
  util::Error Error() const override { return err; }
  util::Logger& Logger() override { return *log; }
  const protocolV5& Protoc() const override { return protoc; }
  std::shared_ptr<socks::Stats> Stats() const override { return stats; }

  // Writes the session record: one JSON line at info level, at warn when the session failed (so that
  // journalctl -p warning finds it).
  void Finish();
};

// Sends the reply held by the request (its command and bind address) through its session.
asio::awaitable<util::Error> WriteTo(const Request& request, util::Conn& conn);

// Reads exactly n bytes and writes them in one write.
asio::awaitable<util::Error> copyLen(util::Conn& dst, util::Conn& src, size_t n);
// Closed-connection and deadline errors are how one direction stops the other: not failures.
util::Error unexpectedNetErr(const util::Error& err);

// This host's name.
std::string HostName();

}  // namespace socks
