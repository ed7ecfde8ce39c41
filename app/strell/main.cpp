// strell: the secure-access client. Parses its command line, then runs the client until it fails,
// is told to exit, or is interrupted.
#include <iostream>

#include "app/strell/options.h"
#include "internal/strell/fire.h"
#include "pkg/cipher/kinds.h"
#include "pkg/socks/session.h"

namespace {

// The service object: interactive runs only on this platform.
class program {
 public:
  explicit program(strell::StrellOptions options) : options_(std::move(options)) {}

  util::Error Start() {
    const strell::StrellOptions& o = options_;
    auto setOpts = [&o](socks::LocalConfig& conf) {
      conf.LAddr = o.localAddr;
      conf.RAddr = o.remoteAddr;
      conf.SetCredentials(o.openid, o.token);
      conf.Exit = o.exit;
      conf.ExitCb = o.exitCb;
      conf.CtlAddr = o.ctlAddr;
      conf.NextCipher = o.NextCipher();
    };
    if (o.global) return util::Error::New("global mode is not available in this build");
    return strell::Fire(setOpts);
  }

 private:
  strell::StrellOptions options_;
};

}  // namespace

int main(int argc, char** argv) {
  cipher::RegisterCiphers();
  auto parsed = strell::ParseCommandLine(util::cli::ArgsOf(argc, argv), util::cli::ProcessEnvironment(), std::cout, std::cerr);
  if (auto* done = std::get_if<util::cli::Exit>(&parsed)) return done->status;
  auto& options = std::get<strell::StrellOptions>(parsed);
  socks::SetCipherSettings({options.tableKey, options.nextCipherKey});

  // Start serves until the client fails; an interrupt ends the process by the default handling.
  program p(std::move(options));
  util::Error err = p.Start();
  std::cerr << err.Text() << std::endl;
  return 1;
}
