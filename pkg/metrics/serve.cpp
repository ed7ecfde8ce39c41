/*
 * Binds on the caller's thread, so that a failed bind comes back as the result, and only then
 * leaves the serving to a detached thread.
 */
#include "pkg/metrics/serve.h"

#include <thread>

#include "pkg/httpserve/bind.h"
#include "pkg/httpserve/bounded_server.h"
#include "pkg/httpserve/not_found.h"
#include "pkg/metrics/exposition.h"

namespace metrics {

util::Error Serve(const std::string& address, std::function<std::string()> page, std::shared_ptr<util::Logger> log) {
  auto server = std::make_shared<httpserve::BoundedServer>();
  server->Get("/metrics", [page = std::move(page)](const httplib::Request&, httplib::Response& res) {
    res.set_content(page(), kContentType);
  });
  httpserve::AnswerNotFoundInPlainText(*server);
  const std::string bound = httpserve::LoopbackByDefault(address);
  if (auto bind = httpserve::Bind(*server, bound, *log, "metrics"); bind.err)
    return util::Error::Wrap(bind.err, "metrics: ");
  log->Infof("metrics listen %s", bound.c_str());
  // The captured copies keep the server and the log alive after Serve returns; listen_after_bind
  // blocks while serving, so the error line appears only once it ends.
  std::thread([server, log, bound] {
    server->listen_after_bind();
    log->Errorf("metrics on %s stopped", bound.c_str());
  }).detach();
  return {};
}

}  // namespace metrics
