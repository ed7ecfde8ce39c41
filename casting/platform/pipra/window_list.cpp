// Window titles and sizes read over a connection; vanished windows are skipped rather than fatal.
#include "casting/platform/pipra/window_list.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

namespace pipra {
namespace {

constexpr int kDamageDestroy = 2;  // X_DamageDestroy, the Damage extension's minor request

std::atomic<XErrorHandler> previousHandler{nullptr};
std::atomic<int> damageOpcode{-1};

int SkipVanishedWindow(Display* display, XErrorEvent* error) {
  if (error->error_code == BadWindow || error->error_code == BadDrawable) return 0;
  // The server frees a window's damage record with the window, so a capture that ends after its window went
  // destroys a record that is no longer there.
  if (error->request_code == damageOpcode.load() && error->minor_code == kDamageDestroy) return 0;
  const XErrorHandler previous = previousHandler.load();
  return previous ? previous(display, error) : 0;
}

std::string ReadTitle(Display* display, Window window) {
  const Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  std::string title;
  if (XGetWindowProperty(display, window, netName, 0, 1024, False, utf8, &type, &format, &count, &after, &data) ==
          Success &&
      data) {
    if (type == utf8 && format == 8) title.assign(reinterpret_cast<char*>(data), count);
    XFree(data);
  }
  if (title.empty()) {
    char* name = nullptr;
    if (XFetchName(display, window, &name) && name) {
      title = name;
      XFree(name);
    }
  }
  return title;
}

}  // namespace

std::vector<TopLevelWindow> ReadWindowList(Display* display) {
  std::vector<TopLevelWindow> windows;
  Window root, parent;
  Window* children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return windows;
  for (unsigned i = 0; i < count; ++i) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, children[i], &attributes) || attributes.map_state != IsViewable) continue;
    std::string title = ReadTitle(display, children[i]);
    if (!title.empty()) windows.push_back({children[i], std::move(title)});
  }
  if (children) XFree(children);
  return windows;
}

bool ReadWindowSize(Display* display, Window id, int& width, int& height) {
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, id, &attributes)) return false;
  width = attributes.width;
  height = attributes.height;
  return true;
}

void FillRecord(const TopLevelWindow& window, PipraWindowRecord& record) {
  record.windowId = static_cast<int32_t>(window.id);  // X ids use 29 bits
  const size_t n = std::min(window.title.size(), sizeof record.title - 1);
  std::memcpy(record.title, window.title.data(), n);
  record.title[n] = '\0';
  record.iconSize = 0;  // icons come with the capture work
}

void IgnoreVanishedWindowErrors(Display* display) {
  static std::once_flag once;
  std::call_once(once, [] { previousHandler = XSetErrorHandler(SkipVanishedWindow); });
  int opcode, firstEvent, firstError;
  if (display && XQueryExtension(display, "DAMAGE", &opcode, &firstEvent, &firstError)) damageOpcode = opcode;
}

}  // namespace pipra
