#include "casting/addon/src/server_detection.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace addon {
namespace {

struct DetectionState {
  std::mutex mutex;
  std::condition_variable changed;
  uint64_t generation = 0;  // each start and stop ends the loops of earlier generations
};

DetectionState& State() {
  static DetectionState* state = new DetectionState();  // detached loops may outlive static teardown
  return *state;
}

}  // namespace

void StartDetectionLoop(SdkBinding* sdk, int intervalMs) {
  DetectionState& state = State();
  uint64_t mine;
  {
    std::lock_guard<std::mutex> lock(state.mutex);
    mine = ++state.generation;
  }
  state.changed.notify_all();
  auto detect = sdk->fn.OvraStartServerDetecting;
  OvraHandle handle = sdk->handle;
  std::thread([&state, mine, detect, handle, interval = std::chrono::milliseconds(intervalMs)] {
    std::unique_lock<std::mutex> lock(state.mutex);
    while (state.generation == mine) {
      lock.unlock();
      detect(handle);
      lock.lock();
      state.changed.wait_for(lock, interval, [&] { return state.generation != mine; });
    }
  }).detach();
}

void StopDetectionLoop() {
  DetectionState& state = State();
  {
    std::lock_guard<std::mutex> lock(state.mutex);
    ++state.generation;
  }
  state.changed.notify_all();
}

}  // namespace addon
