// Winsock's errors in the words the Linux build prints (glibc's strerror), so that the programs'
// errors, logs and records read the same on both; anything else in the system's own words, without
// the closing full stop and line end Windows puts after them.
#include "pkg/util/tcp_conn.h"

#include <winsock2.h>

#include <asio/error.hpp>
#include <cctype>
#include <utility>

namespace util {

std::string SystemErrorText(const std::error_code& ec) {
  static const std::pair<std::error_code, const char*> kWords[] = {
      {asio::error::connection_refused, "connection refused"},
      {asio::error::address_in_use, "address already in use"},
      {asio::error::connection_reset, "connection reset by peer"},
      {asio::error::connection_aborted, "software caused connection abort"},
      {asio::error::timed_out, "connection timed out"},
      {asio::error::network_unreachable, "network is unreachable"},
      {asio::error::host_unreachable, "no route to host"},
      {asio::error::network_down, "network is down"},
      {asio::error::not_connected, "transport endpoint is not connected"},
      {asio::error::broken_pipe, "broken pipe"},
      {asio::error::no_descriptors, "too many open files"},
      {asio::error::access_denied, "permission denied"},
      {asio::error::address_family_not_supported, "address family not supported by protocol"},
      {asio::error::operation_aborted, "operation canceled"},
      {asio::error::host_not_found, "host not found (authoritative)"},
      {asio::error::host_not_found_try_again, "host not found (non-authoritative), try again later"},
      {std::error_code(WSAEADDRNOTAVAIL, asio::error::get_system_category()), "cannot assign requested address"},
  };
  for (const auto& [code, words] : kWords) {
    if (ec == code) return words;
  }
  std::string text = ec.message();
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == '.' || text.back() == ' '))
    text.pop_back();
  if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return text;
}

}  // namespace util
