#include "pkg/util/random.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdlib>

namespace util {

void RandomBytes(std::span<uint8_t> out) {
  size_t got = 0;
  while (got < out.size()) {
    ssize_t n = getrandom(out.data() + got, out.size() - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      std::abort();  // no random source: nothing secure can be done
    }
    got += static_cast<size_t>(n);
  }
}

}  // namespace util
