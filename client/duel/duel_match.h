// The match of an accepted duel projection, as typed records. Built only from a projection that
// passed its check, so every invariant of that check holds here (both seats in every pair, every
// unit listed at its location, every gear's host present, the viewer's hand exactly when seated).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "client/duel/duel_vocabulary.h"

namespace lumenfall::duel {

// A card known by its catalogue id alone, for places that carry no uid: the setup legend and
// champion and the playing seat's champion. CardEntry adds the uid.
struct CardRef {
  std::string cardId;
};

// An entry of a hand or a trash.
struct CardEntry {
  // The handle of this one card. The mulligan command lists its picks as selectedUIDs, so a cardId
  // cannot be sent in its place.
  std::string uid;
  std::string cardId;
};
using CardList = std::vector<CardEntry>;

// duelTable() matches the viewer against playerId here to decide which seat is drawn at the
// bottom, and builds its name lookup from both fields.
struct RosterEntry {
  std::string playerId;
  std::string displayName;
};

enum class SetupStage : std::uint8_t { Mulligan, Complete };
// Indexed by enumerator value, like the other k...Names arrays in this header: Mulligan is 0 and
// reads "mulligan", Complete is 1. Reordering or inserting an enumerator means changing the array
// in the same way.
inline constexpr std::array<std::string_view, 2> kSetupStageNames = {"mulligan", "complete"};
enum class MulliganStatus : std::uint8_t { Pending, Complete };
inline constexpr std::array<std::string_view, 2> kMulliganStatusNames = {"pending", "complete"};

// handCount is there for either seat, while the cards themselves come only with the viewer's own.
// Code that draws the other hand has just the number to work with.
struct SetupSeat {
  std::string playerId;
  CardRef legend;
  CardRef champion;
  std::int64_t handCount = 0;
  std::int64_t mainDeckCount = 0;
  std::int64_t runeDeckCount = 0;
  MulliganStatus mulliganStatus = MulliganStatus::Pending;
  std::optional<CardList> hand;  // the viewer's own seat only
};

struct SelectedBattlefield {
  std::string playerId;
  std::string instanceId;
  std::string cardId;
};

struct DuelSetup {
  SetupStage stage = SetupStage::Mulligan;
  std::array<std::string, 2> turnOrder;
  std::string firstPlayerId;
  std::optional<std::string> currentMulliganOwner;
  std::array<SetupSeat, 2> players;
  std::array<SelectedBattlefield, 2> selectedBattlefields;
};

// NotEstablished is an answer in its own right. It differs from an absent Legend::readiness, which
// means that the projection did not carry the field.
enum class LegendReadiness : std::uint8_t { Ready, Exhausted, NotEstablished };
inline constexpr std::array<std::string_view, 3> kLegendReadinessNames = {"ready", "exhausted", "not-established"};

struct Legend {
  std::string cardId;
  // Carried from schema version 3 on.
  std::optional<std::string> controllerPlayerId;
  std::optional<LegendReadiness> readiness;
};

struct PlayerSeat {
  std::string playerId;
  // Unlike the setup seat's champion this one may be missing, so test it before reading the
  // cardId.
  std::optional<CardRef> champion;
  Legend legend;
  std::int64_t handCount = 0;
  std::int64_t mainDeckCount = 0;
  CardList trash;
  std::optional<CardList> hand;  // the viewer's own seat only
};

struct BoardBase {
  std::string locationId;
  std::string ownerPlayerId;
  // The location seen from its own side. Unit::locationId says the same from the unit's side, and
  // the projection check has made sure that every unit is listed at its location.
  std::vector<std::string> occupancy;
};

// Showdown and combat of a battlefield both move through these three states.
enum class ContestState : std::uint8_t { None, Staged, Active };
inline constexpr std::array<std::string_view, 3> kContestStateNames = {"none", "staged", "active"};

// The owner is a plain id, but controllerPlayerId and contestingPlayerId may be none, so a
// battlefield can have an owner and no controller.
struct Battlefield {
  std::string locationId;
  std::string instanceId;
  std::string cardId;
  std::string ownerPlayerId;
  std::optional<std::string> controllerPlayerId;
  bool contested = false;
  std::optional<std::string> contestingPlayerId;
  ContestState showdown = ContestState::None;
  ContestState combat = ContestState::None;
  std::vector<std::string> occupancy;
};

struct DamageMark {
  std::int64_t amount = 0;
  std::string responsiblePlayerId;
};

enum class TraitKind : std::uint8_t { Card, Token };
inline constexpr std::array<std::string_view, 2> kTraitKindNames = {"card", "token"};

// `kind` decides which of cardId and name counts. Read it first, as addInspectable() does, so that
// a token's unused cardId is not taken for a card.
struct UnitTrait {
  TraitKind kind = TraitKind::Card;
  std::string cardId;  // card
  std::string name;    // token
  std::int64_t baseMight = 0;
  std::vector<std::string> tags;
};

struct Unit {
  std::string objectId;
  std::string controllerPlayerId;
  std::string ownerPlayerId;
  std::string locationId;
  bool readied = false;
  UnitTrait trait;
  std::int64_t totalDamage = 0;
  std::vector<DamageMark> damageMarks;
};

struct Gear {
  std::string uid;
  std::string cardId;
  std::string controllerPlayerId;
  std::string locationId;
  bool readied = false;
  // None when the gear is attached to nothing. When set, its host is present in the projection,
  // because the check refuses a gear whose host is missing.
  std::optional<std::string> attachedToUID;
};

// An absent gears list is not the same as an empty one: absent means that the schema has no gear
// records, empty means that there is no gear on the board.
struct Board {
  std::array<BoardBase, 2> bases;
  std::array<Battlefield, 2> battlefields;
  std::vector<Unit> units;
  std::optional<std::vector<Gear>> gears;  // schema version 3 only
};

// The braces after `power` zero all seven slots; without them a default-built pool would hold
// indeterminate counts. The "any" amount sits in slot 6, after the domains in slots 0 to 5.
struct RunePool {
  std::int64_t energy = 0;
  // Indexed like kRunePoolPowerKeys: the six domains, then "any".
  std::array<std::int64_t, 7> power{};
};

struct ResourcePlayer {
  std::string playerId;
  RunePool runePool;
  std::int64_t runeDeckCount = 0;
};

struct BaseRune {
  std::string uid;
  std::string cardId;
  Domain domain = Domain::Ember;
  bool readied = false;
  std::string ownerPlayerId;
  std::string controllerPlayerId;
  std::string locationId;
};

struct GoldToken {
  std::string uid;
  bool readied = false;
  std::string ownerPlayerId;
  std::string controllerPlayerId;
  std::string locationId;
};

struct ResourceBase {
  std::string playerId;
  std::string locationId;
  std::vector<BaseRune> baseRunes;
  std::vector<GoldToken> goldTokens;
};

struct Resources {
  std::array<ResourcePlayer, 2> players;
  std::array<ResourceBase, 2> bases;
};

struct ScoringPlayer {
  std::string playerId;
  std::int64_t points = 0;
  std::vector<std::string> scoredBattlefieldLocationIds;
};

struct Scoring {
  std::array<std::string, 2> playerIds;
  std::array<std::string, 2> battlefieldLocationIds;
  std::int64_t victoryScore = 0;
  std::int64_t turnNumber = 0;
  std::array<ScoringPlayer, 2> players;
};

struct PowerRequirement {
  std::vector<Domain> allowedDomains;
  std::int64_t amount = 0;
};

struct ResolvedCost {
  std::int64_t energy = 0;
  // The order carries meaning: PlanEntry::requirementIndex counts into this list. A step with
  // index 1 pays towards the second entry, so sorting or filtering the list would send plans to
  // the wrong requirement.
  std::vector<PowerRequirement> power;
};

// paymentId and resolvedCost are both present or both absent (details hidden from this viewer).
struct PendingPayment {
  std::optional<std::string> paymentId;
  std::optional<ResolvedCost> resolvedCost;
};

enum class ChainCardStatus : std::uint8_t { Pending, Finalized };
inline constexpr std::array<std::string_view, 2> kChainCardStatusNames = {"pending", "finalized"};

struct ChainCard {
  std::string cardId;
  std::string controllerPlayerId;
  ChainCardStatus status = ChainCardStatus::Pending;
};

struct Chain {
  bool active = false;
  std::int64_t itemCount = 0;     // 0 when inactive
  std::int64_t pendingCount = 0;  // 0 when inactive
  // Optional apart from `active`, so a reader tests both before walking the cards.
  std::optional<std::vector<ChainCard>> cards;
};

// Hidden: a choice is being made that this viewer may not see ({"active": true} alone).
enum class PendingChoiceKind : std::uint8_t { Hidden, PlayChoices, EffectChoices, CombatAllocation };
// Hidden is sent without a kind, but it still needs the first slot. If that slot were dropped,
// PlayChoices (value 1) would read as "effect-choices".
inline constexpr std::array<std::string_view, 4> kPendingChoiceKindNames = {"", "play-choices", "effect-choices",
                                                                            "combat-allocation"};

enum class PromptKind : std::uint8_t { Mode, Target, Destination, OptionalCost, EffectChoice };
inline constexpr std::array<std::string_view, 5> kPromptKindNames = {"mode", "target", "destination", "optional-cost",
                                                                     "effect-choice"};

struct ChoiceOption {
  std::string id;
  std::string label;
};

// Answered by one ChoiceAnswer that repeats promptId and lists ids taken from `options`; the
// labels are not sent back.
struct ChoicePrompt {
  std::string promptId;
  PromptKind kind = PromptKind::Mode;
  std::int64_t minSelections = 0;
  std::int64_t maxSelections = 0;
  std::vector<ChoiceOption> options;
};

enum class CombatSide : std::uint8_t { Attacker, Defender };
inline constexpr std::array<std::string_view, 2> kCombatSideNames = {"attacker", "defender"};

struct CombatTarget {
  std::string unitObjectId;
  std::int64_t lethalNeed = 0;
};

// A tagged record: `kind` tells which group of fields below is filled. The prompt kinds are
// answered with ChoiceAnswer records and CombatAllocation with DamageAssignment records, in both
// cases under choiceId.
struct PendingChoice {
  PendingChoiceKind kind = PendingChoiceKind::Hidden;
  std::string choiceId;  // every kind but Hidden
  // "play-choices" and "effect-choices"
  std::vector<ChoicePrompt> prompts;
  // "combat-allocation"
  std::string fieldLocationId;
  CombatSide side = CombatSide::Attacker;
  std::int64_t budget = 0;
  std::vector<CombatTarget> targets;

