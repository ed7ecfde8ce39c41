#include "pkg/metrics/exposition.h"

#include "pkg/util/error.h"

namespace metrics {
namespace {

// The format escapes a backslash and a line feed everywhere, and a double quote inside label values.
std::string escape(const std::string& text, bool quoted) {
  std::string out;
  for (char c : text) {
    if (c == '\\')
      out += "\\\\";
    else if (c == '\n')
      out += "\\n";
    else if (c == '"' && quoted)
      out += "\\\"";
    else
      out += c;
  }
  return out;
}

}  // namespace

Family Single(std::string name, std::string help, Type type, double value) {
  return Family{std::move(name), std::move(help), type, {Sample{{}, value}}};
}

std::string Render(const std::vector<Family>& families) {
  std::string out;
  for (const Family& f : families) {
    out += "# HELP " + f.name + " " + escape(f.help, false) + "\n";
    static constexpr const char* kTypes[] = {" counter\n", " gauge\n", " histogram\n"};
    out += "# TYPE " + f.name + kTypes[static_cast<int>(f.type)];
    for (const Sample& s : f.samples) {
      out += f.name + s.suffix;
      if (!s.labels.empty()) {
        out += '{';
        for (size_t i = 0; i < s.labels.size(); ++i) {
          if (i > 0) out += ',';
          out += s.labels[i].first + "=\"" + escape(s.labels[i].second, true) + "\"";
        }
        out += '}';
      }
      // %.17g keeps every integer below 2^53 exact and in plain digits.
      out += util::Sprintf(" %.17g\n", s.value);
    }
  }
  return out;
}

}  // namespace metrics
