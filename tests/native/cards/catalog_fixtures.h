// Small catalogue records for the card tests: one valid card, changed field by field per case.
#pragma once

#include <string>
#include <vector>

#include "client/core/value_checks.h"

namespace lumenfall::cards::testing {

// Builds the JSON that the card tests feed to the readers: a valid card record, a catalogue around
// a list of cards, the same catalogue as text, and a valid validation answer. Tests change or
// erase one field of these to make a broken case, so the defaults must stay valid. Nothing is
// checked here, which lets tests pass duplicate cards.
inline core::Json cardJson(const std::string& id, const std::string& canonicalCardId = "") {
  // Without a canonical id, one is derived from the printing id: "a" gives "canon-a". Passing
  // "canon-a" for card "b" makes two printings of one card.
  return {{"id", id},
          {"canonicalCardId", canonicalCardId.empty() ? "canon-" + id : canonicalCardId},
          {"name", "Ember Scout"},
          {"fullName", "Ember Scout"},
          {"cardType", "unit"},
          {"domains", core::Json::array({"fury"})},
          {"tags", core::Json::array()},
          {"setCode", "LF1"},
          {"cardNumber", "001"},
          {"variant", "standard"},
          {"imageUrl", nullptr},
          {"energy", 2},
          {"power", nullptr},
          {"might", 3},
          {"ability", ""}};
}

inline core::Json catalogJson(std::vector<core::Json> cards, const std::string& dataVersion = "2024.1",
                              const std::string& digest = "sha256:aa") {
  return {{"schemaVersion", 1}, {"dataVersion", dataVersion}, {"digest", digest}, {"cards", std::move(cards)}};
}

inline std::string catalogText(std::vector<core::Json> cards, const std::string& dataVersion = "2024.1",
                               const std::string& digest = "sha256:aa") {
  return catalogJson(std::move(cards), dataVersion, digest).dump();
}

inline core::Json validationJson() {
  return {{"valid", true},
          {"overflow", false},
          {"totalCards", 40},
          {"zoneCounts", {{"mainDeck", 40}}},
          {"canonicalCardCounts", {{"canon-a", 3}}},
          {"issues", core::Json::array()},
          {"printingIssues", core::Json::array()}};
}

}  // namespace lumenfall::cards::testing
