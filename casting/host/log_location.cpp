/*
 * Picks the folder the host logs into and gets its properties file ready. TemplateDirectory finds
 * the folder holding the template, PrepareLogLocation creates the log folder and copies the
 * template in if needed, and PointPropertiesAtLogFile then adds the log file's path to that copy.
 * The last step relies on the folder ending with "/", which a successful PrepareLogLocation
 * ensures. Filesystem failures are mostly returned as text or false.
 */
#include "casting/host/log_location.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace dravik {
namespace {

namespace fs = std::filesystem;

// The user's configuration folder, as the application-data folder stands for it: empty when neither
// $XDG_CONFIG_HOME nor $HOME names one.
std::string ConfigHome() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  // A relative or empty value falls through to HOME, so "rel" with HOME=/h gives /h/.config.
  if (xdg != nullptr && xdg[0] == '/') return xdg;
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return std::string(home) + "/.config";
  return "";
}

// A refusal carries only its reason; notes gathered before it are dropped.
LogLocation Failed(std::string why) { return LogLocation{false, "", std::move(why)}; }

}  // namespace

LogLocation PrepareLogLocation(const char* logDir, const std::string& templateDir) {
  const bool custom = logDir != nullptr && logDir[0] != '\0';
  std::string directory;
  std::vector<std::string> notes;
  if (custom) {
    directory = logDir;
    if (directory.back() != '/') directory += '/';
    notes.push_back("The des_loaction is " + directory);
  } else {
    const std::string home = ConfigHome();
    if (home.empty()) return Failed("no configuration folder: neither XDG_CONFIG_HOME nor HOME is set");
    directory = home + "/NexoClient/";
  }
  // The file name's sizeof is 18 with its NUL, so a directory of 242 bytes, slash included, just
  // fits 260. Checked before anything is created, so a refused folder leaves nothing on disk.
  const size_t longest = directory.size() + sizeof(kLogFileName);  // NUL included
  if (longest > kMaxLogPath) {
    return Failed("log folder too long: " + std::to_string(longest) + " bytes with its log file, at most " +
                  std::to_string(kMaxLogPath));
  }
  std::error_code error;
  fs::create_directories(directory, error);
  if (error || !fs::is_directory(directory)) return Failed("cannot create " + directory + ": " + error.message());
  const fs::path properties = directory + kPropertiesName;
  // With properties already present the template is not looked at, so it may be missing.
  if (fs::exists(properties, error)) return LogLocation{true, directory, "", std::move(notes)};
  const fs::path source = fs::path(templateDir) / kPropertiesName;
  if (custom) notes.push_back("src location " + source.string());
  // skip_existing: a file that appeared meanwhile is still never replaced.
  fs::copy_file(source, properties, fs::copy_options::skip_existing, error);
  if (error) return Failed("cannot copy " + source.string() + ": " + error.message());
  return LogLocation{true, directory, "", std::move(notes)};
}

// Matches per line, so the key and the path must stand on the same one. Lines naming another file
// are kept, and ours is added after them.
bool PointPropertiesAtLogFile(const std::string& directory) {
  const std::string path = directory + kPropertiesName;
  const std::string target = directory + kLogFileName;
  std::string text;
  {
    std::ifstream in(path, std::ios::binary);
    // Opening for append would create a missing file; this earlier read is what makes one fail
    // instead.
    if (!in) return false;
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string_view line(text.data() + start, end - start);
    if (line.find(kLogFileKey) != std::string_view::npos && line.find(target) != std::string_view::npos) return true;
    start = end + 1;
  }
  std::ofstream out(path, std::ios::binary | std::ios::app);
  if (!out) return false;
  // A last line without its end would run into ours and spoil both.
  if (!text.empty() && text.back() != '\n') out << '\n';
  out << kLogFileKey << '=' << target << '\n';
  // Flushing first lets a failed write show in the result, not only a failed open.
  return static_cast<bool>(out.flush());
}

std::string TemplateDirectoryFor(const std::string& program, const std::string& workingDirectory) {
  const fs::path path(program);
  const std::string name = path.filename().string();
  // Only the file name is tested, so /opt/node/bin/tool is not taken for the runtime.
  if (name.find("node") != std::string::npos || name.find("electron") != std::string::npos) return workingDirectory;
  const fs::path beside = path.parent_path();
  const fs::path installed = beside / ".." / "share" / "ovra-sender";
  std::error_code error;
  if (!fs::exists(beside / kPropertiesName, error) && fs::exists(installed / kPropertiesName, error)) {
    // Turns /p/bin/../share/ovra-sender into /p/share/ovra-sender by text alone.
    return installed.lexically_normal().string();
  }
  return beside.string();
}

std::string TemplateDirectory() {
  std::error_code error;
  const fs::path program = fs::read_symlink("/proc/self/exe", error);
  std::error_code cwdError;
  const std::string workingDirectory = fs::current_path(cwdError).string();
  if (error) return workingDirectory;
  return TemplateDirectoryFor(program.string(), workingDirectory);
}

}  // namespace dravik
