#include "casting/host/encode_scene.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "casting/base/safe_json_parse.h"
#include "casting/platform/zelog/zelog_line.h"

namespace {

// Bounds that keep a scene's numbers meaningful: a text from the front end must not hand the
// encoder a negative size or a bitrate no link carries.
constexpr int kMaxDimension = 16384;
constexpr int kMaxFramerate = 240;
constexpr int kMaxBitrateKbps = 1'000'000;

// How each element key is read: absent or null takes the default, or rejects the element when
// the key is required; anything but an integer within [min, max] rejects it.
struct FieldRule {
  const char* key;
  int EncoderConfig::*field;
  bool required;
  int min;
  int max;
};
constexpr FieldRule kFieldRules[] = {
    {"codec", &EncoderConfig::codec, false, 0, INT_MAX},
    {"width", &EncoderConfig::width, false, 0, kMaxDimension},
    {"height", &EncoderConfig::height, false, 0, kMaxDimension},
    {"min_width", &EncoderConfig::min_width, false, 0, kMaxDimension},
    {"min_height", &EncoderConfig::min_height, false, 0, kMaxDimension},
    {"framerate", &EncoderConfig::framerate, true, 1, kMaxFramerate},
    {"bitrate", &EncoderConfig::bitrate, true, 1, kMaxBitrateKbps},
    // Out-of-range quantisers are kept and ignored when the encoder is configured.
    {"qmin", &EncoderConfig::qmin, false, INT_MIN, INT_MAX},
    {"qmax", &EncoderConfig::qmax, false, INT_MIN, INT_MAX},
    {"gop", &EncoderConfig::gop, false, 0, INT_MAX},
};

// Codec 1 is H.264. Areas in the gaps between a row and the next row's minimum match no row and
// take the last one.
constexpr const char kDefaultSceneText[] = R"({
  "scene_name": "default_scene",
  "scene_id": 255,
  "scene_encoder_config": [
    {"codec": 1, "width": 1918, "height": 1078, "min_width": 0,    "min_height": 0,    "framerate": 15, "bitrate": 1500, "qmin": 0, "qmax": 0},
    {"codec": 1, "width": 1920, "height": 1080, "min_width": 1918, "min_height": 1078, "framerate": 15, "bitrate": 2000, "qmin": 0, "qmax": 0},
    {"codec": 1, "width": 2560, "height": 1440, "min_width": 1922, "min_height": 1082, "framerate": 15, "bitrate": 3000, "qmin": 0, "qmax": 0},
    {"codec": 1, "width": 3940, "height": 2160, "min_width": 2562, "min_height": 1442, "framerate": 15, "bitrate": 4000, "qmin": 0, "qmax": 0}
  ]
})";

// Areas in 64 bits: width times height of two ints does not fit in one.
int64_t Area(int width, int height) { return int64_t{width} * height; }

bool SortsBefore(const EncoderConfig& a, const EncoderConfig& b) {
  if (a.codec != b.codec) return a.codec < b.codec;
  return Area(a.width, a.height) < Area(b.width, b.height);
}

bool IsEncoderQp(int qp) { return qp >= 1 && qp <= 51; }

}  // namespace

std::shared_ptr<EncoderConfig> EncoderConfig::parse(const Json::Value& element) {
  auto config = std::make_shared<EncoderConfig>();
  bool valid = element.isObject();
  for (const FieldRule& rule : kFieldRules) {
    if (!valid) break;
    const Json::Value& value = element[rule.key];
    if (value.isNull()) {
      valid = !rule.required;
    } else {
      valid = value.isInt() && value.asInt() >= rule.min && value.asInt() <= rule.max;
      if (valid) (*config).*rule.field = value.asInt();
    }
  }
  if (!valid) {
    ZELOG_LINE(3, "EncoderConfig::parse failed");
    return nullptr;
  }
  return config;
}

std::string EncoderConfig::toString() const {
  return " width:" + std::to_string(width) + " height:" + std::to_string(height) +
         " bitrate:" + std::to_string(bitrate) + " framerate:" + std::to_string(framerate) +
         " codec:" + std::to_string(codec) + " min_width:" + std::to_string(min_width) +
         " min_height:" + std::to_string(min_height) + " qpmin:" + std::to_string(qmin) +
         " qpmax:" + std::to_string(qmax) + " gop:" + std::to_string(gop);
}

std::shared_ptr<EncodeScene> EncodeScene::parse(std::string_view text) {
  const std::string copy(text);
  Json::Value root;
  std::string error;
  if (!ovra::safeJsonParse(text, root, error) || !root.isObject() || !root["scene_encoder_config"].isArray()) {
    ZELOG_LINE(2, "EncodeScene parse failed:%s", copy.c_str());
    return nullptr;
  }
  ZELOG_LINE(5, "EncodeScene parse :%s", copy.c_str());

  auto scene = std::make_shared<EncodeScene>();
  if (root["scene_name"].isString()) scene->name_ = root["scene_name"].asString();
  if (root["scene_id"].isInt()) scene->id_ = root["scene_id"].asInt();
  const Json::Value& elements = root["scene_encoder_config"];
  ZELOG_LINE(5, "scene_encoder_config size :%d", static_cast<int>(elements.size()));
  for (const Json::Value& element : elements) {
    if (auto config = EncoderConfig::parse(element)) scene->AddEncoderConfig(std::move(config));
  }
  return scene;
}

void EncodeScene::AddEncoderConfig(std::shared_ptr<const EncoderConfig> config) {
  ZELOG_LINE(5, "AddEncoderConfig:%s", config->toString().c_str());
  const auto at = std::upper_bound(configs_.begin(), configs_.end(), config,
                                   [](const auto& a, const auto& b) { return SortsBefore(*a, *b); });
  configs_.insert(at, std::move(config));
}

std::shared_ptr<const EncoderConfig> EncodeScene::lookup(int width, int height, int codec) const {
  const int64_t area = Area(width, height);
  for (const auto& config : configs_) {
    if (config->codec == codec && Area(config->width, config->height) >= area &&
        Area(config->min_width, config->min_height) < area) {
      return config;
    }
  }
  return configs_.empty() ? nullptr : configs_.back();
}

std::string EncodeScene::toString() const {
  std::string text = "scene_name=" + name_ + " scene_id=" + std::to_string(id_) + " paras:\n";
  for (const auto& config : configs_) text += config->toString() + "\n";
  return text;
}

std::shared_ptr<EncodeScene> DefaultEncodeScene() { return EncodeScene::parse(kDefaultSceneText); }

QpRange EncoderQpRange(const EncodeScene& scene, int width, int height) {
  QpRange range;
  if (const auto config = scene.lookup(width, height)) {
    if (IsEncoderQp(config->qmin)) range.qmin = config->qmin;
    if (IsEncoderQp(config->qmax)) range.qmax = config->qmax;
  }
  return range;
}
