#include "casting/host/encode_scene_store.h"

#include "casting/platform/zelog/zelog_line.h"

EncodeSceneStore::EncodeSceneStore() : default_(DefaultEncodeScene()) {
  ZELOG_LINE(4, "encode_defult_scene:%s", default_->toString().c_str());
}

int EncodeSceneStore::SetEncodeSceneConf(const char* text) {
  std::shared_ptr<const EncodeScene> scene = text ? EncodeScene::parse(text) : nullptr;
  if (!scene) {
    ZELOG_LINE(2, "SetEncodeSceneConf failed");
    return -1;
  }
  ZELOG_LINE(4, "SetEncodeSceneConf encode_user_scene:%s", scene->toString().c_str());
  std::lock_guard guard(lock_);
  user_ = std::move(scene);
  return 0;
}

std::shared_ptr<const EncodeScene> EncodeSceneStore::current() const {
  std::lock_guard guard(lock_);
  return user_ ? user_ : default_;
}
