#include "pkg/socks/session.h"

#include <unistd.h>

#include <ctime>
#include <vector>

#include "pkg/cipher/simple/simple.h"
#include "pkg/socks/json_text.h"

namespace socks {
namespace {

CipherSettings& settings() {
  static CipherSettings s{simple::kDefaultTableKey};
  return s;
}

std::string localTime(std::chrono::system_clock::time_point t) {
  std::time_t tt = std::chrono::system_clock::to_time_t(t);
  std::tm local{};
  localtime_r(&tt, &local);
  char out[32];
  std::strftime(out, sizeof out, "%Y-%m-%d %H:%M:%S", &local);
  return out;
}

}  // namespace

void SetCipherSettings(CipherSettings s) {
  if (s.TableKey.empty()) s.TableKey = simple::kDefaultTableKey;
  settings() = std::move(s);
}

const CipherSettings& GetCipherSettings() { return settings(); }

util::Error baseSession::NextCipher(std::shared_ptr<util::Conn> conn) {
  std::unique_lock lock(mu);
  auto opened = cipher ? cipher::Open("aead", GetCipherSettings().NextCipherKey)
                       : cipher::Open("simple", GetCipherSettings().TableKey);
  if (opened.err) return opened.err;
  cipher = std::move(opened.value);
  return cipher->SetSource(std::move(conn));
}

std::shared_ptr<cipher::Block> baseSession::Cipher() {
  std::shared_lock lock(mu);
  return cipher;
}

std::string baseSession::Record() const {
  JsonObject record;
  if (authInfo) {
    record.Add("logId", JsonString(authInfo->LogId));
    record.Add("version", std::to_string(authInfo->Version));
  }
  auto endpoint = [](const std::optional<asio::ip::tcp::endpoint>& ep) {
    return ep ? util::FormatEndpoint(*ep) : std::string("<nil>");
  };
  if (lconn) record.Add("localConn", JsonString(endpoint(lconn->RemoteAddr()) + "-" + endpoint(lconn->LocalAddr())));
  if (rconn) record.Add("remoteConn", JsonString(endpoint(rconn->LocalAddr()) + "-" + endpoint(rconn->RemoteAddr())));
  if (stats) {
    JsonObject s;
    s.Add("inBytes", std::to_string(stats->InBytes));
    s.Add("outBytes", std::to_string(stats->OutBytes));
    s.Add("inErr", JsonString(stats->InErr.Text()));
    s.Add("outErr", JsonString(stats->OutErr.Text()));
    s.Add("startTime", JsonString(localTime(stats->StartTime)));
    s.Add("allTime", std::to_string(stats->AllTime));
    record.Add("stats", s.Text());
  }
  if (err) record.Add("error", JsonString(err.Text()));
  return record.Text();
}

void baseSession::Finish() { log->Log(util::Level::Info, Record()); }

asio::awaitable<util::Error> WriteTo(const Request& request, util::Conn& conn) {
  co_return co_await request.session->Protoc().SendReply(conn, request.command, request.bindAddr);
}

asio::awaitable<util::IoResult> copyBuffer(util::Conn& dst, util::Conn& src) {
  constexpr size_t kBufferSize = 16384;
  std::vector<uint8_t> buf(kBufferSize);
  size_t written = 0;
  for (;;) {
    util::IoResult r = co_await src.Read(buf);
    if (r.n > 0) {
      util::IoResult w = co_await dst.Write(std::span(buf.data(), r.n));
      written += w.n;
      if (w.err) co_return util::IoResult{written, w.err};
    }
    if (r.err) co_return util::IoResult{written, r.err.Is(util::ErrEOF) ? util::Error() : r.err};
  }
}

asio::awaitable<util::Error> copyLen(util::Conn& dst, util::Conn& src, size_t n) {
  if (n == 0) co_return util::Error();
  std::vector<uint8_t> buf(n);
  if (auto r = co_await util::ReadFull(src, buf); r.err) co_return r.err;
  auto w = co_await dst.Write(buf);
  co_return w.err;
}

util::Error unexceptedNetErr(const util::Error& err) {
  if (err.Is(util::ErrClosed) || err.Is(util::ErrDeadlineExceeded)) return {};
  return err;
}

std::string HostName() {
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0) return "";
  return name;
}

}  // namespace socks
