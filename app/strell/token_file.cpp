#include "app/strell/token_file.h"

#include "app/strell/token_file_read.h"
#include "pkg/util/logger.h"

namespace strell {

util::Result<std::string> ReadTokenFile(const std::string& path) {
  auto fail = [&path](const std::string& why) {
    return util::Result<std::string>{"", util::Error::New("token-file " + util::Quote(path) + ": " + why)};
  };
  // One byte past the limit tells a file at the limit from a larger one.
  auto read = ReadTokenBytes(path, kTokenFileLimit + 1);
  if (read.err) return fail(read.err.Text());
  std::string token = std::move(read.value);
  if (token.size() > kTokenFileLimit) return fail("larger than " + std::to_string(kTokenFileLimit) + " bytes");
  while (!token.empty() && (token.back() == '\n' || token.back() == '\r')) token.pop_back();
  if (token.empty()) return fail("empty");
  return {std::move(token), {}};
}

}  // namespace strell
