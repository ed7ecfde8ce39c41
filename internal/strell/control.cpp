#include "internal/strell/control.h"

#include <httplib.h>

#include "pkg/socks/exit.h"
#include "pkg/util/dial.h"

namespace strell {
namespace {

// The first value of a parameter from the query string or a form body; "" when missing.
std::string param(const httplib::Request& req, const char* name) {
  return req.has_param(name) ? req.get_param_value(name, 0) : std::string();
}

std::string signal(socks::LocalConfig& conf, util::Logger& log, const httplib::Request& req) {
  std::string action = param(req, "action");
  if (action == "status") return "running";
  if (action == "reload") {
    std::string token = param(req, "token"), openid = param(req, "openid");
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

}  // namespace

util::Error ServeControl(std::shared_ptr<socks::LocalConfig> conf) {
  auto log = conf->Logger();
  std::string host, port;
  if (util::Error err = util::SplitHostPort(conf->CtlAddr, host, port)) return util::Error::WrapText(err, "listen tcp " + err.Text());
  if (host.empty()) host = "0.0.0.0";

  httplib::Server server;
  server.Get("/signal", [&](const httplib::Request& req, httplib::Response& res) {
    res.set_content(signal(*conf, *log, req), "text/plain; charset=utf-8");
  });
  server.Post("/signal", [&](const httplib::Request& req, httplib::Response& res) {
    res.set_content(signal(*conf, *log, req), "text/plain; charset=utf-8");
  });
  log->Infof("control services listen %s", conf->CtlAddr.c_str());
  if (!server.bind_to_port(host, std::atoi(port.c_str())))
    return util::Error::Format("listen tcp %s: bind: address already in use", conf->CtlAddr.c_str());
  server.listen_after_bind();
  return util::Error::Format("control server on %s stopped", conf->CtlAddr.c_str());
}

}  // namespace strell
