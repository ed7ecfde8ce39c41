#pragma once
// A small command-line flag parser for our programs: string, switch and string-list flags with
// aliases, defaults, environment-variable fallbacks, required and hidden flags, and a built-in
// "version"/"v" flag. Parsing is a pure function of the arguments and an environment map, writing
// only to the two streams it is given, so that every path can be checked in-process.
#include <chrono>
#include <iosfwd>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace util::cli {

enum class FlagKind { String, Switch, StringList };

// One flag. Only the default member that matches `kind` is read.
struct Flag {
  FlagKind kind = FlagKind::String;
  std::string name{};
  std::vector<std::string> aliases{};
  std::string usage{};
  std::string envVar{};  // empty: no environment fallback
  std::string defaultText{};
  bool defaultOn = false;
  std::vector<std::string> defaultList{};
  bool required = false;  // must be given on the command line or through envVar, default or not
  bool hidden = false;    // left out of the help text
  // A flag that stands in for this one: it satisfies `required`, and the two may not both be given.
  std::string alternative{};
};

// The application record: what the help text and the version flag print, and the flags.
struct App {
  std::string name{};
  std::string usage{};    // one line
  std::string version{};  // printed by --version
  std::vector<Flag> flags{};
};

using Environment = std::map<std::string, std::string, std::less<>>;

// The parsed values of every flag of an App, looked up by name or alias. Looking up a name the
// App does not declare, or with the accessor of another kind, is a programming error and throws
// std::logic_error.
class Context {
 public:
  const std::string& String(std::string_view name) const;
  bool Switch(std::string_view name) const;
  const std::vector<std::string>& StringList(std::string_view name) const;
  // True when the flag was given on the command line or its environment variable is set.
  bool IsSet(std::string_view name) const;
  // The arguments after the flags (parsing stops at the first non-flag argument or after "--").
  const std::vector<std::string>& Args() const { return args_; }

 private:
  friend class Parser;
  struct Value {
    Flag flag{};
    std::string text{};
    bool on = false;
    std::vector<std::string> list{};
    bool set = false;
  };
  const Value& Find(std::string_view name, FlagKind kind) const;

  std::vector<Value> values_;  // one per App flag, in flag order
  std::vector<std::string> args_;
};

// The run stops here with this process exit status.
struct Exit {
  int status = 0;
};

// Either run the program with the parsed Context, or stop with an exit status.
using Outcome = std::variant<Context, Exit>;

// Parses `args` (without the program name) against `app`, falling back to `env` for flags with an
// environment variable. The outcome is Exit{0} after printing the help for --help (-h) or the
// version for --version (-v), Exit{1} after reporting a usage error, a malformed switch value,
// missing required flags or two flags that exclude each other, and the Context otherwise. Help and
// version text go to `out`; an error that ends the run is written to `err` as one error line of
// the log (util::LogLine).
Outcome Parse(const App& app, std::span<const std::string> args, const Environment& env, std::ostream& out,
              std::ostream& err);

// The help text, laid out as help2man reads it: "Usage:", the usage line, then "Options:" with every
// flag that is not hidden, its default and its environment variable.
std::string HelpText(const App& app);

// A flag's value as a whole number of seconds above 0 ("300"); nullopt otherwise.
std::optional<std::chrono::seconds> Seconds(std::string_view text);

// Adapters from the process: its arguments after the program name, and its environment.
std::vector<std::string> ArgsOf(int argc, const char* const* argv);
Environment ProcessEnvironment();

}  // namespace util::cli
