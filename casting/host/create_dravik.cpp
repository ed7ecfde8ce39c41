// The library's one export: prepares logging, then builds the host object around the real pipeline.
#include <cstdio>
#include <cwchar>
#include <new>
#include <string>

#include "casting/control/ctrl/ovra_sender_itf.h"
#include "casting/host/dravik.h"
#include "casting/host/log_location.h"
#include "casting/platform/zelog/zelog.h"
#include "casting/platform/zelog/zelog_line.h"

namespace {

// The pipeline's and the protocol stack's trace hooks, both forwarded unchanged to the trace sink.
void ForwardPipraTrace(unsigned level, const char* fmt, va_list args) { trace_fun(level, fmt, args); }
void ForwardSenderTrace(int level, const char* fmt, va_list args) {
  trace_fun(static_cast<unsigned>(level), fmt, args);
}

std::wstring Widen(const std::string& text) {
  std::mbstate_t state{};
  const char* source = text.c_str();
  std::wstring wide(text.size() + 1, L'\0');
  const size_t n = std::mbsrtowcs(wide.data(), &source, wide.size(), &state);
  if (n == static_cast<size_t>(-1)) return std::wstring(text.begin(), text.end());  // bytes as they are
  wide.resize(n);
  return wide;
}

}  // namespace

DravikIntf* createDravik(const DravikPara* para) {
  if (para == nullptr) return nullptr;
  const bool custom = para->logDir != nullptr && para->logDir[0] != '\0';
  const dravik::LogLocation location = dravik::PrepareLogLocation(para->logDir, dravik::TemplateDirectory());
  if (!location.ok) {
    if (custom) std::printf("can not create Dravik instance due to GreateCustomLogLoaction failed\n");
    std::fprintf(stderr, "Dravik: %s\n", location.error.c_str());
    return nullptr;
  }
  dravik::PointPropertiesAtLogFile(location.directory);  // a file that cannot be opened keeps its settings
  logModuleInitByConfigFileW(Widen(location.directory + dravik::kPropertiesName).c_str(), L"nexo_cm");
  for (const std::string& note : location.notes) ZELOG_LINE(4, "%s", note.c_str());
  set_pipra_tracefun(ForwardPipraTrace);
  SetOvraSenderTrace(ForwardSenderTrace);

  const int localBits = para->weakNetFt ? dravik::kWeakNetBits : dravik::kPlainNetBits;
  auto* host = new (std::nothrow) dravik::Dravik(*para, location.directory, localBits, createPipra);
  if (host != nullptr && para->encodeSceneConfig != nullptr) host->SetEncodeSceneConf(para->encodeSceneConfig);
  return host;
}
