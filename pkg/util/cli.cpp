#include "pkg/util/cli.h"

#include <unistd.h>

#include <algorithm>
#include <optional>
#include <ostream>
#include <stdexcept>

#include "pkg/util/error.h"
#include "pkg/util/logger.h"

namespace util::cli {
namespace {

// Every App gets these two flags; asking for one prints the help or the version and ends the run.
Flag HelpFlag() { return Flag{.kind = FlagKind::Switch, .name = "help", .aliases = {"h"}, .usage = "show this help"}; }
Flag VersionFlag() {
  return Flag{.kind = FlagKind::Switch, .name = "version", .aliases = {"v"}, .usage = "print the version"};
}

bool Names(const Flag& flag, std::string_view name) {
  return flag.name == name || std::find(flag.aliases.begin(), flag.aliases.end(), name) != flag.aliases.end();
}

std::optional<bool> ParseTruth(std::string_view text) {
  for (std::string_view on : {"1", "t", "T", "true", "True", "TRUE"}) {
    if (text == on) return true;
  }
  for (std::string_view off : {"0", "f", "F", "false", "False", "FALSE"}) {
    if (text == off) return false;
  }
  return std::nullopt;
}

std::string_view TrimBlanks(std::string_view text) {
  constexpr std::string_view kBlanks = " \t\n\r\v\f";
  size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

std::vector<std::string> SplitList(std::string_view text) {
  std::vector<std::string> items;
  for (;;) {
    size_t comma = text.find(',');
    items.emplace_back(TrimBlanks(text.substr(0, comma)));
    if (comma == std::string_view::npos) return items;
    text.remove_prefix(comma + 1);
  }
}

// A text in double quotes with quotes and backslashes escaped.
std::string Quote(std::string_view text) {
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') quoted.push_back('\\');
    quoted.push_back(c);
  }
  quoted.push_back('"');
  return quoted;
}

std::string JoinQuoted(const std::vector<std::string>& items) {
  std::string joined;
  for (const auto& item : items) {
    if (!joined.empty()) joined += ", ";
    joined += Quote(item);
  }
  return joined;
}

// How the help text shows a name: one dash for a letter, two otherwise (both forms are accepted).
std::string Dashed(const std::string& name) { return (name.size() == 1 ? "-" : "--") + name; }

void LogError(std::ostream& err, std::string_view message) {
  err << util::LogLine(util::Level::Error, "", message) << std::flush;
}

}  // namespace

// Fills a Context from the defaults, then the environment, then the command line.
class Parser {
 public:
  explicit Parser(const App& app) {
    for (const Flag& flag : app.flags) Add(flag);
    Add(HelpFlag());
    Add(VersionFlag());
  }

  Error ApplyEnvironment(const Environment& env) {
    for (auto& value : ctx_.values_) {
      if (value.flag.envVar.empty()) continue;
      auto found = env.find(value.flag.envVar);
      if (found == env.end()) continue;
      const std::string& text = found->second;
      switch (value.flag.kind) {
        case FlagKind::String: value.text = text; break;
        case FlagKind::Switch: {
          std::optional<bool> on = text.empty() ? false : ParseTruth(text);
          if (!on) {
            return Error::Format(
                "invalid boolean value %s for %s (flag %s): want 1, t, T, true, True, TRUE, 0, f, F, false, "
                "False or FALSE",
                Quote(text).c_str(), value.flag.envVar.c_str(), value.flag.name.c_str());
          }
          value.on = *on;
          break;
        }
        case FlagKind::StringList: value.list = SplitList(text); break;
      }
      value.set = true;
    }
    return {};
  }

