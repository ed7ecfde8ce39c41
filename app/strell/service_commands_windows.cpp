// "strell service install [flags...]", "strell service remove" and "strell service status". The
// service runs as the local system account and starts with the system; a token given on the install
// command line goes to a file only the system account and administrators can open.
#include <windows.h>

#include <sddl.h>

#include <chrono>
#include <ostream>
#include <thread>

#include "app/strell/options.h"
#include "app/strell/service.h"
#include "app/strell/service_arguments.h"
#include "app/strell/windows_text.h"
#include "pkg/util/cli.h"
#include "pkg/util/logger.h"

namespace strell {
namespace {

constexpr wchar_t kName[] = L"strell";
constexpr wchar_t kDisplayName[] = L"strell secure-access client";
constexpr wchar_t kDescription[] =
    L"Local SOCKS5 listener whose every connection reaches the access gateway through an authenticated tunnel.";
// Protected: no access inherited from the folder above; full access for SYSTEM and Administrators only.
constexpr wchar_t kPrivateAccess[] = L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";
constexpr auto kStopWait = std::chrono::seconds(30);

class ServiceHandle {
 public:
  explicit ServiceHandle(SC_HANDLE h) : h_(h) {}
  ~ServiceHandle() {
    if (h_) CloseServiceHandle(h_);
  }
  ServiceHandle(const ServiceHandle&) = delete;
  ServiceHandle& operator=(const ServiceHandle&) = delete;
  SC_HANDLE get() const { return h_; }
  explicit operator bool() const { return h_ != nullptr; }

