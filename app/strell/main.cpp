// strell: the secure-access client. Parses its command line, then runs the client until it fails,
// is told to exit, or is interrupted.
#include <iostream>
#include <mutex>
#include <system_error>

#include "app/strell/options.h"
#include "app/strell/service.h"
#include "internal/strell/exit.h"
#include "internal/strell/fire.h"
#include "pkg/cipher/kinds.h"
#include "pkg/notify/notify.h"
#include "pkg/socks/session.h"
#include "pkg/util/descriptor_limit.h"
#include "pkg/util/logger.h"

namespace {

// The service object.
class program : public strell::ServiceProgram {
 public:
  explicit program(strell::StrellOptions options) : options_(std::move(options)) {}

  // The working directory is the wrapper's business: a service runs in its executable's folder.
  util::Error Init() override { return {}; }
  util::Error Stop() override {
    std::call_once(stopped_, [] {});
    return {};
  }

  util::Error Start() override {
    const strell::StrellOptions& o = options_;
    auto setOpts = [&o](socks::LocalConfig& conf) {
      conf.LAddr = o.localAddr;
      conf.RAddr = o.remoteAddr;
      conf.SetCredentials(o.openid, o.token);
      conf.Exit = o.exit;
      conf.ExitCb = o.exitCb;
      conf.CtlAddr = o.ctlAddr;
      conf.MetricsAddr = o.metricsAddr;
      conf.CtlAllowOrigins = o.ctlAllowOrigins;
      conf.IdleTimeout = *o.IdleTimeout();
      conf.NextCipher = o.NextCipher();
      conf.Keys = socks::MakeCipherSettings(o.tableKey, o.nextCipherKey);
    };
    try {
      strell::ProcessRuntime();
    } catch (const std::system_error& e) {
      return util::Error::Format("event loops: %s", e.what());
    }
    if (o.global) return strell::FireDance(o.tunDevice, o.routes, setOpts);
    return strell::Fire(setOpts);
  }

 private:
  strell::StrellOptions options_;
  std::once_flag stopped_;
};

int run(int argc, char** argv) {
  util::RaiseDescriptorLimit();
  notify::StoppingOnSignals();
  cipher::RegisterCiphers();
  const std::vector<std::string> args = util::cli::ArgsOf(argc, argv);
  if (auto status = strell::RunServiceCommand(args, std::cout, std::cerr)) return *status;
  auto parsed = strell::ParseCommandLine(args, util::cli::ProcessEnvironment(), std::cout, std::cerr);
  if (auto* done = std::get_if<util::cli::Exit>(&parsed)) return done->status;
  auto& options = std::get<strell::StrellOptions>(parsed);

  program p(std::move(options));
  if (util::Error err = strell::RunService(p)) {
    // Logged like every other line, with its time and level.
    util::NewDefaultLogger("[strell] ")->Errorf("%s", err.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

// I/O threads may still be running when run() returns: end without static destructors running
// under them.
int main(int argc, char** argv) { strell::ExitProcess(run(argc, argv)); }
