#include "internal/strell/control.h"

#include <httplib.h>

#include <cctype>
#include <chrono>

#include "internal/strell/diagnostics.h"
#include "internal/strell/exit.h"
#include "internal/strell/form_values.h"
#include "internal/strell/metrics.h"
#include "internal/strell/request_origin.h"
#include "pkg/httpserve/bind.h"
#include "pkg/httpserve/bounded_server.h"
#include "pkg/httpserve/not_found.h"
#include "pkg/metrics/exposition.h"

namespace strell {
namespace {

using namespace std::chrono_literals;

// The front end's requests are small and quick; a page or program that holds connections, sends
// slowly or sends much is cut off. "exit" may wait for the exit callback (kExitCallbackTime)
// before it answers, which reads no more of the request.
constexpr httpserve::ServerLimits kControlLimits{
    .connections = 64,
    .requestTime = 10s,
    .requestBytes = 16 * 1024,
    .requestsPerConnection = 100,
    .idleTime = 5s,
    .writeTime = 5s,
};

// The request's parameters: those of a form body first, then those of the query string.
FormValues formOf(const httplib::Request& req) {
  FormValues form;
  std::string type = req.get_header_value("Content-Type");
  type = type.substr(0, type.find(';'));
  type.erase(type.find_last_not_of(" \t") + 1);
  for (char& c : type) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (type == "application/x-www-form-urlencoded") ParseQuery(req.body, form);
  if (size_t q = req.target.find('?'); q != std::string::npos)
    ParseQuery(std::string_view(req.target).substr(q + 1), form);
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
    util::Error err = HandleExit(conf.ExitCb, log, 0, false);
    return err ? err.Text() : "got";
  }
  std::string body = util::Sprintf("invalid singal action:%s", action.c_str());
  log.Errorf("%s", body.c_str());
  return body;
}

std::optional<std::string> header(const httplib::Request& req, const char* name) {
  if (!req.has_header(name)) return std::nullopt;
  return req.get_header_value(name);
}

// Refuses, before anything is routed or a body is read, every request a web page may have sent.
void guard(httplib::Server& server, std::shared_ptr<const RequestOrigin> origin, std::shared_ptr<util::Logger> log) {
  server.set_pre_routing_handler([origin, log](const httplib::Request& req, httplib::Response& res) {
    RequestHeaders h{header(req, "Host"), header(req, "Origin"), header(req, "Sec-Fetch-Site")};
    std::string refusal = origin->Refusal(h);
    if (refusal.empty()) return httplib::Server::HandlerResponse::Unhandled;
    log->Warnf("control request refused, %s: %s %s Host %s Origin %s from %s", refusal.c_str(),
               util::Quote(req.method).c_str(), util::Quote(req.path).c_str(), util::Quote(h.host.value_or("")).c_str(),
               util::Quote(h.origin.value_or("")).c_str(), req.remote_addr.c_str());
    res.status = 403;
    res.set_content("403 forbidden: " + refusal + "\n", "text/plain; charset=utf-8");
    return httplib::Server::HandlerResponse::Handled;
  });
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
  server.Get("/metrics", [counters = conf->Counters](const httplib::Request&, httplib::Response& res) {
    res.set_content(ClientMetricsText(*counters), metrics::kContentType);
  });
  AddDiagnosticsPages(server, conf->Counters);
  httpserve::AnswerNotFoundInPlainText(server);
}

}  // namespace

util::Error ServeControl(std::shared_ptr<socks::LocalConfig> conf, const std::function<void()>& listening) {
  std::shared_ptr<util::Logger> log = conf->Logger();
  httpserve::BoundedServer server(kControlLimits);
  route(server, conf, log);

  log->Infof("control services listen %s", conf->CtlAddr.c_str());
  auto bound = httpserve::Bind(server, conf->CtlAddr, *log, "control services");
  if (bound.err) return util::Error::Wrap(bound.err, "control endpoint: ");
  guard(server, std::make_shared<RequestOrigin>(conf->CtlAddr, bound.value, conf->CtlAllowOrigins), log);
  if (listening) listening();
  server.listen_after_bind();
  return util::Error::Format("control services on %s stopped", conf->CtlAddr.c_str());
}

}  // namespace strell
