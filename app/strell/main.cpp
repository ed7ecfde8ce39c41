// strell: the secure-access client. Parses its command line, then runs the client until it fails,
// is told to exit, or is interrupted.
#include <iostream>
#include <mutex>

#include "app/strell/options.h"
#include "internal/strell/exit.h"
#include "internal/strell/fire.h"
#include "pkg/cipher/kinds.h"
#include "pkg/notify/notify.h"
#include "pkg/socks/session.h"
#include "pkg/util/descriptor_limit.h"
#include "pkg/util/logger.h"
#include "pkg/util/stop_request.h"

namespace {

// The service object. This platform runs it interactively only; there is no service controller.
class program {
 public:
  explicit program(strell::StrellOptions options) : options_(std::move(options)) {}

  // Interactive runs keep the working directory as it is.
  util::Error Init() { return {}; }
  util::Error Stop() {
    std::call_once(stopped_, [] {});
    return {};
  }

  util::Error Start() {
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
    if (o.global) return strell::FireDance(o.tunDevice, o.routes, setOpts);
    return strell::Fire(setOpts);
  }

 private:
  strell::StrellOptions options_;
  std::once_flag stopped_;
};

// Runs the program interactively: Init, Start, then (should Start ever return without an error)
// wait for an interrupt or a terminate request (a signal, or a console event on Windows) and Stop.
// Requests are waited for only after Start, so until then an interrupt ends the process by the
// default handling.
util::Error runInteractive(program& p) {
  if (util::Error err = p.Init()) return err;
  if (util::Error err = p.Start()) return err;
  util::HoldStopRequests(util::kInterrupt | util::kTerminate);
  util::WaitForStopRequest(util::kInterrupt | util::kTerminate);
  return p.Stop();
}

int run(int argc, char** argv) {
  util::RaiseDescriptorLimit();
  notify::StoppingOnSignals();
  cipher::RegisterCiphers();
  auto parsed =
      strell::ParseCommandLine(util::cli::ArgsOf(argc, argv), util::cli::ProcessEnvironment(), std::cout, std::cerr);
  if (auto* done = std::get_if<util::cli::Exit>(&parsed)) return done->status;
  auto& options = std::get<strell::StrellOptions>(parsed);

  program p(std::move(options));
  if (util::Error err = runInteractive(p)) {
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
