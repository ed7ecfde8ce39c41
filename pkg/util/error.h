#pragma once
// Error values in the style the whole access client uses: an error is either empty (no error) or a
// readable text, optionally wrapping the error that caused it. Callers wrap a callee's error with a
// fixed prefix that names their step, and the text reads prefix then cause; `Is` looks through the
// wrapping for a known sentinel.
#include <cstdarg>
#include <memory>
#include <string>

namespace util {

// Extra data an error may carry (for example a page to show instead of a failure); found with As.
struct ErrorDetail {
  virtual ~ErrorDetail() = default;
};

class Error {
 public:
  Error() = default;

  // A new error with a fixed text (a sentinel when kept in a static).
  static Error New(std::string text);
  // A new error whose text is formatted printf-style.
  static Error Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
  // A new error that wraps `cause` (Is sees through it): the printf-style prefix, then the cause's
  // text ("socks: next cipher - " gives "socks: next cipher - <cause>").
  static Error Wrap(const Error& cause, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
  // A new error with exactly `text` that wraps `cause`.
  static Error WrapText(const Error& cause, std::string text);
  // A new error with a fixed text that carries `detail`.
  static Error WithDetail(std::string text, std::shared_ptr<const ErrorDetail> detail);

  explicit operator bool() const { return node_ != nullptr; }
  // The text, or "" for no error.
  const std::string& Text() const;
  const char* c_str() const { return Text().c_str(); }
  // The error this one wraps, if any.
  Error Cause() const;
  // True when this error is `target` or wraps it, compared by identity.
  bool Is(const Error& target) const;
  // The first detail of type T in the chain, or null.
  template <typename T>
  std::shared_ptr<const T> As() const {
    for (auto n = node_; n; n = n->cause) {
      if (auto d = std::dynamic_pointer_cast<const T>(n->detail)) return d;
    }
    return nullptr;
  }

  bool operator==(const Error& other) const { return node_ == other.node_; }

 private:
  struct Node {
    std::string text;
    std::shared_ptr<const Node> cause;
    std::shared_ptr<const ErrorDetail> detail;
  };
  explicit Error(std::shared_ptr<const Node> node) : node_(std::move(node)) {}
  std::shared_ptr<const Node> node_;
};

// printf-style formatting into a std::string.
std::string Sprintf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string Vsprintf(const char* fmt, va_list args);

template <typename T>
struct Result {
  T value{};
  Error err;
};

}  // namespace util
