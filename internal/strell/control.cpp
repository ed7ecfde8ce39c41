#include "internal/strell/control.h"

#include <httplib.h>
#include <sys/socket.h>

#include <asio/io_context.hpp>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <thread>

#include "internal/strell/diagnostics.h"
#include "internal/strell/form_values.h"
#include "pkg/socks/exit.h"
#include "pkg/util/listen.h"

namespace strell {
namespace {

// The server has no time limits; this is the longest wait the server library can express.
constexpr auto kNoTimeLimit = std::chrono::hours(24 * 24);

// Runs every connection on a thread of its own: an idle keep-alive connection or a "reload" waiting
// for the token queue must never hold up other requests, as a fixed pool would.
class ThreadPerConnection final : public httplib::TaskQueue {
 public:
  void enqueue(std::function<void()> fn) override {
    {
      std::lock_guard lock(mu_);
      ++running_;
    }
    std::thread([this, fn = std::move(fn)] {
      fn();
      std::lock_guard lock(mu_);
      if (--running_ == 0) idle_.notify_all();
    }).detach();
  }
  void shutdown() override {
    std::unique_lock lock(mu_);
    idle_.wait(lock, [this] { return running_ == 0; });
  }

 private:
  std::mutex mu_;
  std::condition_variable idle_;
  size_t running_ = 0;
};

// The request's parameters: those of a form body first, then those of the query string.
FormValues formOf(const httplib::Request& req) {
  FormValues form;
  std::string type = req.get_header_value("Content-Type");
  type = type.substr(0, type.find(';'));
  type.erase(type.find_last_not_of(" \t") + 1);
  for (char& c : type) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (type == "application/x-www-form-urlencoded") ParseQuery(req.body, form);
  if (size_t q = req.target.find('?'); q != std::string::npos) ParseQuery(std::string_view(req.target).substr(q + 1), form);
  return form;
}

// Answers one "/signal" request; the body of the answer.
std::string signal(socks::LocalConfig& conf, util::Logger& log, const FormValues& form) {
  std::string action = FirstValue(form, "action");
  if (action == "status") return "running";
  if (action == "reload") {
    std::string token = FirstValue(form, "token"), openid = FirstValue(form, "openid");
    if (token.empty() || openid.empty()) {
      std::string body = util::Sprintf("invalid singal action:%s parmas(token:%s, openid:%s)", action.c_str(),
                                       util::MaskSecret(token).c_str(), openid.c_str());
      log.Errorf("%s", body.c_str());
      return body;
    }
    conf.UpdateToken(openid, token);
    return "got";
  }
  if (action == "exit") {
    util::Error err = socks::HandleExit(conf.ExitCb, log, 0, false);
    return err ? err.Text() : "got";
  }
  std::string body = util::Sprintf("invalid singal action:%s", action.c_str());
  log.Errorf("%s", body.c_str());
  return body;
}

// Opens `address` once to learn where to listen: the server library cannot take over a listening
// socket, and this gives the client's usual "listen tcp ..." errors.
util::Result<asio::ip::tcp::endpoint> listenEndpoint(const std::string& address) {
  asio::io_context io;
  auto listener = util::Listen(io, address);
  if (listener.err) return {{}, listener.err};
  std::error_code ec;
  auto endpoint = listener.value->local_endpoint(ec);
  if (ec) return {{}, util::Error::Format("listen tcp %s: %s", address.c_str(), ec.message().c_str())};
  return {endpoint, {}};
}

bool isLoopback(const asio::ip::address& address) {
  if (address.is_v6() && address.to_v6().is_v4_mapped())
    return asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6()).is_loopback();
  return address.is_loopback();
}

// Routes "/signal" and the diagnostics pages; everything else gets the usual not-found answer.
void route(httplib::Server& server, std::shared_ptr<socks::LocalConfig> conf, std::shared_ptr<util::Logger> log) {
  // The method is not examined: every method the server library routes reaches the handler.
  // Patterns are regular expressions matched against the whole path, so "/signal/" is not "/signal".
  httplib::Server::Handler handleSignal = [conf, log](const httplib::Request& req, httplib::Response& res) {
    res.set_content(signal(*conf, *log, formOf(req)), "text/plain; charset=utf-8");
  };
  server.Get("/signal", handleSignal)
      .Post("/signal", handleSignal)
      .Put("/signal", handleSignal)
      .Delete("/signal", handleSignal)
      .Patch("/signal", handleSignal)
      .Options("/signal", handleSignal);
  AddDiagnosticsPages(server);
  server.set_error_handler([](const httplib::Request&, httplib::Response& res) {
    if (res.status == 404) res.set_content("404 page not found\n", "text/plain; charset=utf-8");
  });
}

}  // namespace

util::Error ServeControl(std::shared_ptr<socks::LocalConfig> conf) {
  std::shared_ptr<util::Logger> log = conf->Logger();
  httplib::Server server;
  int listenFd = -1;
  server.set_socket_options([&listenFd](socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    listenFd = sock;
  });
  server.new_task_queue = [] { return new ThreadPerConnection; };
  server.set_read_timeout(kNoTimeLimit)
      .set_write_timeout(kNoTimeLimit)
      .set_keep_alive_timeout(std::chrono::duration_cast<std::chrono::seconds>(kNoTimeLimit).count())
      .set_keep_alive_max_count(std::numeric_limits<size_t>::max());
  route(server, conf, log);

  log->Infof("control services listen %s", conf->CtlAddr.c_str());
  auto endpoint = listenEndpoint(conf->CtlAddr);
  if (endpoint.err) return endpoint.err;
  if (!isLoopback(endpoint.value.address()))
    log->Warnf("control services on %s have no authentication and are reachable from other hosts", conf->CtlAddr.c_str());
  if (!server.bind_to_port(endpoint.value.address().to_string(), endpoint.value.port()))
    return util::Error::Format("listen tcp %s: bind: failed", conf->CtlAddr.c_str());
  // The library listens with a backlog of 5; a burst of connections would wait for SYN retries.
  ::listen(listenFd, SOMAXCONN);
  server.listen_after_bind();
  return util::Error::Format("control services on %s stopped", conf->CtlAddr.c_str());
}

}  // namespace strell
