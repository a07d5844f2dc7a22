// What the v2 table may offer now and the commands its controls build. Everything here reads the
// projection's own options: the table never invents a legal action or a candidate.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/v2/client_messages.h"
#include "client/v2/match_access.h"

namespace lumenfall::v2 {

struct V2TableConditions {
  bool pending = false;
  bool hasPriority = false;
  bool noChoice = true;
  bool expired = false;
  bool canCommand = false;
  bool setup = false;
  bool exchangeOpen = false;
  bool canExchange = false;
  bool canPlay = false;
  bool canPass = false;
  bool canEndTurn = false;
  bool canAdvance = false;
  bool damageDuty = false;
  bool waitingForDamage = false;
  bool ended = false;  // phase `ended` or a winner is set
};

V2TableConditions tableConditions(const V2SessionSnapshot& snapshot);

// "base:{playerId}" or "battlefield:{battlefieldId}".
std::string destinationKey(const V2Destination& destination);
std::optional<V2Destination> destinationFromKey(std::string_view key);

// The projection's plays of one card, in their order.
std::vector<const Json*> playsOf(const Json& projection, std::string_view cardObjectId);
bool requiresDestination(const Json& play);

struct V2PlacementGroup {
  std::string key;
  V2Destination destination;
  std::vector<const Json*> plays;
};
// The plays that need a destination, grouped by destination in order of first appearance.
std::vector<V2PlacementGroup> placementGroups(const Json& projection, std::string_view cardObjectId);
// The play without a destination, else the first play of the chosen group (or of the only group).
const Json* playToUse(const Json& projection, std::string_view cardObjectId, std::string_view chosenPlacement);

// A `play` record, or none when no offered play fits the destination and the targets.
std::optional<Json> buildPlayCommand(const Json& projection, std::string_view cardObjectId,
                                     const std::optional<V2Destination>& destination,
                                     const std::vector<V2PlayTarget>& targets);

// The key of a target option: objectId and zoneEntryId joined by a colon.
std::string targetOptionKey(const Json& option);

// Units the viewer may move (in projection order) and where each may go: the viewer's base first,
// then the battlefields in table order.
std::vector<const Json*> movers(const Json& projection);
std::vector<V2Destination> moveDestinations(const Json& projection, std::string_view objectId);

// Base owner of an object in a base, battlefield or board zone: the player of its base location, or its
// controller when it sits in zone `base` without a location.
std::optional<std::string> baseOwnerOf(const Json& object);
bool onBoard(const Json& object);

// Combat damage the viewer owes: the might, the units it may hit and the assignment typed for them.
std::optional<std::int64_t> mightToAssign(const Json& projection);
std::vector<const Json*> damageTargets(const Json& projection);
// None unless every amount is a positive whole number without leading zeros and they sum to the might.
std::optional<std::vector<V2DamageAssignment>> damageAssignment(std::string_view combatId,
                                                                std::optional<std::int64_t> might,
                                                                const std::vector<const Json*>& targets,
                                                                const std::vector<std::string>& amounts);

// Answering a pending choice from the choice panel's selections.
bool isObjectChoiceKind(std::string_view kind);
bool isMultiSelect(const Json& choice);
bool choiceCountRight(const Json& choice, const std::vector<std::string>& selection);
std::optional<Json> buildChoiceAnswer(const Json& choice, const std::vector<std::string>& selection,
                                      bool optionalAnswer, std::string_view numberText);

}  // namespace lumenfall::v2
