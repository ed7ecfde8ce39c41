// Under the service manager: strell reports start-pending, runs in its executable's folder with its
// log lines appended to strell.log there (a service has no console), reports running once its
// listeners are up, and stops on the manager's stop or shutdown. Started any other way it runs as a
// console program.
#include <windows.h>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "app/strell/service.h"
#include "app/strell/windows_text.h"
#include "internal/strell/exit.h"
#include "pkg/notify/ready_windows.h"
#include "pkg/util/logger.h"

namespace strell {
namespace {

constexpr DWORD kPendingWaitHint = 30'000;  // ms; the listeners are up long before

std::mutex mu;
std::condition_variable changed;
ServiceProgram* running = nullptr;
SERVICE_STATUS_HANDLE statusHandle = nullptr;
SERVICE_STATUS status{};
bool stopRequested = false;
bool startEnded = false;
util::Error runError;    // the run's, read by RunService once the dispatcher returns
util::Error startError;  // Start's, under mu

// `exitCode` above 0 is strell's own exit status, which the manager shows as a service-specific code.
void reportLocked(DWORD state, int exitCode = 0) {
  if (status.dwCurrentState == SERVICE_STOPPED) return;  // said once, with the code that counts
  const bool pending = state == SERVICE_START_PENDING || state == SERVICE_STOP_PENDING;
  status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
  status.dwCurrentState = state;
  status.dwControlsAccepted = state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN : 0;
  status.dwWin32ExitCode = exitCode ? ERROR_SERVICE_SPECIFIC_ERROR : NO_ERROR;
  status.dwServiceSpecificExitCode = static_cast<DWORD>(exitCode);
  status.dwCheckPoint = pending ? status.dwCheckPoint + 1 : 0;
  status.dwWaitHint = pending ? kPendingWaitHint : 0;
  if (statusHandle) SetServiceStatus(statusHandle, &status);
}

void report(DWORD state, int exitCode = 0) {
  std::lock_guard lock(mu);
  reportLocked(state, exitCode);
}

DWORD WINAPI onControl(DWORD control, DWORD, void*, void*) {
  switch (control) {
    case SERVICE_CONTROL_STOP:
    case SERVICE_CONTROL_SHUTDOWN: {
      std::lock_guard lock(mu);
      stopRequested = true;
      reportLocked(SERVICE_STOP_PENDING);
      changed.notify_all();
      return NO_ERROR;
    }
    case SERVICE_CONTROL_INTERROGATE: {
      std::lock_guard lock(mu);
      SetServiceStatus(statusHandle, &status);
      return NO_ERROR;
    }
    default: return ERROR_CALL_NOT_IMPLEMENTED;
  }
}

util::Error systemError(const char* what) {
  return util::Error::New(std::string(what) + ": " + std::system_category().message(static_cast<int>(GetLastError())));
}

// Working directory and log file of a service run.
util::Error settleIn() {
  const std::wstring path = ExecutablePath();
  const std::wstring folder = path.substr(0, path.find_last_of(L"\\/"));
  if (folder.empty() || !SetCurrentDirectoryW(folder.c_str())) return systemError("change to the program's folder");
  // A service starts without standard handles, and the C library's stderr cannot be reopened then:
  // the loggers write to the log file instead.
  FILE* log = _wfopen(L"strell.log", L"ab");
  if (!log) return util::Error::New(std::string("open strell.log: ") + std::strerror(errno));
  std::setvbuf(log, nullptr, _IONBF, 0);  // a line is on disk when logged
  util::SetLogOutput(log);
  return {};
}

// Where an operator looks when a service would not start; the log file may be what failed.
void toEventLog(const util::Error& err) {
  HANDLE source = RegisterEventSourceW(nullptr, L"strell");
  if (!source) return;
  std::string text = "strell: " + err.Text();
  const char* strings[] = {text.c_str()};
  ReportEventA(source, EVENTLOG_ERROR_TYPE, 0, 1, nullptr, 1, 0, strings, nullptr);
  DeregisterEventSource(source);
}

void WINAPI serviceMain(DWORD, LPWSTR*) {
  statusHandle = RegisterServiceCtrlHandlerExW(L"strell", onControl, nullptr);
  if (!statusHandle) {
    runError = systemError("register with the service manager");
    return;
  }
  report(SERVICE_START_PENDING);
  // The client may end the process itself (the control endpoint's exit, a refused token with
  // --exit): the manager is told first, or it would count the end as a crash.
  OnProcessExit([](int code) { report(SERVICE_STOPPED, code); });
  notify::OnReady([] { report(SERVICE_RUNNING); });

  util::Error err = settleIn();
  if (!err) err = running->Init();
  if (!err) {
    std::thread([] {
      util::Error ended = running->Start();
      std::lock_guard lock(mu);
      startError = std::move(ended);
      startEnded = true;
      changed.notify_all();
    }).detach();
    std::unique_lock lock(mu);
    changed.wait(lock, [] { return stopRequested || startEnded; });
    err = startError;
    if (!startEnded) {
      lock.unlock();
      err = running->Stop();
    }
  }
  runError = err;  // logged by the caller
  if (err) toEventLog(err);
  report(SERVICE_STOPPED, err ? 1 : 0);
}

}  // namespace

util::Error RunService(ServiceProgram& program) {
  running = &program;
  wchar_t name[] = L"strell";
  SERVICE_TABLE_ENTRYW table[] = {{name, serviceMain}, {nullptr, nullptr}};
  if (StartServiceCtrlDispatcherW(table)) return runError;
  if (GetLastError() == ERROR_FAILED_SERVICE_CONTROLLER_CONNECT) return RunInteractive(program);
  return systemError("start the service dispatcher");
}

}  // namespace strell
