#include "pkg/util/error.h"

#include <cstdio>

namespace util {

std::string Vsprintf(const char* fmt, va_list args) {
  va_list copy;
  va_copy(copy, args);
  int n = std::vsnprintf(nullptr, 0, fmt, copy);
  va_end(copy);
  if (n <= 0) return {};
  std::string out(static_cast<size_t>(n), '\0');
  std::vsnprintf(out.data(), out.size() + 1, fmt, args);
  return out;
}

std::string Sprintf(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  std::string out = Vsprintf(fmt, args);
  va_end(args);
  return out;
}

Error Error::New(std::string text) {
  return Error(std::make_shared<const Node>(Node{std::move(text), nullptr, nullptr}));
}

Error Error::WithDetail(std::string text, std::shared_ptr<const ErrorDetail> detail) {
  return Error(std::make_shared<const Node>(Node{std::move(text), nullptr, std::move(detail)}));
}

Error Error::Format(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  std::string text = Vsprintf(fmt, args);
  va_end(args);
  return New(std::move(text));
}

Error Error::Wrap(const Error& cause, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  std::string text = Vsprintf(fmt, args);
  va_end(args);
  return WrapText(cause, std::move(text) + cause.Text());
}

Error Error::WrapText(const Error& cause, std::string text) {
  return Error(std::make_shared<const Node>(Node{std::move(text), cause.node_, nullptr}));
}

const std::string& Error::Text() const {
  static const std::string empty;
  return node_ ? node_->text : empty;
}

Error Error::Cause() const { return node_ ? Error(node_->cause) : Error(); }

bool Error::Is(const Error& target) const {
  for (auto n = node_; n; n = n->cause) {
    if (n == target.node_) return true;
  }
  return !node_ && !target.node_;
}

}  // namespace util