 private:
  SC_HANDLE h_;
};

std::string lastError() { return std::system_category().message(static_cast<int>(GetLastError())); }

int fail(std::ostream& err, const std::string& message) {
  err << util::LogLine(util::Level::Error, "", message) << std::flush;
  return 1;
}

std::wstring privateFolder() {
  wchar_t programData[MAX_PATH];
  DWORD n = GetEnvironmentVariableW(L"ProgramData", programData, MAX_PATH);
  std::wstring base = (n > 0 && n < MAX_PATH) ? std::wstring(programData, n) : L"C:\\ProgramData";
  return base + L"\\strell";
}

std::wstring privateTokenPath() { return privateFolder() + L"\\token"; }

std::wstring fullPath(const std::string& path) {
  std::wstring w = Utf8ToWide(path);
  DWORD n = GetFullPathNameW(w.c_str(), 0, nullptr, nullptr);
  if (n == 0) return w;
  std::wstring full(n, L'\0');
  n = GetFullPathNameW(w.c_str(), n, full.data(), nullptr);
  full.resize(n);
  return full;
}

// The token, in a new file under the private folder; the error text when it cannot be written.
std::string writePrivateToken(const std::string& token) {
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(kPrivateAccess, SDDL_REVISION_1, &sd, nullptr)) {
    return "make the token file's access list: " + lastError();
  }
  SECURITY_ATTRIBUTES sa{sizeof sa, sd, FALSE};
  std::string problem;
  const std::wstring folder = privateFolder(), path = privateTokenPath();
  if (!CreateDirectoryW(folder.c_str(), &sa) &&
      (GetLastError() != ERROR_ALREADY_EXISTS || !SetFileSecurityW(folder.c_str(), DACL_SECURITY_INFORMATION, sd))) {
    problem = "make " + WideToUtf8(folder) + ": " + lastError();
  }
  if (problem.empty()) {
    DeleteFileW(path.c_str());  // a new file takes the access list given here; an old one keeps its own
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, &sa, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    if (file == INVALID_HANDLE_VALUE) {
      problem = "write " + WideToUtf8(path) + ": " + lastError();
    } else {
      if (!WriteFile(file, token.data(), static_cast<DWORD>(token.size()), &written, nullptr) ||
          written != token.size()) {
        problem = "write " + WideToUtf8(path) + ": " + lastError();
      }
      CloseHandle(file);
      if (!problem.empty()) DeleteFileW(path.c_str());
    }
  }
  LocalFree(sd);
  return problem;
}

void removePrivateToken() {
  DeleteFileW(privateTokenPath().c_str());
  RemoveDirectoryW(privateFolder().c_str());  // only when empty
}

ServiceHandle openManager(DWORD access) { return ServiceHandle(OpenSCManagerW(nullptr, nullptr, access)); }

int install(std::span<const std::string> flags, std::ostream& out, std::ostream& err) {
  auto parsed = ParseCommandLine(flags, util::cli::ProcessEnvironment(), out, err);
  if (auto* done = std::get_if<util::cli::Exit>(&parsed)) return done->status;
  const auto& options = std::get<StrellOptions>(parsed);

  ServiceHandle manager = openManager(SC_MANAGER_CONNECT | SC_MANAGER_CREATE_SERVICE);
  if (!manager) return fail(err, "service install: open the service manager (run as administrator): " + lastError());
  if (ServiceHandle(OpenServiceW(manager.get(), kName, SERVICE_QUERY_STATUS))) {
    return fail(err, "service strell is installed already; remove it first with: strell service remove");
  }
  std::wstring tokenFile;
  if (options.tokenFile.empty()) {
    if (std::string problem = writePrivateToken(options.token); !problem.empty()) {
      return fail(err, "service install: " + problem);
    }
    tokenFile = privateTokenPath();
  } else {
    tokenFile = fullPath(options.tokenFile);  // the service runs in another folder
  }
  std::vector<std::string> commandLine{WideToUtf8(ExecutablePath())};
  for (auto& arg : ServiceArguments(options, WideToUtf8(tokenFile))) commandLine.push_back(std::move(arg));
  const std::string line = WindowsCommandLine(commandLine);

  ServiceHandle service(CreateServiceW(manager.get(), kName, kDisplayName, SERVICE_CHANGE_CONFIG,
                                       SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START, SERVICE_ERROR_NORMAL,
                                       Utf8ToWide(line).c_str(), nullptr, nullptr, nullptr, nullptr, nullptr));
  if (!service) {
    std::string why = lastError();
    if (options.tokenFile.empty()) removePrivateToken();
    return fail(err, "service install: " + why);
  }
  SERVICE_DESCRIPTIONW description{const_cast<wchar_t*>(kDescription)};
  ChangeServiceConfig2W(service.get(), SERVICE_CONFIG_DESCRIPTION, &description);
  out << "service strell installed, to start with the system: " << line << "\n"
      << "start it now with: sc start strell\n"
      << std::flush;
  return 0;
}

bool waitStopped(SC_HANDLE service) {
  const auto deadline = std::chrono::steady_clock::now() + kStopWait;
  SERVICE_STATUS s{};
  while (QueryServiceStatus(service, &s) && s.dwCurrentState != SERVICE_STOPPED) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return s.dwCurrentState == SERVICE_STOPPED;
}

int remove(std::ostream& out, std::ostream& err) {
  ServiceHandle manager = openManager(SC_MANAGER_CONNECT);
  if (!manager) return fail(err, "service remove: open the service manager (run as administrator): " + lastError());
  ServiceHandle service(OpenServiceW(manager.get(), kName, SERVICE_STOP | SERVICE_QUERY_STATUS | DELETE));
  if (!service) {
    if (GetLastError() == ERROR_SERVICE_DOES_NOT_EXIST) return fail(err, "service strell is not installed");
    return fail(err, "service remove: " + lastError());
  }
  SERVICE_STATUS s{};
  if (QueryServiceStatus(service.get(), &s) && s.dwCurrentState != SERVICE_STOPPED) {
    ControlService(service.get(), SERVICE_CONTROL_STOP, &s);
    if (!waitStopped(service.get())) return fail(err, "service strell did not stop within 30 s; it is not removed");
  }
  if (!DeleteService(service.get())) return fail(err, "service remove: " + lastError());
  removePrivateToken();
  out << "service strell removed\n" << std::flush;
  return 0;
}

std::string stateText(const SERVICE_STATUS& s) {
  switch (s.dwCurrentState) {
    case SERVICE_RUNNING: return "running";
    case SERVICE_START_PENDING: return "starting";
    case SERVICE_STOP_PENDING: return "stopping";
    case SERVICE_STOPPED:
      if (s.dwWin32ExitCode == ERROR_SERVICE_SPECIFIC_ERROR) {
        return "stopped (exit status " + std::to_string(s.dwServiceSpecificExitCode) + ")";
      }
      if (s.dwWin32ExitCode != NO_ERROR) {
        return "stopped (" + std::system_category().message(static_cast<int>(s.dwWin32ExitCode)) + ")";
      }
      return "stopped";
    default: return "state " + std::to_string(s.dwCurrentState);
  }
}

// 0 when running, 3 when not (as an init script's status), 1 when it cannot be told.
int status(std::ostream& out, std::ostream& err) {
  ServiceHandle manager = openManager(SC_MANAGER_CONNECT);
  if (!manager) return fail(err, "service status: open the service manager: " + lastError());
  ServiceHandle service(OpenServiceW(manager.get(), kName, SERVICE_QUERY_STATUS));
  if (!service) {
    if (GetLastError() == ERROR_SERVICE_DOES_NOT_EXIST) return fail(err, "service strell is not installed");
    return fail(err, "service status: " + lastError());
  }
  SERVICE_STATUS s{};
  if (!QueryServiceStatus(service.get(), &s)) return fail(err, "service status: " + lastError());
  out << "service strell: " << stateText(s) << "\n" << std::flush;
  return s.dwCurrentState == SERVICE_RUNNING ? 0 : 3;
}

}  // namespace

std::optional<int> RunServiceCommand(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
  if (args.empty() || args[0] != "service") return std::nullopt;
  const std::string command = args.size() > 1 ? args[1] : "";
  if (command == "install") return install(args.subspan(2), out, err);
  if (command == "remove" && args.size() == 2) return remove(out, err);
  if (command == "status" && args.size() == 2) return status(out, err);
  return fail(err, "usage: strell service install FLAGS... | strell service remove | strell service status");
}

}  // namespace strell
