// A second X client for tests: where the pointer is, and the button presses and releases on the root window.
#pragma once

#include <string>
#include <utility>
#include <vector>

typedef struct _XDisplay Display;

namespace casting_testing {

class XObserver {
 public:
  // Connects to display and selects button events on its root window; ok() is false when it cannot.
  explicit XObserver(const std::string& display);
  ~XObserver();
  XObserver(const XObserver&) = delete;
  XObserver& operator=(const XObserver&) = delete;

  bool ok() const { return display_ != nullptr; }
  Display* display() const { return display_; }
  std::pair<int, int> Pointer();
  // Presses as +button and releases as -button, in the order seen. The round trip reads everything the
  // server queued before it.
  std::vector<int> ButtonEvents();

 private:
  Display* display_ = nullptr;
};

}  // namespace casting_testing
