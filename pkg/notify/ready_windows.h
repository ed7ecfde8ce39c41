#pragma once
// A Windows service tells the service manager it is running when notify::Ready is called.
namespace notify {

// From now on Ready() calls `ready`. Set before the program starts its listeners.
void OnReady(void (*ready)());

}  // namespace notify
