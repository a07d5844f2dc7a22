// Hand-written duel projections and small edits that break one rule each.
#pragma once

#include <fstream>
#include <functional>
#include <initializer_list>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "client/core/value_checks.h"
#include "client/duel/duel_projection.h"

namespace lumenfall::duel::testing {

using core::Json;

inline constexpr const char* kV1 = "v1_playing.json";
inline constexpr const char* kV2 = "v2_setup.json";
inline constexpr const char* kV3 = "v3_playing.json";
inline constexpr const char* kV3A = "v3_actions_1_playing.json";

inline Json loadFixture(const std::string& name) {
  std::ifstream file(std::string(LUMENFALL_SOURCE_DIR) + "/tests/native/duel/fixtures/" + name);
  std::stringstream text;
  text << file.rdbuf();
  Json value = Json::parse(text.str(), nullptr, false);
  EXPECT_FALSE(value.is_discarded()) << name;
  return value;
}

inline DuelProjection readFixture(const std::string& name) {
  const std::optional<DuelProjection> projection = readDuelProjection(loadFixture(name));
  EXPECT_TRUE(projection.has_value()) << name;
  return projection.value_or(DuelProjection{});
}

using Edit = std::function<void(Json&)>;

inline Edit set(std::string pointer, Json value) {
  return [pointer = std::move(pointer), value = std::move(value)](Json& json) {
    json[Json::json_pointer(pointer)] = value;
  };
}

// Removes a member of a record or an element of an array.
inline Edit erase(std::string pointer) {
  return [pointer = std::move(pointer)](Json& json) {
    const Json::json_pointer path(pointer);
    Json& parent = json[path.parent_pointer()];
    if (parent.is_array()) {
      parent.erase(static_cast<std::size_t>(std::stoul(path.back())));
    } else {
      parent.erase(path.back());
    }
  };
}

inline Edit append(std::string pointer, Json value) {
  return [pointer = std::move(pointer), value = std::move(value)](Json& json) {
    json[Json::json_pointer(pointer)].push_back(value);
  };
}

// Replaces every string equal to `from`, wherever it occurs (ids are unique, so this renames one
// thing together with every reference to it).
inline Edit rename(std::string from, std::string to) {
  return [from = std::move(from), to = std::move(to)](Json& json) {
    std::vector<Json*> pending = {&json};
    while (!pending.empty()) {
      Json* value = pending.back();
      pending.pop_back();
      if (value->is_string() && value->get_ref<const std::string&>() == from) *value = to;
      if (value->is_structured()) {
        for (Json& child : *value) pending.push_back(&child);
      }
    }
  };
}

inline Edit edits(std::vector<Edit> steps) {
  return [steps = std::move(steps)](Json& json) {
    for (const Edit& step : steps) step(json);
  };
}

// Quoted JSON strings as they appear inside the fixtures.
inline std::string base(const char* player) {
  return std::string(R"(["duel-base",")") + player + R"("])";
}
inline std::string field(const char* instance) {
  return std::string(R"(["duel-battlefield",")") + instance + R"("])";
}

// A mutation of one fixture and whether the result must be accepted.
struct ProjectionCase {
  const char* name;
  const char* fixture;
  Edit edit;
  bool accepted;
};

inline std::string caseName(const ::testing::TestParamInfo<ProjectionCase>& info) {
  return info.param.name;
}

inline Json applied(const ProjectionCase& c) {
  Json value = loadFixture(c.fixture);
  if (c.edit) c.edit(value);
  return value;
}

// The verdict of every entry point agrees; v1 and v2 differ only in their two schema fields.
inline void expectVerdict(const ProjectionCase& c) {
  const Json value = applied(c);
  const Json* schemaField =
      value.is_object() && value.contains("projectionSchema") ? &value.at("projectionSchema") : nullptr;
  const std::string schema = schemaField && schemaField->is_string() ? schemaField->get<std::string>() : "";
  EXPECT_EQ(checkDuelProjection(value, schema), c.accepted);
  EXPECT_EQ(isAcceptedDuelProjection(value), c.accepted);
  EXPECT_EQ(readDuelProjection(value).has_value(), c.accepted);
  const Json* match = value.is_object() && value.contains("match") ? &value.at("match") : nullptr;
  if (schema == "lumenfall-duel-v1" && match != nullptr && match->is_object() && match->contains("schemaVersion") &&
      match->at("schemaVersion") == 1) {
    Json asV2 = value;
    asV2["projectionSchema"] = "lumenfall-duel-v2";
    asV2["match"]["schemaVersion"] = 2;
    EXPECT_EQ(checkDuelProjection(asV2, "lumenfall-duel-v2"), c.accepted) << "as v2";
  }
}

}  // namespace lumenfall::duel::testing
