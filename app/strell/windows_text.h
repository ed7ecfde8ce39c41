#pragma once
// Text and paths between this program's UTF-8 and Windows' UTF-16.
#include <string>

namespace strell {

std::wstring Utf8ToWide(const std::string& s);
std::string WideToUtf8(const std::wstring& w);

// The full path of this program's executable file.
std::wstring ExecutablePath();

}  // namespace strell
