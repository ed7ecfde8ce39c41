// The Windows process API; the C runtime's heap gives no report of its own.
#include "internal/strell/process_report.h"

#include <windows.h>

#include <psapi.h>
#include <tlhelp32.h>

namespace strell {

std::string ProcessThreads() {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return "";
  const DWORD self = GetCurrentProcessId();
  long long count = 0;
  THREADENTRY32 entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
    if (entry.th32OwnerProcessID == self) ++count;
  }
  CloseHandle(snapshot);
  return std::to_string(count);
}

long long ResidentBytes() {
  PROCESS_MEMORY_COUNTERS memory{};
  if (!GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof memory)) return 0;
  return static_cast<long long>(memory.WorkingSetSize);
}

std::string AllocatorReport() {
  return "<malloc version=\"0\" report=\"none: the Windows C runtime heap has no report\"/>\n";
}

}  // namespace strell
