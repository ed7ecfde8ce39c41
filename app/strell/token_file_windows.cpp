#include "app/strell/token_file_read.h"
#include "app/strell/windows_text.h"

#include <windows.h>

#include <system_error>

namespace strell {
namespace {

std::string systemMessage(DWORD code) {
  return std::error_code(static_cast<int>(code), std::system_category()).message();
}

}  // namespace

util::Result<std::string> ReadTokenBytes(const std::string& path, size_t limit) {
  auto fail = [](const std::string& why) { return util::Result<std::string>{"", util::Error::New(why)}; };
  // Paths are UTF-8, as everywhere in these programs.
  HANDLE file = CreateFileW(Utf8ToWide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return fail(systemMessage(GetLastError()));
  // A pipe or a console would wait for a writer; only a file on a disk is read.
  if (GetFileType(file) != FILE_TYPE_DISK) {
    CloseHandle(file);
    return fail("not a regular file");
  }
  std::string token(limit, '\0');
  size_t got = 0;
  while (got < token.size()) {
    DWORD n = 0;
    if (!ReadFile(file, token.data() + got, static_cast<DWORD>(token.size() - got), &n, nullptr)) {
      DWORD saved = GetLastError();
      CloseHandle(file);
      return fail(systemMessage(saved));
    }
    if (n == 0) break;
    got += n;
  }
  CloseHandle(file);
  token.resize(got);
  return {std::move(token), {}};
}

}  // namespace strell
