#include "internal/strell/control.h"

#include <httplib.h>

#include <cctype>
#include <chrono>
#include <limits>

#include "internal/strell/diagnostics.h"
#include "internal/strell/form_values.h"
#include "internal/strell/metrics.h"
#include "pkg/httpserve/bind.h"
#include "pkg/httpserve/not_found.h"
#include "pkg/httpserve/thread_per_connection.h"
#include "pkg/metrics/exposition.h"
#include "pkg/socks/exit.h"

namespace strell {
namespace {

// The server has no time limits; this is the longest wait the server library can express.
constexpr auto kNoTimeLimit = std::chrono::hours(24 * 24);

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

// Routes "/signal", "/metrics" and the diagnostics pages; everything else gets the usual not-found
// answer.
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
  server.Get("/metrics", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(ClientMetricsText(), metrics::kContentType);
  });
  AddDiagnosticsPages(server);
  httpserve::AnswerNotFoundInPlainText(server);
}

}  // namespace

util::Error ServeControl(std::shared_ptr<socks::LocalConfig> conf) {
  std::shared_ptr<util::Logger> log = conf->Logger();
  httplib::Server server;
  server.new_task_queue = [] { return new httpserve::ThreadPerConnection; };
  server.set_read_timeout(kNoTimeLimit)
      .set_write_timeout(kNoTimeLimit)
      .set_keep_alive_timeout(std::chrono::duration_cast<std::chrono::seconds>(kNoTimeLimit).count())
      .set_keep_alive_max_count(std::numeric_limits<size_t>::max());
  route(server, conf, log);

  log->Infof("control services listen %s", conf->CtlAddr.c_str());
  if (util::Error err = httpserve::Bind(server, conf->CtlAddr, *log, "control services")) return err;
  server.listen_after_bind();
  return util::Error::Format("control services on %s stopped", conf->CtlAddr.c_str());
}

}  // namespace strell
