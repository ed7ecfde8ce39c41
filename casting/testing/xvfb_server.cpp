// Xvfb started with -displayfd (the display number arrives once the server accepts connections), monitors
// replaced through RandR, and the server stopped by its pid.
#include "casting/testing/child_process.h"
#include "casting/testing/xvfb_server.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

namespace casting_testing {
namespace {

constexpr auto kStartLimit = std::chrono::seconds(20);

// Reads the display number Xvfb writes to `fd`, or fails when it exits or the limit passes.
bool ReadDisplayNumber(int fd, std::string& number, std::string& error) {
  const auto deadline = std::chrono::steady_clock::now() + kStartLimit;
  // The number may arrive in pieces, and the newline marks its end: "9" followed by "9\n" gives
  // "99" once the newline is removed.
  while (number.empty() || number.back() != '\n') {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      error = "Xvfb did not report a display in time";
      return false;
    }
    pollfd p{fd, POLLIN, 0};
    // A timeout or an interrupted poll leads back to the deadline check, which decides whether to
    // go on waiting.
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char buffer[16];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    // End of file means that every write end is closed, which happens when the child exits because
    // the parent has closed its own copy.
    if (n <= 0) {
      error = "Xvfb exited before reporting a display";
      return false;
    }
    number.append(buffer, static_cast<size_t>(n));
  }
  number.pop_back();
  return true;
}

RROutput FirstOutput(Display* display, Window root) {
  XRRScreenResources* resources = XRRGetScreenResources(display, root);
  if (!resources) return None;
  // The output is a plain id, not a pointer into the resources, so it can be returned after they
  // are freed.
  const RROutput output = resources->noutput > 0 ? resources->outputs[0] : None;
  XRRFreeScreenResources(resources);
  return output;
}

}  // namespace

XvfbServer::XvfbServer(int width, int height) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    error_ = std::string("pipe: ") + std::strerror(errno);
    return;
  }
  const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  // The child's end of the pipe becomes fd 3; -noreset keeps monitors when the last client leaves.
  const char* argv[] = {"Xvfb", "-displayfd", "3", "-screen", "0", screen.c_str(), "-nolisten", "tcp", "-noreset",
                        nullptr};
  pid_ = fork();
  if (pid_ == 0) {
    dup2(fds[1], 3);  // dup2 clears close-on-exec on the copy
    const int quiet = open("/dev/null", O_WRONLY);
    dup2(quiet, 1);
    dup2(quiet, 2);
    execvp("Xvfb", const_cast<char* const*>(argv));
    _exit(127);
  }
  // The parent must give up its write end before reading. Otherwise a dead Xvfb would not cause
  // end of file, and the failure would show only after the 20 seconds of kStartLimit.
  close(fds[1]);
  if (pid_ < 0) {
    error_ = std::string("fork: ") + std::strerror(errno);
    close(fds[0]);
    return;
  }
  std::string number;
  const bool ok = ReadDisplayNumber(fds[0], number, error_);
  close(fds[0]);
  if (ok) {
    display_ = ":" + number;
  } else {
    // ReadDisplayNumber has already filled error_, and Stop() leaves it untouched, so the caller
    // still learns the reason.
    Stop();
  }
}

XvfbServer::~XvfbServer() { Stop(); }

XvfbServer::DisplayPtr XvfbServer::Connect() {
  DisplayPtr display(XOpenDisplay(display_.c_str()), XCloseDisplay);
  if (!display) error_ = "cannot connect to " + display_;
  return display;
}

// Does nothing without a child, so the destructor may call it after a failed start has already
// done so.
void XvfbServer::Stop() {
  if (pid_ <= 0) return;
  StopChild(pid_);
  pid_ = -1;
  display_.clear();
}

bool XvfbServer::SetMonitors(const std::vector<Monitor>& monitors) {
  const DisplayPtr display = Connect();
  if (!display) return false;
  Display* d = display.get();
  const Window root = DefaultRootWindow(d);
  int count = 0;
  // The old monitors go first, so names in the new list can repeat earlier ones. count is filled
  // in by the call and bounds the loop.
  if (XRRMonitorInfo* existing = XRRGetMonitors(d, root, False, &count)) {
    for (int i = 0; i < count; ++i) {
      if (!existing[i].automatic) XRRDeleteMonitor(d, root, existing[i].name);  // the server's own cannot go
    }
    XRRFreeMonitors(existing);
  }
  const RROutput screenOutput = FirstOutput(d, root);
  for (size_t i = 0; i < monitors.size(); ++i) {
    const Monitor& m = monitors[i];
    const bool withOutput = i == 0 && screenOutput != None;
    // The count given here sets the room in info->outputs, so outputs[0] may be written only when
    // withOutput is true.
    XRRMonitorInfo* info = XRRAllocateMonitor(d, withOutput ? 1 : 0);
    // RandR names monitors by atom. False creates the atom if the name is new to the server.
    info->name = XInternAtom(d, m.name.c_str(), False);
    info->primary = m.primary;
    info->automatic = False;
    info->x = m.x;
    info->y = m.y;
    info->width = m.width;
    info->height = m.height;
    // Millimetres are pixels * 25.4 / 96, kept in integers by scaling both by ten. Multiplying
    // first keeps the precision: 1920 * 254 / 960 is 508, and 1280 gives 338 after rounding down.
    info->mwidth = m.width * 254 / 960;  // 96 dpi
    info->mheight = m.height * 254 / 960;
    if (withOutput) info->outputs[0] = screenOutput;
    XRRSetMonitor(d, root, info);
    XRRFreeMonitors(info);
  }
  // Xlib buffers requests; the round trip makes sure the server has processed them all before the
  // caller goes on to look at the monitors.
  XSync(d, False);
  return true;
}

bool XvfbServer::RemoveMonitor(const std::string& name) {
  const DisplayPtr display = Connect();
  if (!display) return false;
  // The same name gives the same atom on every connection to a server, so this finds a monitor
  // that SetMonitors() created over an earlier one.
  XRRDeleteMonitor(display.get(), DefaultRootWindow(display.get()), XInternAtom(display.get(), name.c_str(), False));
  XSync(display.get(), False);
  return true;
}

bool XvfbServer::SetScreenSize(int width, int height) {
  const DisplayPtr display = Connect();
  if (!display) return false;
  Display* d = display.get();
  const Window root = DefaultRootWindow(d);
  if (XRRScreenResources* resources = XRRGetScreenResources(d, root)) {
    for (int i = 0; i < resources->ncrtc; ++i) {
      // Mode None with no outputs switches a CRTC off. All of them are handled, so none is left
      // holding the screen at its old size.
      XRRSetCrtcConfig(d, resources, resources->crtcs[i], CurrentTime, 0, 0, None, RR_Rotate_0, nullptr, 0);
    }
    XRRFreeScreenResources(resources);
  }
  // Must follow the loop above, since the server rejects a screen size that does not contain every
  // active CRTC.
  XRRSetScreenSize(d, root, width, height, width * 254 / 960, height * 254 / 960);  // 96 dpi
  XSync(d, False);
  return true;
}

}  // namespace casting_testing
