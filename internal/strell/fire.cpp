#include "internal/strell/fire.h"

#include <future>
#include <thread>

#include "internal/strell/control.h"
#include "internal/strell/exit.h"
#include "internal/strell/first_error.h"
#include "internal/strell/metrics.h"
#include "pkg/metrics/serve.h"
#include "pkg/notify/notify.h"
#include "pkg/socks/cipher_check.h"
#include "pkg/socks/local.h"
#include "pkg/socks/session.h"

namespace strell {

util::Runtime& ProcessRuntime() {
  static util::Runtime* runtime = new util::Runtime();  // lives until the process ends
  return *runtime;
}

util::Error Fire(const SetOpts& setOpts, util::Runtime* runtime,
                 std::function<void(std::shared_ptr<socks::Local>)> started, std::function<void()> ready) {
  util::Runtime& rt = runtime ? *runtime : ProcessRuntime();
  auto conf = socks::LocalConfig::New();
  setOpts(*conf);
  if (conf->LAddr.empty() || conf->RAddr.empty())
    return util::Error::Format("invalid local addr %s", conf->LAddr.c_str());
  if (!conf->Logger()) conf->SetLogger(util::NewDefaultLogger("[socks5] "));
  if (!conf->OnAuthRejected)
    conf->OnAuthRejected = [](util::Logger& log) { HandleExit("", log, kExitAuthFailed, true); };
  if (util::Error err = socks::CheckCipherKeys(conf->Keys)) return err;

  auto errors = std::make_shared<FirstError>();
  auto listening = notify::After(1 + !conf->CtlAddr.empty() + !conf->MetricsAddr.empty(), std::move(ready));
  if (!conf->MetricsAddr.empty()) {
    auto page = [counters = conf->Counters] { return ClientMetricsText(*counters); };
    if (util::Error err = metrics::Serve(conf->MetricsAddr, page, conf->Logger())) return err;
    listening();
  }
  std::thread([conf, errors, listening] {
    if (conf->CtlAddr.empty()) return;
    errors->Report(ServeControl(conf, listening));
  }).detach();
  std::thread([conf, errors, &rt, started, listening] {
    auto local = socks::NewLocal(conf, rt);
    if (started) started(local);
    errors->Report(local->ListenAndServe("tcp", conf->LAddr, listening));
  }).detach();
  return errors->Wait();
}

util::Result<std::string> formatSocksAddr(const std::string& addr) {
  size_t colon = addr.find(':');
  if (colon == std::string::npos || addr.find(':', colon + 1) != std::string::npos)
    return {"", util::Error::New("invalid proxy addr")};
  std::string host = addr.substr(0, colon);
  if (host.find_first_not_of(" \t\r\n\v\f") == std::string::npos) host = "127.0.0.1";
  return {util::Sprintf("socks5://%s:%s", host.c_str(), addr.substr(colon + 1).c_str()), {}};
}

}  // namespace strell
