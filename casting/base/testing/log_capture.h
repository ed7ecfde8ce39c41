#pragma once
// Records every line of the stack's log facility for tests. The first use installs the hook.

#include <mutex>
#include <string>
#include <vector>

namespace ovra {

class LogCapture {
 public:
  struct Line {
    int level;
    std::string text;  // without the "file(line): " prefix
  };

  static LogCapture& instance();

  void clear();
  std::vector<Line> lines() const;
  // Lines whose text equals text exactly, at the given level.
  size_t count(int level, const std::string& text) const;
  // Lines whose text contains part, at any level.
  size_t countContaining(const std::string& part) const;
  // Every recorded line, for failure messages.
  std::string dump() const;

  void add(int level, const std::string& line);

 private:
  LogCapture() = default;
  mutable std::mutex lock_;
  std::vector<Line> lines_;
};

}  // namespace ovra
