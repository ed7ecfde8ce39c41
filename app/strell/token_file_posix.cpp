#include "app/strell/token_file_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace strell {

util::Result<std::string> ReadTokenBytes(const std::string& path, size_t limit) {
  auto fail = [](const std::string& why) { return util::Result<std::string>{"", util::Error::New(why)}; };
  // Without O_NONBLOCK a FIFO nobody writes to would hold the start for ever.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return fail(std::error_code(errno, std::system_category()).message());
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return fail("not a regular file");
  }
  std::string token(limit, '\0');
  size_t got = 0;
  while (got < token.size()) {
    ssize_t n = read(fd, token.data() + got, token.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int saved = errno;
      close(fd);
      return fail(std::error_code(saved, std::system_category()).message());
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  close(fd);
  token.resize(got);
  return {std::move(token), {}};
}

}  // namespace strell
