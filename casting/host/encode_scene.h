// Encode scenes: JSON tables from picture size to encoder settings, and their lookup.
#pragma once

#include <json/json.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Encoder settings for one range of picture areas.
struct EncoderConfig {
  int codec = 0;
  int width = 0;
  int height = 0;
  int min_width = 0;
  int min_height = 0;
  int framerate = 0;
  int bitrate = 0;  // kbit/s
  int qmin = 0;
  int qmax = 0;
  int gop = 10;

  // One element of "scene_encoder_config"; null (with a warning) when it is rejected.
  static std::shared_ptr<EncoderConfig> parse(const Json::Value& element);
  // " width:… height:… … gop:…", the form the host logs.
  std::string toString() const;
};

// A named scene: its configurations kept sorted by codec, then by area, both ascending.
class EncodeScene {
 public:
  // Null when the text is no scene: bad JSON, not an object, or no "scene_encoder_config" array.
  static std::shared_ptr<EncodeScene> parse(std::string_view text);

  // Inserts after the configurations that sort equal, so the first one given wins a tie.
  void AddEncoderConfig(std::shared_ptr<const EncoderConfig> config);

  // The first configuration of `codec` whose area holds width x height and whose minimum area is
  // below it; else the last configuration of the list; null for an empty list.
  std::shared_ptr<const EncoderConfig> lookup(int width, int height, int codec = 1) const;

  const std::string& name() const { return name_; }
  int id() const { return id_; }
  const std::vector<std::shared_ptr<const EncoderConfig>>& configs() const { return configs_; }
  std::string toString() const;

 private:
  std::string name_;
  int id_ = 0;
  std::vector<std::shared_ptr<const EncoderConfig>> configs_;
};

// The built-in scene "default_scene" (id 255), parsed afresh.
std::shared_ptr<EncodeScene> DefaultEncodeScene();

// The quantiser bounds a lookup hands the encoder: each of qmin and qmax only when it lies in
// 1..51, else 0 (the encoder's own choice).
struct QpRange {
  int qmin = 0;
  int qmax = 0;
  bool operator==(const QpRange&) const = default;
};
QpRange EncoderQpRange(const EncodeScene& scene, int width, int height);
