// Names and labels of the v2 table.
#include "client/v2/object_names.h"

#include <algorithm>
#include <set>

#include "client/core/json_access.h"

namespace lumenfall::v2 {

using core::member;

namespace {

// Blank text counts as absent, so the callers move on to their next fallback instead of showing an
// empty name.
std::optional<std::string> trimmedText(const Json& value) {
  if (!value.is_string()) return std::nullopt;
  const std::string_view trimmed = core::trimWhiteSpace(core::textOf(value));
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

std::optional<std::string> trimmedText(const std::optional<std::string>& value) {
  if (!value) return std::nullopt;
  const std::string_view trimmed = core::trimWhiteSpace(*value);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

std::optional<std::string> lookup(const TextMap& map, std::string_view key) {
  const auto found = map.find(key);
  if (found == map.end()) return std::nullopt;
  return found->second;
}

// Sets `key` unless it already maps to another name; such a key is removed and stays removed.
void setUnique(TextMap& map, std::set<std::string, std::less<>>& conflicts, const std::string& key,
               const std::string& name) {
  if (key.empty() || conflicts.contains(key)) return;
  const auto [at, inserted] = map.emplace(key, name);
  // Repeating the same name is harmless. If a key maps to A and then B arrives, the key is
  // dropped; without the conflict set, a third card naming A would enter it again as if it were
  // unique.
  if (!inserted && at->second != name) {
    map.erase(at);
    conflicts.insert(key);
  }
}

}  // namespace

V2CardIndex buildCardIndex(const std::vector<cards::CatalogCard>& cards, const V2ImageAddress& imageAddress) {
  V2CardIndex index;
  std::set<std::string, std::less<>> idConflicts;
  std::set<std::string, std::less<>> nameConflicts;
  for (const cards::CatalogCard& card : cards) {
    for (const std::string* id : {&card.id, &card.canonicalCardId}) {
      if (id->empty()) continue;
      // The index keeps pointers into `cards`, so that vector must outlive it and stay unmodified.
      // emplace keeps the first card for an id, which also covers a card whose two ids are equal.
      index.cards.emplace(*id, &card);
      if (!card.domains.empty()) index.domains.emplace(*id, card.domains);
      // Checking first avoids asking for an address again once an id has one. A card without an
      // address leaves the id open for a later card.
      if (imageAddress && !index.images.contains(*id)) {
        if (auto address = imageAddress(card)) index.images.emplace(*id, std::move(*address));
      }
    }
    const auto localized = trimmedText(card.localizedName);
    if (!localized) continue;
    setUnique(index.localizedNames, idConflicts, card.id, *localized);
    setUnique(index.localizedNames, idConflicts, card.canonicalCardId, *localized);
    // English names have their own conflict set, so an ambiguous name does not block an id with
    // the same text.
    setUnique(index.localizedByEnglishName, nameConflicts, card.name, *localized);
  }
  return index;
}

// Top-level objects come before those inside zones, and an object present in both places is listed
// twice. The pointers are valid only while the projection is alive and unchanged.
std::vector<const Json*> projectedObjects(const Json& projection) {
  std::vector<const Json*> objects;
  for (const Json& object : core::itemsOf(member(projection, "objects"))) objects.push_back(&object);
  for (const Json& zone : core::itemsOf(member(projection, "zones"))) {
    for (const Json& object : core::itemsOf(member(zone, "objects"))) objects.push_back(&object);
  }
  return objects;
}

const Json* findObject(const Json& projection, std::string_view objectId) {
  for (const Json* object : projectedObjects(projection)) {
    // The first match wins, so a top-level object takes precedence over one with the same id in a
    // zone.
    if (core::textEquals(member(*object, "objectId"), objectId)) return object;
  }
  return nullptr;
}

std::string_view controllerOf(const Json& object) {
  const Json& controller = member(object, "controllerPlayerId");
  return controller.is_string() ? core::textOf(controller) : core::textOf(member(object, "ownerPlayerId"));
}

V2Names::V2Names(const Json& projection, const V2CardIndex& index) : projection_(projection), index_(index) {}

std::optional<std::string_view> V2Names::viewer() const {
  const Json& viewer = member(projection_, "viewerPlayerId");
  if (!viewer.is_string()) return std::nullopt;
  return core::textOf(viewer);
}

std::optional<std::string> V2Names::localizedCardName(std::string_view cardId) const {
  return lookup(index_.localizedNames, cardId);
}

std::optional<std::string> V2Names::localizedEnglishName(std::string_view name) const {
  return lookup(index_.localizedByEnglishName, name);
}

// Tries the localized name by card id, the localized name by English name, the object's own name,
// the bare card id and finally the object id.
std::string V2Names::objectName(const Json& object) const {
  const auto cardId = trimmedText(member(object, "cardId"));
  if (cardId) {
    if (auto name = localizedCardName(*cardId)) return *name;
  }
  const auto name = trimmedText(member(object, "name"));
  if (name) {
    if (auto localized = localizedEnglishName(*name)) return *localized;
    return *name;
  }
  if (cardId) return *cardId;
  return std::string(core::trimWhiteSpace(core::textOf(member(object, "objectId"))));
}

std::string V2Names::cardName(std::string_view cardId) const {
  for (const Json* object : projectedObjects(projection_)) {
    // A projected object is preferred because its own name can help when the index has no entry
    // for the card id.
    if (core::textEquals(member(*object, "cardId"), cardId)) return objectName(*object);
  }
  if (auto name = localizedCardName(cardId)) return *name;
  return std::string(cardId);
}

std::optional<std::string> V2Names::knownPlayerName(std::string_view playerId) const {
  for (const Json& player : core::itemsOf(member(projection_, "players"))) {
    if (core::textEquals(member(player, "playerId"), playerId)) {
      // A listed player with a blank name is shown by id. An empty result therefore means that the
      // player is not in the projection, which destinationLabel relies on.
      if (auto name = trimmedText(member(player, "name"))) return name;
      return std::string(playerId);
    }
  }
  return std::nullopt;
}

std::string V2Names::playerName(std::string_view playerId) const {
  return knownPlayerName(playerId).value_or(std::string(playerId));
}

std::string V2Names::playerNameOrNone(const Json& playerId) const {
  if (!playerId.is_string()) return "无";
  return playerName(core::textOf(playerId));
}

std::string V2Names::battlefieldName(std::string_view battlefieldId) const {
  if (const Json* object = findObject(projection_, battlefieldId)) return objectName(*object);
  return std::string(battlefieldId);
}

std::string V2Names::destinationLabel(const V2Destination& destination, bool shortForm) const {
  if (destination.kind == V2Destination::Kind::Battlefield) {
    const std::string name = battlefieldName(destination.id);
    return shortForm ? name : "战场 " + name;
  }
  // The viewer's own base is recognised before any name lookup. For other bases, an unlisted
  // player gets the generic opponent wording instead of a raw id. `shortForm` affects battlefields
  // only.
  if (viewer() && *viewer() == destination.id) return std::string(kMyBase);
  const auto name = knownPlayerName(destination.id);
  return (name ? *name : std::string("对手")) + " 的基地";
}

std::vector<std::string> V2Names::disambiguatedLabels(const std::vector<const Json*>& objects) const {
  std::vector<std::string> labels;
  labels.reserve(objects.size());
  for (const Json* object : objects) labels.push_back(objectName(*object));

  std::vector<bool> done(objects.size(), false);
  for (std::size_t first = 0; first < objects.size(); ++first) {
    if (done[first]) continue;
    // Copied, because labels[first] is overwritten below while the name is still needed. The done
    // marks keep relabelled entries out of later groups.
    const std::string name = labels[first];
    std::vector<std::size_t> same;
    for (std::size_t i = first; i < objects.size(); ++i) {
      if (!done[i] && labels[i] == name) same.push_back(i);
    }
    for (std::size_t i : same) done[i] = true;
    if (same.size() < 2) continue;

    // Places in order of first appearance; an unknown place is a place of its own for grouping.
    std::vector<std::string> placeOf(same.size());
    std::vector<std::string> placeOrder;
    bool unknown = false;
    bool shared = false;
    for (std::size_t k = 0; k < same.size(); ++k) {
      const Json& object = *objects[same[k]];
      const auto destination = destinationOf(member(object, "location"));
      // An object that is not public is treated as being at an unknown place even if its location
      // can be read.
      if (destination && core::textEquals(member(object, "visibility"), kPublic)) {
        placeOf[k] = destinationLabel(*destination, true);
      } else {
        placeOf[k] = std::string(kUnknownPlace);
        unknown = true;
      }
      if (std::find(placeOrder.begin(), placeOrder.end(), placeOf[k]) == placeOrder.end()) {
        placeOrder.push_back(placeOf[k]);
      } else {
        shared = true;
      }
    }
    int number = 0;
    for (const std::string& place : placeOrder) {
      for (std::size_t k = 0; k < same.size(); ++k) {
        if (placeOf[k] != place) continue;
        std::string label = name + " · " + place;
        // Numbers run on across places. Three objects named N at Alpha, Beta and Alpha become "N ·
        // Alpha #1", "N · Beta #3" and "N · Alpha #2", still in input order. Two at different
        // known places need no number, but a single unknown place makes the whole group numbered.
        if (unknown || shared) label += " #" + std::to_string(++number);
        labels[same[k]] = std::move(label);
      }
    }
  }
  return labels;
}

}  // namespace lumenfall::v2
