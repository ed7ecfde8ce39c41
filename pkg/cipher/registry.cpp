#include <map>
#include <mutex>
#include <shared_mutex>

#include "pkg/cipher/block.h"

namespace cipher {
namespace {

struct Registry {
  std::shared_mutex cipLock;
  std::map<std::string, std::shared_ptr<const Block>, std::less<>> ciphers;
};

Registry& registry() {
  static Registry r;
  return r;
}

}  // namespace

void Register(const std::string& name, std::shared_ptr<const Block> prototype) {
  auto& r = registry();
  std::unique_lock lock(r.cipLock);
  r.ciphers[name] = std::move(prototype);
}

util::Result<std::shared_ptr<Block>> Open(const std::string& name, std::string_view key) {
  auto& r = registry();
  std::shared_ptr<const Block> prototype;
  {
    std::shared_lock lock(r.cipLock);
    auto it = r.ciphers.find(name);
    if (it == r.ciphers.end()) return {nullptr, util::Error::Format("not found %s in ciphers", name.c_str())};
    prototype = it->second;
  }
  return prototype->New(key);
}

}  // namespace cipher
