// The host's two encode scenes: the built-in default and the optional one the user sets.
#pragma once

#include <memory>
#include <mutex>

#include "casting/host/encode_scene.h"

// The user scene is replaced on the host's thread while the session layer's thread looks sizes up,
// so it is swapped and read under a lock; a reader keeps the scene it got alive.
class EncodeSceneStore {
 public:
  // Parses the built-in default scene.
  EncodeSceneStore();

  // 0 and `text` becomes the user scene; -1 when it is no valid scene (null included), and the
  // previous user scene stays.
  int SetEncodeSceneConf(const char* text);

  // The user scene when one is set, else the default scene.
  std::shared_ptr<const EncodeScene> current() const;
  std::shared_ptr<const EncodeScene> defaultScene() const { return default_; }

 private:
  const std::shared_ptr<const EncodeScene> default_;
  mutable std::mutex lock_;
  std::shared_ptr<const EncodeScene> user_;
};
