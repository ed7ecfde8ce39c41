#include "pkg/socks/session.h"

#include <asio/ip/host_name.hpp>
#include <chrono>
#include <mutex>
#include <optional>
#include <vector>

#include "pkg/socks/session_record.h"

namespace socks {

util::Error baseSession::NextCipher(std::shared_ptr<util::Conn> conn, const CipherSettings& keys) {
  std::unique_lock lock(mu);
  auto opened = cipher ? cipher::Open("aead", keys.NextCipherKey) : cipher::Open("simple", keys.TableKey);
  if (opened.err) return opened.err;
  cipher = std::move(opened.value);
  return cipher->SetSource(std::move(conn));
}

std::shared_ptr<cipher::Block> baseSession::Cipher() {
  std::shared_lock lock(mu);
  return cipher;
}

void baseSession::Finish() {
  bool failed = err || (stats && (stats->InErr || stats->OutErr));
  log->Log(failed ? util::Level::Warn : util::Level::Info, SessionRecord(*this));
}

asio::awaitable<util::Error> WriteTo(const Request& request, util::Conn& conn) {
  co_return co_await request.session->Protoc().SendReply(conn, request.command, request.bindAddr);
}

asio::awaitable<util::Error> copyLen(util::Conn& dst, util::Conn& src, size_t n) {
  if (n == 0) co_return util::Error();
  std::vector<uint8_t> buf(n);
  if (auto r = co_await util::ReadFull(src, buf); r.err) co_return r.err;
  auto w = co_await dst.Write(buf);
  co_return w.err;
}

util::Error unexpectedNetErr(const util::Error& err) {
  if (err.Is(util::ErrClosed) || err.Is(util::ErrDeadlineExceeded)) return {};
  return err;
}

// Asio starts the socket library on Windows before it asks. Asked again at most once a minute: every session
// names the host, and asking is a system call.
std::string HostName() {
  static std::mutex lock;
  static std::string name;
  static std::optional<std::chrono::steady_clock::time_point> asked;
  const auto now = std::chrono::steady_clock::now();
  std::lock_guard guard(lock);
  if (!asked || now - *asked >= std::chrono::minutes(1)) {
    std::error_code ec;
    std::string current = asio::ip::host_name(ec);
    name = ec ? "" : std::move(current);
    asked = now;
  }
  return name;
}

}  // namespace socks