  // Reads flags up to the first non-flag argument or "--"; what follows is left as Args().
  Error ApplyArgs(std::span<const std::string> args) {
    size_t i = 0;
    while (i < args.size()) {
      std::string_view arg = args[i];
      if (arg.size() < 2 || arg[0] != '-') break;
      size_t dashes = arg[1] == '-' ? 2 : 1;
      if (arg.size() == dashes) {  // "--"
        ++i;
        break;
      }
      ++i;
      std::string_view name = arg.substr(dashes);
      if (name[0] == '-' || name[0] == '=') return Error::Format("bad flag syntax: %s", std::string(arg).c_str());
      std::optional<std::string> joined;
      if (size_t eq = name.find('='); eq != std::string_view::npos) {
        joined.emplace(name.substr(eq + 1));
        name = name.substr(0, eq);
      }
      Context::Value* value = Find(name);
      if (!value) return Error::Format("flag provided but not defined: -%s", std::string(name).c_str());

      if (value->flag.kind == FlagKind::Switch) {
        std::optional<bool> on = joined ? ParseTruth(*joined) : true;
        if (!on) {
          return Error::Format("invalid boolean value %s for -%s", Quote(*joined).c_str(), std::string(name).c_str());
        }
        value->on = *on;
      } else {
        if (!joined) {
          if (i == args.size()) return Error::Format("flag needs an argument: -%s", std::string(name).c_str());
          joined = args[i++];
        }
        if (value->flag.kind == FlagKind::String) {
          value->text = std::move(*joined);
        } else {
          // The first value on the command line replaces the default and the environment's list.
          size_t index = static_cast<size_t>(value - ctx_.values_.data());
          if (!listFromArgs_[index]) value->list.clear();
          listFromArgs_[index] = true;
          value->list.push_back(std::move(*joined));
        }
      }
      value->set = true;
    }
    ctx_.args_.assign(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
    return {};
  }

  bool HelpAsked() const { return ctx_.values_.end()[-2].on; }
  bool VersionAsked() const { return ctx_.values_.back().on; }

  std::vector<std::string> MissingRequired() const {
    std::vector<std::string> missing;
    for (const auto& value : ctx_.values_) {
      if (value.flag.required && !value.set && !AlternativeSet(value.flag)) missing.push_back(value.flag.name);
    }
    return missing;
  }

  // The first pair of flags given together although one stands in for the other.
  Error Conflict() const {
    for (const auto& value : ctx_.values_) {
      if (!value.set || !AlternativeSet(value.flag)) continue;
      const Flag& other = Find(value.flag.alternative)->flag;
      return Error::Format("flags %s%s and %s%s exclude each other: give one", value.flag.name.c_str(),
                           Variable(value.flag).c_str(), other.name.c_str(), Variable(other).c_str());
    }
    return {};
  }

  Context Take() { return std::move(ctx_); }

 private:
  void Add(const Flag& flag) {
    ctx_.values_.push_back(
        Context::Value{.flag = flag, .text = flag.defaultText, .on = flag.defaultOn, .list = flag.defaultList});
    listFromArgs_.push_back(false);
  }

  Context::Value* Find(std::string_view name) {
    for (auto& value : ctx_.values_) {
      if (Names(value.flag, name)) return &value;
    }
    return nullptr;
  }
  const Context::Value* Find(std::string_view name) const { return const_cast<Parser*>(this)->Find(name); }

  bool AlternativeSet(const Flag& flag) const {
    if (flag.alternative.empty()) return false;
    const Context::Value* other = Find(flag.alternative);
    if (!other) throw std::logic_error("flag " + flag.name + " names no flag as its alternative");
    return other->set;
  }

  static std::string Variable(const Flag& flag) { return flag.envVar.empty() ? "" : " ($" + flag.envVar + ")"; }

  Context ctx_;
  std::vector<bool> listFromArgs_;  // per flag: a list value came from the command line
};

const Context::Value& Context::Find(std::string_view name, FlagKind kind) const {
  for (const auto& value : values_) {
    if (!Names(value.flag, name)) continue;
    if (value.flag.kind != kind) throw std::logic_error("flag " + value.flag.name + " read as another kind");
    return value;
  }
  throw std::logic_error("no flag named " + std::string(name));
}

const std::string& Context::String(std::string_view name) const { return Find(name, FlagKind::String).text; }

bool Context::Switch(std::string_view name) const { return Find(name, FlagKind::Switch).on; }

const std::vector<std::string>& Context::StringList(std::string_view name) const {
  return Find(name, FlagKind::StringList).list;
}

bool Context::IsSet(std::string_view name) const {
  for (const auto& value : values_) {
    if (Names(value.flag, name)) return value.set;
  }
  throw std::logic_error("no flag named " + std::string(name));
}

Outcome Parse(const App& app, std::span<const std::string> args, const Environment& env, std::ostream& out,
              std::ostream& err) {
  Parser parser(app);
  if (Error e = parser.ApplyEnvironment(env)) {
    LogError(err, e.Text());
    return Exit{1};
  }
  if (Error e = parser.ApplyArgs(args)) {
    out << "Incorrect Usage. " << e.Text() << "\n\n" << HelpText(app) << std::flush;
    LogError(err, e.Text());
    return Exit{1};
  }
  if (parser.HelpAsked()) {
    out << HelpText(app) << std::flush;
    return Exit{0};
  }
  if (parser.VersionAsked()) {
    out << app.name << " version " << app.version << '\n' << std::flush;
    return Exit{0};
  }
  if (std::vector<std::string> missing = parser.MissingRequired(); !missing.empty()) {
    out << HelpText(app) << std::flush;
    std::string names;
    for (const auto& name : missing) names += (names.empty() ? "" : ", ") + name;
    LogError(err, (missing.size() == 1 ? "Required flag " : "Required flags ") + Quote(names) + " not set");
    return Exit{1};
  }
  if (Error e = parser.Conflict()) {
    LogError(err, e.Text());
    return Exit{1};
  }
  return parser.Take();
}

std::string HelpText(const App& app) {
  std::vector<std::pair<std::string, std::string>> rows;  // flag forms, description
  std::vector<Flag> flags = app.flags;
  flags.push_back(HelpFlag());
  flags.push_back(VersionFlag());
  for (const Flag& flag : flags) {
    if (flag.hidden) continue;
    std::string placeholder = flag.kind == FlagKind::Switch ? "" : " value";
    std::string forms = Dashed(flag.name) + placeholder;
    for (const auto& alias : flag.aliases) forms += ", " + Dashed(alias) + placeholder;
    std::string about = flag.usage;
    if (flag.kind == FlagKind::String && !flag.defaultText.empty()) {
      about += " (default: " + Quote(flag.defaultText) + ")";
    }
    if (flag.kind == FlagKind::StringList && !flag.defaultList.empty()) {
      about += " (default: " + JoinQuoted(flag.defaultList) + ")";
    }
    if (flag.kind == FlagKind::Switch && flag.name != "help" && flag.name != "version") {
      about += flag.defaultOn ? " (default: on)" : " (default: off)";
    }
    if (flag.kind == FlagKind::StringList) about += " (may be repeated)";
    if (flag.required) about += flag.alternative.empty() ? " (required)" : " (required, or --" + flag.alternative + ")";
    if (!flag.envVar.empty()) about += " [$" + flag.envVar + "]";
    rows.emplace_back(std::move(forms), std::move(about));
  }
  size_t width = 0;
  for (const auto& row : rows) width = std::max(width, row.first.size());

  std::string text = "Usage: " + app.name + " [options] [arguments...]\n" + app.usage + "\n\nOptions:\n";
  for (const auto& [forms, about] : rows) {
    text += "  " + forms + std::string(width - forms.size() + 3, ' ') + about + "\n";
  }
  return text;
}

std::vector<std::string> ArgsOf(int argc, const char* const* argv) {
  if (argc < 1) return {};
  return std::vector<std::string>(argv + 1, argv + argc);
}

Environment ProcessEnvironment() {
  Environment env;
  for (char** entry = environ; entry && *entry; ++entry) {
    std::string_view text = *entry;
    size_t eq = text.find('=');
    if (eq == std::string_view::npos) continue;
    env.emplace(text.substr(0, eq), text.substr(eq + 1));  // the first of duplicates wins, as with getenv
  }
  return env;
}

std::optional<std::chrono::seconds> Seconds(std::string_view text) {
  long long n = 0;
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string_view::npos)
    return std::nullopt;
  for (char c : text) n = n * 10 + (c - '0');
  if (n == 0) return std::nullopt;
  return std::chrono::seconds(n);
}

}  // namespace util::cli
