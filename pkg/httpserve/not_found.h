#pragma once
// The not-found answer of our HTTP servers (cpp-httplib), in plain text as the front end expects.
#include <httplib.h>

namespace httpserve {

inline void AnswerNotFoundInPlainText(httplib::Server& server) {
  server.set_error_handler([](const httplib::Request&, httplib::Response& res) {
    if (res.status == 404) res.set_content("404 page not found\n", "text/plain; charset=utf-8");
  });
}

}  // namespace httpserve
