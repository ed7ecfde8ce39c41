/*
 * Exercises the log folder functions on real files under a scratch folder, with expectations
 * mostly held in tables of named cases. The fixture supplies a template and puts the environment
 * back, since the cases overwrite XDG_CONFIG_HOME and HOME for the whole process. Cases within one
 * test share the scratch folder, so they either use folders of their own or rebuild what they need
 * before each check.
 */
#include "casting/host/log_location.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

namespace dravik {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as "", the same as an empty one.
std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces the whole content. The temporary stream closes at the end of the statement, so the text
// is on file before the next read. The parent folder must already exist.
void Write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// A scratch folder with a template, and the environment the default folder is read from, restored afterwards.
class LogLocationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time apart; the removal below clears
    // what an earlier run with the same id may have left.
    root_ = fs::temp_directory_path() / ("log_location_" + std::to_string(getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "template");
    Write(root_ / "template" / kPropertiesName, "template\n");
    for (const char* name : {"XDG_CONFIG_HOME", "HOME"}) {
      const char* value = getenv(name);
      // Copies the value, because the pointer from getenv may not survive a later setenv. An unset
      // variable is stored as nullopt, so that TearDown unsets it again and does not leave it
      // empty.
      saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
  }
  void TearDown() override {
    for (const auto& [name, value] : saved_) {
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
    }
    fs::remove_all(root_);
  }
  std::string Template() const { return (root_ / "template").string(); }

  fs::path root_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(LogLocationTest, ChoosesCreatesAndFillsTheFolder) {
  const std::string r = root_.string();
  struct Case {
    const char* name;
    std::optional<std::string> xdg, home;
    std::string logDir;
    // "fits" stands for a folder that must be accepted but whose long name is not compared.
    std::string expected;  // "" when refused
  };
  // The two long names straddle the limit whatever the length of the root. The first has 241
  // bytes, 242 with the added slash, and 260 with the 18 of the log file name and its NUL. The
  // second comes to 261 and is refused. Accepted cases use different folders, so each one really
  // has the template copied.
  const Case cases[] = {
      {"default under XDG_CONFIG_HOME", r + "/xdg", r + "/home", "", r + "/xdg/NexoClient/"},
      {"default under HOME/.config", std::nullopt, r + "/home", "", r + "/home/.config/NexoClient/"},
      {"a relative XDG_CONFIG_HOME is ignored", "rel", r + "/home2", "", r + "/home2/.config/NexoClient/"},
      {"no configuration folder", std::nullopt, std::nullopt, "", ""},
      {"custom without a separator gets one", std::nullopt, std::nullopt, r + "/custom", r + "/custom/"},
      {"custom with a separator keeps one", std::nullopt, std::nullopt, r + "/custom2/", r + "/custom2/"},
      {"custom at the length limit", std::nullopt, std::nullopt,
       r + "/" + std::string(kMaxLogPath - sizeof(kLogFileName) - r.size() - 2, 'a'), "fits"},
      {"custom one byte too long", std::nullopt, std::nullopt,
       r + "/" + std::string(kMaxLogPath - sizeof(kLogFileName) - r.size() - 1, 'b'), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both variables are set or unset for every case, otherwise a value from the case before would
    // decide the result.
    if (c.xdg)
      setenv("XDG_CONFIG_HOME", c.xdg->c_str(), 1);
    else
      unsetenv("XDG_CONFIG_HOME");
    if (c.home)
      setenv("HOME", c.home->c_str(), 1);
    else
      unsetenv("HOME");
    testing::internal::CaptureStdout();
    const LogLocation location = PrepareLogLocation(c.logDir.c_str(), Template());
    EXPECT_EQ("", testing::internal::GetCapturedStdout()) << "library text on the host's standard output";
    if (c.expected.empty()) {
      EXPECT_FALSE(location.ok);
      EXPECT_FALSE(location.error.empty());
      if (!c.logDir.empty()) {
        // Holds because the length is checked before the folder is created.
        EXPECT_FALSE(fs::exists(c.logDir)) << "nothing is made for a refused folder";
      }
      continue;
    }
    // Ends the whole test at the first wrongly refused folder, as the checks below need a
    // directory.
    ASSERT_TRUE(location.ok) << location.error;
    if (c.expected != "fits") {
      EXPECT_EQ(c.expected, location.directory);
    }
    // What a custom folder is told goes to the trace log, never to the host's standard output.
    EXPECT_EQ(!c.logDir.empty(), !location.notes.empty());
    // The folder note comes first; the one about the template's source follows only when a copy is
    // needed.
    if (!c.logDir.empty()) EXPECT_EQ("The des_loaction is " + location.directory, location.notes.at(0));
    EXPECT_LE(location.directory.size() + sizeof(kLogFileName), kMaxLogPath);
    EXPECT_EQ("template\n", Read(location.directory + kPropertiesName));
  }
}

// The file's text differs from the template's, so a replacement would show in the content.
TEST_F(LogLocationTest, AnExistingPropertiesFileIsNeverReplaced) {
  const fs::path folder = root_ / "mine";
  fs::create_directories(folder);
  Write(folder / kPropertiesName, "my own\n");
  const LogLocation location = PrepareLogLocation(folder.c_str(), Template());
  ASSERT_TRUE(location.ok) << location.error;
  EXPECT_EQ("my own\n", Read(folder / kPropertiesName));
}

// The folder itself can be created, so the failure comes from the copy, and its message has to
// name the template path that was tried.
TEST_F(LogLocationTest, AMissingTemplateFailsAFolderWithoutProperties) {
  const LogLocation location = PrepareLogLocation((root_ / "empty").c_str(), (root_ / "nowhere").string());
  EXPECT_FALSE(location.ok);
  EXPECT_NE(std::string::npos, location.error.find("nowhere")) << location.error;
}

// An installed program finds the template the kit installs under share/, one beside it still comes first.
TEST_F(LogLocationTest, TheTemplateIsBesideTheProgramOrInstalledBesideItsFolder) {
  const fs::path bin = root_ / "prefix" / "bin";
  const fs::path installed = root_ / "prefix" / "share" / "ovra-sender";
  const std::string program = (bin / "ovra-send").string();
  const std::string cwd = (root_ / "cwd").string();
  // The two flags say which of the folders holds a properties file; both folders exist in every
  // case, so a folder alone must not count as a template.
  struct Case {
    const char* name;
    bool beside, inShare;
    std::string program, want;
  };
  // The node and electron rows leave templates where an ordinary program would find them, which
  // shows that the runtime's name is decided on first. The cwd folder is never created, since its
  // path is only passed through.
  const Case cases[] = {
      {"beside the program", true, true, program, bin.string()},
      {"installed only", false, true, program, installed.string()},
      {"neither: beside, where the error then points", false, false, program, bin.string()},
      {"node: the working directory", true, true, (bin / "node").string(), cwd},
      {"electron: the working directory", false, true, (bin / "electron").string(), cwd},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starting from an empty prefix keeps a template written for one case from being found in the
    // next.
    fs::remove_all(root_ / "prefix");
    fs::create_directories(bin);
    fs::create_directories(installed);
    if (c.beside) Write(bin / kPropertiesName, "beside\n");
    if (c.inShare) Write(installed / kPropertiesName, "installed\n");
    EXPECT_EQ(c.want, TemplateDirectoryFor(c.program, cwd));
  }
}

TEST_F(LogLocationTest, PropertiesAreToldTheLogFileOnce) {
  const std::string directory = (root_ / "props").string() + "/";
  fs::create_directories(directory);
  // The exact line expected in the file, without its end, as some cases place it before "\r\n".
  const std::string line = std::string(kLogFileKey) + "=" + directory + kLogFileName;
  struct Case {
    const char* name;
    std::string before, after;
  };
  // In the first row the carriage return stays part of the line and does not hinder the match, and
  // the unfinished "b=2" gains no line end because nothing is appended. The third row has the
  // right path under another key, which must not count as a match.
  const Case cases[] = {
      {"already names the log file: byte for byte unchanged", "a=1\r\n" + line + "\r\nb=2",
       "a=1\r\n" + line + "\r\nb=2"},
      {"names another file: gains a line at the end", std::string(kLogFileKey) + "=/elsewhere.log\n",
       std::string(kLogFileKey) + "=/elsewhere.log\n" + line + "\n"},
      {"the key without the file elsewhere on the line", "x=" + directory + kLogFileName + "\n",
       "x=" + directory + kLogFileName + "\n" + line + "\n"},
      {"a last line without its end is ended first", "a=1", "a=1\n" + line + "\n"},
      {"empty", "", line + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Write(directory + kPropertiesName, c.before);
    EXPECT_TRUE(PointPropertiesAtLogFile(directory));
    EXPECT_EQ(c.after, Read(directory + kPropertiesName));
    // The first run's own line must be recognised here, or every start of the host would add
    // another.
    EXPECT_TRUE(PointPropertiesAtLogFile(directory));
    EXPECT_EQ(c.after, Read(directory + kPropertiesName)) << "a second run changes nothing";
  }
  // A missing file must be reported, not created with our line alone.
  fs::remove(directory + kPropertiesName);
  EXPECT_FALSE(PointPropertiesAtLogFile(directory));
}

}  // namespace
}  // namespace dravik