  // False means that the viewer knows a choice is open but has no choiceId to answer it with.
  bool isDetailed() const { return kind != PendingChoiceKind::Hidden; }
  // CombatAllocation is left out although it is detailed too: it fills budget and targets, not
  // prompts.
  bool isPromptChoice() const {
    return kind == PendingChoiceKind::PlayChoices || kind == PendingChoiceKind::EffectChoices;
  }
};

enum class ExecutionStatus : std::uint8_t { Ready, Pending };
inline constexpr std::array<std::string_view, 2> kExecutionStatusNames = {"ready", "pending"};

// The frame extension of "lumenfall-duel-v3-actions-1".
struct FrameExtension {
  Chain chain;
  std::optional<PendingChoice> pendingChoice;
  ExecutionStatus execution = ExecutionStatus::Ready;
};

struct Frame {
  Phase phase = Phase::AwaitingTurnStart;
  std::int64_t turnNumber = 1;
  std::string turnPlayerId;
  std::optional<std::string> priorityPlayerId;
  std::optional<std::string> focusPlayerId;
  bool stateOpen = false;
  // Three cases: none when no payment is pending, present with empty fields when its details are
  // hidden from this viewer, and present with both fields filled otherwise. Testing this optional
  // alone does not prove that there is a cost to show.
  std::optional<PendingPayment> pendingPayment;
  std::optional<FrameExtension> extension;  // "lumenfall-duel-v3-actions-1" only
};

// The five records a match carries exactly while its stage is "playing".
struct PlayingMatch {
  std::array<PlayerSeat, 2> players;
  Board board;
  Resources resources;
  Scoring scoring;
  Frame frame;
};

enum class MatchStage : std::uint8_t { Setup, Playing };
// These words also go into the scene and preview keys and the table's data-stage attribute, so
// renaming one reaches beyond parsing.
inline constexpr std::array<std::string_view, 2> kMatchStageNames = {"setup", "playing"};

struct DuelMatch {
  int schemaVersion = 1;
  std::string matchId;
  std::string dataVersion;
  std::string catalogDigest;
  // stateVersion and eventSeq are both part of sceneKey(), so a change in either one alone starts
  // a new scene and drops marks, drag and popover.
  std::int64_t stateVersion = 0;
  std::int64_t eventSeq = 0;
  std::array<RosterEntry, 2> roster;
  std::array<std::string, 2> turnOrder;
  // A default-built match says Setup while `setup` is still empty, so the pairing of stage and
  // record below holds only once a reader has filled it.
  MatchStage stage = MatchStage::Setup;
  std::optional<DuelSetup> setup;       // exactly when stage is Setup
  std::optional<PlayingMatch> playing;  // exactly when stage is Playing
};

}  // namespace lumenfall::duel
