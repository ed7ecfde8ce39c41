#include "casting/addon/src/receiver_payload.h"

#include <cstring>
#include <string>

#include "casting/addon/src/napi_check.h"
#include "casting/discovery/receiver_record.h"

namespace addon {
namespace {

using ovra::ReceiverRecord;

class Receiver : public EventPayload {
 public:
  explicit Receiver(const ReceiverRecord& record)
      : ip_(record.ip, strnlen(record.ip, sizeof(record.ip))),
        name_(record.name, strnlen(record.name, sizeof(record.name))),
        ft_(record.ft),
        maxResolution_(record.max_resolution) {}

  napi_value ToScript(napi_env env) const override {
    napi_value object, ip, name, ft, maxResolution;
    ADDON_NAPI(napi_create_object(env, &object));
    ADDON_NAPI(napi_create_string_utf8(env, ip_.data(), ip_.size(), &ip));
    ADDON_NAPI(napi_create_string_utf8(env, name_.data(), name_.size(), &name));
    ADDON_NAPI(napi_create_int32(env, ft_, &ft));
    ADDON_NAPI(napi_create_int32(env, maxResolution_, &maxResolution));
    ADDON_NAPI(napi_set_named_property(env, object, "ip", ip));
    ADDON_NAPI(napi_set_named_property(env, object, "name", name));
    ADDON_NAPI(napi_set_named_property(env, object, "ft", ft));
    ADDON_NAPI(napi_set_named_property(env, object, "max_resolution", maxResolution));
    return object;
  }

 private:
  std::string ip_, name_;
  int ft_, maxResolution_;
};

}  // namespace

std::unique_ptr<EventPayload> ReceiverPayload(const void* record) {
  ReceiverRecord copy;
  std::memcpy(&copy, record, sizeof(copy));  // the SDK's pointer carries no alignment promise
  return std::make_unique<Receiver>(copy);
}

}  // namespace addon
