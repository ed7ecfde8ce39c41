// The C library's own words (strerror), as every POSIX program prints them.
#include "pkg/util/tcp_conn.h"

#include <cctype>

namespace util {

std::string SystemErrorText(const std::error_code& ec) {
  std::string text = ec.message();
  if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return text;
}

}  // namespace util
