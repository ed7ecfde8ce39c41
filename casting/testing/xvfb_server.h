// A private Xvfb server for one test: started on a free display, monitors set through RandR, stopped at the end.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

typedef struct _XDisplay Display;

namespace casting_testing {

struct Monitor {
  std::string name;
  int x = 0, y = 0, width = 0, height = 0;
  bool primary = false;
};

class XvfbServer {
 public:
  // One screen of width x height at 24 bits. The framebuffer can only shrink later, so pass the largest size the
  // test needs. On failure error() says why and display() is empty.
  XvfbServer(int width, int height);
  ~XvfbServer();
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  const std::string& display() const { return display_; }  // ":N"
  const std::string& error() const { return error_; }

  // Replaces the monitors the server reports with `monitors`: the first takes the screen's output, the others
  // have none (as `xrandr --setmonitor` does). False with error() set when the server refuses.
  bool SetMonitors(const std::vector<Monitor>& monitors);
  // Deletes the one monitor `name`, leaving the others as they are.
  bool RemoveMonitor(const std::string& name);
  // Sets the screen (root window) size, at most the start size. The output's CRTC, which spans the start size,
  // is switched off first: a screen cannot shrink below a CRTC. Monitors stay as they are.
  bool SetScreenSize(int width, int height);

 private:
  using DisplayPtr = std::unique_ptr<Display, int (*)(Display*)>;
  // A connection of its own for one change; null with error() set when the server cannot be reached.
  DisplayPtr Connect();
  void Stop();

  pid_t pid_ = -1;
  std::string display_;
  std::string error_;
};

}  // namespace casting_testing
