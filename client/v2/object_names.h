// How the v2 table names cards, objects, players and destinations, and how it tells apart objects that
// share a name in one list. Names come from the table catalogue when it knows the card, else from the
// projection itself, so a missing catalogue never hides what the server sent.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/cards/catalog_card.h"
#include "client/v2/client_messages.h"
#include "client/v2/vocabulary.h"

namespace lumenfall::v2 {

using TextMap = std::map<std::string, std::string, std::less<>>;

// Maps of the table catalogue, built once per loaded catalogue.
struct V2CardIndex {
  TextMap localizedNames;          // by card id and canonical card id
  TextMap localizedByEnglishName;  // by English name
  TextMap images;                  // by card id and canonical card id
  std::map<std::string, std::vector<std::string>, std::less<>> domains;
  std::map<std::string, const cards::CatalogCard*, std::less<>> cards;  // first card met, by both ids
};

using V2ImageAddress = std::function<std::optional<std::string>(const cards::CatalogCard&)>;
// `cards` must outlive the index. A key that would map to two different localized names is dropped
// for good: showing either would be a guess.
V2CardIndex buildCardIndex(const std::vector<cards::CatalogCard>& cards, const V2ImageAddress& imageAddress);

// Every object the projection shows: its `objects`, then the objects of its zone records.
std::vector<const Json*> projectedObjects(const Json& projection);
const Json* findObject(const Json& projection, std::string_view objectId);

// The controller of an object: `controllerPlayerId`, else its owner.
std::string_view controllerOf(const Json& object);

inline constexpr std::string_view kUnknownPlace = "位置未明";
inline constexpr std::string_view kMyBase = "我的基地";

class V2Names {
 public:
  V2Names(const Json& projection, const V2CardIndex& index);

  std::optional<std::string> localizedCardName(std::string_view cardId) const;
  std::optional<std::string> localizedEnglishName(std::string_view name) const;
  std::string objectName(const Json& object) const;
  std::string cardName(std::string_view cardId) const;
  // "无" for a null player id.
  std::string playerNameOrNone(const Json& playerId) const;
  std::string playerName(std::string_view playerId) const;
  std::optional<std::string> knownPlayerName(std::string_view playerId) const;
  // The name of the projected object with this id, else the id.
  std::string battlefieldName(std::string_view battlefieldId) const;
  // "战场 {name}", "我的基地", "{player} 的基地"; the short form drops "战场 ".
  std::string destinationLabel(const V2Destination& destination, bool shortForm = false) const;
  // One label per object, in the same order; same-named objects are told apart by place and number.
  std::vector<std::string> disambiguatedLabels(const std::vector<const Json*>& objects) const;

  const Json& projection() const { return projection_; }
  const V2CardIndex& index() const { return index_; }
  std::optional<std::string_view> viewer() const;

 private:
  const Json& projection_;
  const V2CardIndex& index_;
};

}  // namespace lumenfall::v2
