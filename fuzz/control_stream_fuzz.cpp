// A receiver's control connection: the TCP stream cut into chunks of sizes the input chooses, put
// back together into NUL-ended message texts by the transport and handed to a client session, which
// parses each one and answers it as it would a receiver (with no connection, its answers go nowhere).
#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "casting/base/ov_log.h"
#include "casting/control/ctrl/ovra2_client_session.h"
#include "casting/control/ctrl/ovra2_client_tcp_tran.h"

namespace {

void Quiet(int, const char*, va_list) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static const bool quiet = (ovra::ovLogSetTrace(Quiet), true);
  (void)quiet;
  ovra::OvraCtxSettings settings;
  ovra::Ovra2ClientSession session(nullptr, nullptr, settings);
  ovra::Ovra2ClientTcpTran transport(session);
  const size_t chunk = size_t(data[0]) * 16 + 1;  // up to beyond the transport's buffer
  const char* stream = reinterpret_cast<const char*>(data) + 1;
  for (size_t left = size - 1; left > 0;) {
    size_t n = std::min(chunk, left);
    transport.onData(stream, n);
    stream += n;
    left -= n;
  }
  return 0;
}
