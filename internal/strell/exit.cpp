#include "internal/strell/exit.h"

#include <httplib.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

#include "pkg/httpserve/socket_calls.h"

namespace strell {
namespace {

namespace sockets = httpserve::sockets;

struct CallbackUrl {
  std::string origin;  // scheme://host[:port]
  std::string target;  // path and query as configured
};

std::optional<CallbackUrl> splitUrl(const std::string& url) {
  size_t schemeEnd = url.find("://");
  if (schemeEnd == std::string::npos) return std::nullopt;
  std::string scheme = url.substr(0, schemeEnd);
  for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (scheme != "http" && scheme != "https") return std::nullopt;
  size_t pathStart = url.find_first_of("/?#", schemeEnd + 3);
  if (url.substr(schemeEnd + 3, pathStart - schemeEnd - 3).empty()) return std::nullopt;  // no host
  CallbackUrl out{scheme + url.substr(schemeEnd, pathStart - schemeEnd),
                  pathStart == std::string::npos ? "" : url.substr(pathStart)};
  out.target = out.target.substr(0, out.target.find('#'));
  if (out.target.empty() || out.target[0] != '/') out.target.insert(0, "/");
  return out;
}

// The target as configured, with only the bytes escaped that cannot stand in a request line.
std::string requestLineSafe(const std::string& target) {
  std::string out;
  for (unsigned char c : target) {
    if (c > 0x20 && c < 0x7f) {
      out.push_back(static_cast<char>(c));
    } else {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", c);
      out += escaped;
    }
  }
  return out;
}

// The socket a call is using, so that another thread can cut the call short: the library's own
// stop is not safe against a request in flight on another thread. A duplicate is kept, so the
// socket cannot be closed and its number reused between the two threads.
class CallSocket {
 public:
  ~CallSocket() {
    if (fd_ != sockets::kNoSocket) sockets::Close(fd_);
  }
  void Use(socket_t sock) {
    std::lock_guard lock(mu_);
    if (fd_ != sockets::kNoSocket) sockets::Close(fd_);
    fd_ = sockets::Duplicate(sock);
    if (cut_ && fd_ != sockets::kNoSocket) sockets::ShutdownBoth(fd_);
  }
  void Cut() {
    std::lock_guard lock(mu_);
    cut_ = true;
    if (fd_ != sockets::kNoSocket) sockets::ShutdownBoth(fd_);
  }

 private:
  std::mutex mu_;
  socket_t fd_ = sockets::kNoSocket;
  bool cut_ = false;
};

struct Answer {
  int status = 0;
  std::string body;
  std::string readError = "<nil>";  // what cut the body short, as an error prints when there is none
};

// A plain GET of `url` within kExitCallbackTime; nullopt when no answer came at all.
std::optional<Answer> get(const std::string& url) {
  auto parts = splitUrl(url);
  if (!parts) return std::nullopt;
  try {
    auto client = std::make_shared<httplib::Client>(parts->origin);
    if (!client->is_valid()) return std::nullopt;
    client->set_follow_location(true);
    client->set_url_encode(false);
    client->set_connection_timeout(kExitCallbackTime);
    client->set_read_timeout(kExitCallbackTime);
    client->set_write_timeout(kExitCallbackTime);
    // The library bounds each read, not the whole call: the call runs on a thread of its own, and
    // when time is up its socket is shut down under it.
    auto socket = std::make_shared<CallSocket>();
    client->set_socket_options([socket](socket_t sock) { socket->Use(sock); });
    auto answer = std::make_shared<Answer>();
    auto status = std::make_shared<std::optional<int>>();
    auto call = std::async(std::launch::async, [client, answer, status, target = requestLineSafe(parts->target)] {
      bool cut = false;
      auto res = client->Get(
          target, httplib::Headers{},
          [&](const httplib::Response& r) {
            *status = r.status;
            return true;
          },
          [&](const char* data, size_t n) {
            size_t room = kExitCallbackBodyBytes - answer->body.size();
            answer->body.append(data, std::min(n, room));
            cut = n > room;
            return !cut;
          });
      if (res) *status = res->status;
      if (!res) {
        answer->readError = cut ? util::Sprintf("body longer than %zu bytes, not read further", kExitCallbackBodyBytes)
                            : res.error() == httplib::Error::Read ? "unexpected EOF"
                                                                  : httplib::to_string(res.error());
      }
    });
    bool timedOut = call.wait_for(kExitCallbackTime) == std::future_status::timeout;
    if (timedOut) socket->Cut();
    call.wait();
    if (!*status) return std::nullopt;
    answer->status = **status;
    if (timedOut)
      answer->readError =
          util::Sprintf("no complete answer within %llds", static_cast<long long>(kExitCallbackTime.count()));
    return *answer;
  } catch (const std::exception&) {  // the library throws on URLs it cannot use
    return std::nullopt;
  }
}

}  // namespace

namespace {
std::atomic<void (*)(int)> exitHook{nullptr};
}  // namespace

void OnProcessExit(void (*hook)(int code)) { exitHook = hook; }

void ExitProcess(int code) {
  if (auto hook = exitHook.load()) hook(code);
  std::fflush(nullptr);
  std::_Exit(code);
}

util::Error HandleExit(const std::string& cb, util::Logger& logger, int code, bool immediately) {
  if (!cb.empty()) {
    auto answer = get(cb);
    if (!answer) {
      util::Error err = util::Error::Format("the main program cannot exit because the %s call failed", cb.c_str());
      logger.Errorf("%s", err.c_str());
      return err;
    }
    logger.Infof("exit callback got %d, %s, %s", answer->status, util::Escape(answer->body).c_str(),
                 answer->readError.c_str());
  }
  if (immediately) ExitProcess(code);
  std::thread([code] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ExitProcess(code);
  }).detach();
  return {};
}

}  // namespace strell
