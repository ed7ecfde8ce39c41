#include "pkg/socks/session_record.h"

#include <ctime>

#include "pkg/socks/json_writer.h"
#include "pkg/socks/session.h"
#include "pkg/util/logger.h"

namespace socks {
namespace {

std::string localTime(std::chrono::system_clock::time_point t) {
  std::time_t tt = std::chrono::system_clock::to_time_t(t);
  std::tm local = util::LocalTime(tt);
  char out[32];
  std::strftime(out, sizeof out, "%Y-%m-%d %H:%M:%S", &local);
  return out;
}

}  // namespace

std::string SessionRecord(const baseSession& session) {
  JsonObject record;
  if (session.authInfo) {
    record.Add("logId", JsonString(session.authInfo->LogId));
    record.Add("version", std::to_string(session.authInfo->Version));
  }
  auto endpoint = [](const std::optional<asio::ip::tcp::endpoint>& ep) {
    return ep ? util::FormatEndpoint(*ep) : std::string("<nil>");
  };
  if (session.lconn)
    record.Add("localConn",
               JsonString(endpoint(session.lconn->RemoteAddr()) + "-" + endpoint(session.lconn->LocalAddr())));
  if (session.rconn)
    record.Add("remoteConn",
               JsonString(endpoint(session.rconn->LocalAddr()) + "-" + endpoint(session.rconn->RemoteAddr())));
  if (session.stats) {
    JsonObject s;
    s.Add("inBytes", std::to_string(session.stats->InBytes));
    s.Add("outBytes", std::to_string(session.stats->OutBytes));
    s.Add("inErr", JsonString(session.stats->InErr.Text()));
    s.Add("outErr", JsonString(session.stats->OutErr.Text()));
    s.Add("startTime", JsonString(localTime(session.stats->StartTime)));
    s.Add("allTime", std::to_string(session.stats->AllTime));
    record.Add("stats", s.Text());
  }
  if (session.err) record.Add("error", JsonString(session.err.Text()));
  return record.Text();
}

}  // namespace socks
