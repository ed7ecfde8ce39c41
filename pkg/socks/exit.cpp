#include "pkg/socks/exit.h"

#include <httplib.h>

#include <chrono>
#include <optional>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace socks {
namespace {

struct ParsedUrl {
  std::string origin;  // scheme://host:port
  std::string target;  // path and query as given
};

bool parseUrl(const std::string& url, ParsedUrl& out) {
  auto scheme = url.find("://");
  if (scheme == std::string::npos) return false;
  auto pathStart = url.find_first_of("/?#", scheme + 3);
  out.origin = url.substr(0, pathStart);
  out.target = pathStart == std::string::npos ? "/" : url.substr(pathStart);
  if (auto hash = out.target.find('#'); hash != std::string::npos) out.target.resize(hash);
  if (out.target.empty() || out.target[0] == '?') out.target = "/" + out.target;
  return out.origin.size() > scheme + 3;
}

}  // namespace

void ExitProcess(int code) {
  std::fflush(nullptr);
  std::_Exit(code);
}

util::Error HandleExit(const std::string& cb, util::Logger& logger, int code, bool immediately) {
  if (!cb.empty()) {
    ParsedUrl url;
    std::optional<httplib::Result> res;
    if (parseUrl(cb, url)) {
      httplib::Client client(url.origin);
      client.set_follow_location(true);
      res.emplace(client.Get(url.target));
    }
    if (!res || !*res) {
      util::Error err = util::Error::Format("the main program cannot exit because the %s call failed", cb.c_str());
      logger.Errorf("%s", err.c_str());
      return err;
    }
    logger.Infof("exit callback got %d, %s, %s", (*res)->status, (*res)->body.c_str(), "<nil>");
  }
  if (immediately) ExitProcess(code);
  std::thread([code] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ExitProcess(code);
  }).detach();
  return {};
}

}  // namespace socks
