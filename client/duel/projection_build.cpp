/*
 * Turns projection JSON into typed records, with one small builder for each record. Control runs
 * from the projection to its match, which fills the header and then takes either the setup or the
 * playing branch; the offered actions are converted last. The builders report no errors: optional
 * text becomes nullopt when it is not a string, and an unlisted enum name becomes the enum's zero
 * value, so bad input would yield plausible but wrong records. They share no state and return
 * their results by value, which leaves the order of fields within a record free.
 */
#include "client/duel/projection_build.h"

#include "client/duel/json_access.h"

namespace lumenfall::duel::detail {
namespace {

// Makes an owning copy, so the built records do not depend on the JSON staying alive.
std::string text(const Json& value) {
  return std::string(textOf(value));
}

// Null, absent and wrongly typed values all become nullopt, while an empty string stays an
// engaged, empty value.
std::optional<std::string> textOrNone(const Json& value) {
  if (!value.is_string()) return std::nullopt;
  return text(value);
}

// The type test must come first, because get<bool> throws on a value of another type. A missing
// flag therefore reads as false.
bool flag(const Json& value) {
  return value.is_boolean() && value.get<bool>();
}

// Enum{} is the value 0, so an unlisted or missing name gives that enumerator and no error. Where
// absence has to stay visible, the caller must test the field first, as buildSeat does for the
// legend's readiness.
template <typename Enum, std::size_t N>
Enum named(const Json& value, const std::array<std::string_view, N>& names) {
  return enumNamed<Enum>(value, names).value_or(Enum{});
}

std::vector<std::string> texts(const Json& list) {
  std::vector<std::string> out;
  out.reserve(itemsOf(list).size());
  for (const Json& item : itemsOf(list)) out.push_back(text(item));
  return out;
}

// Makes one record per item and keeps list order and duplicates. `build` is called with the item
// alone, so a plain function and a lambda serve equally well.
template <typename Record, typename Build>
std::vector<Record> listOf(const Json& list, Build build) {
  std::vector<Record> out;
  out.reserve(itemsOf(list).size());
  for (const Json& item : itemsOf(list)) out.push_back(build(item));
  return out;
}

// Takes elements 0 and 1 in that order, so an index into the built pair means the same as in the
// JSON. A third element would be dropped without notice, so the length has to be checked
// beforehand.
template <typename Record, typename Build>
std::array<Record, 2> pairOf(const Json& pair, Build build) {
  return {build(element(pair, 0)), build(element(pair, 1))};
}

CardRef cardRef(const Json& value) {
  return {text(member(value, "cardId"))};
}

CardList cardList(const Json& list) {
  return listOf<CardEntry>(list, [](const Json& card) {
    return CardEntry{text(member(card, "uid")), text(member(card, "cardId"))};
  });
}

// Keeps a hand that was not given (nullopt) apart from a hand that is empty (an engaged, empty
// list). The seat builders read handCount separately, so the count is there even without the
// cards.
std::optional<CardList> handOf(const Json& seat) {
  const Json& hand = member(seat, "hand");
  if (!hand.is_array()) return std::nullopt;
  return cardList(hand);
}

DuelSetup buildSetup(const Json& setup) {
  DuelSetup out;
  out.stage = named<SetupStage>(member(setup, "stage"), kSetupStageNames);
  out.turnOrder = pairOf<std::string>(member(setup, "turnOrder"), text);
  out.firstPlayerId = text(member(setup, "firstPlayerId"));
  out.currentMulliganOwner = textOrNone(member(setup, "currentMulliganOwner"));
  // Seats stay in JSON order; nothing here aligns them with turnOrder.
  out.players = pairOf<SetupSeat>(member(setup, "players"), [](const Json& seat) {
    SetupSeat s;
    s.playerId = text(member(seat, "playerId"));
    s.legend = cardRef(member(seat, "legend"));
    s.champion = cardRef(member(seat, "champion"));
    s.handCount = countOf(member(seat, "handCount"));
    s.mainDeckCount = countOf(member(seat, "mainDeckCount"));
    s.runeDeckCount = countOf(member(seat, "runeDeckCount"));
    s.mulliganStatus = named<MulliganStatus>(member(seat, "mulliganStatus"), kMulliganStatusNames);
    s.hand = handOf(seat);
    return s;
  });
  out.selectedBattlefields = pairOf<SelectedBattlefield>(member(setup, "selectedBattlefields"), [](const Json& b) {
    return SelectedBattlefield{text(member(b, "playerId")), text(member(b, "instanceId")), text(member(b, "cardId"))};
  });
  return out;
}

PlayerSeat buildSeat(const Json& seat) {
  PlayerSeat out;
  out.playerId = text(member(seat, "playerId"));
  // Only an object sets the champion. Without this test, a null or absent champion would become a
  // CardRef instead of staying unset.
  if (const Json& champion = member(seat, "champion"); champion.is_object()) {
    out.champion = cardRef(champion);
  }
  const Json& legend = member(seat, "legend");
  out.legend.cardId = text(member(legend, "cardId"));
  out.legend.controllerPlayerId = textOrNone(member(legend, "controllerPlayerId"));
  // Without the string test, `named` would turn an absent readiness into the first enum value, and
  // the record would claim a state that the JSON never gave.
  if (const Json& readiness = member(legend, "readiness"); readiness.is_string()) {
    out.legend.readiness = named<LegendReadiness>(readiness, kLegendReadinessNames);
  }
  out.handCount = countOf(member(seat, "handCount"));
  out.mainDeckCount = countOf(member(seat, "mainDeckCount"));
  out.trash = cardList(member(seat, "trash"));
  out.hand = handOf(seat);
  return out;
}

Battlefield buildBattlefield(const Json& b) {
  Battlefield out;
  out.locationId = text(member(b, "locationId"));
  out.instanceId = text(member(b, "instanceId"));
  out.cardId = text(member(b, "cardId"));
  out.ownerPlayerId = text(member(b, "ownerPlayerId"));
  out.controllerPlayerId = textOrNone(member(b, "controllerPlayerId"));
  // These contest fields are copied one by one and no relation between them is derived: a
  // contested battlefield without a contesting player would be built just like that.
  out.contested = flag(member(b, "contested"));
  out.contestingPlayerId = textOrNone(member(b, "contestingPlayerId"));
  out.showdown = named<ContestState>(member(b, "showdown"), kContestStateNames);
  out.combat = named<ContestState>(member(b, "combat"), kContestStateNames);
  out.occupancy = texts(member(b, "occupancy"));
  return out;
}

Unit buildUnit(const Json& u) {
  Unit out;
  out.objectId = text(member(u, "objectId"));
  out.controllerPlayerId = text(member(u, "controllerPlayerId"));
  out.ownerPlayerId = text(member(u, "ownerPlayerId"));
  out.locationId = text(member(u, "locationId"));
  out.readied = flag(member(u, "readied"));
  const Json& trait = member(u, "trait");
  out.trait.kind = named<TraitKind>(member(trait, "kind"), kTraitKindNames);
  out.trait.cardId = text(member(trait, "cardId"));
  out.trait.name = text(member(trait, "name"));
  out.trait.baseMight = countOf(member(trait, "baseMight"));
  out.trait.tags = texts(member(trait, "tags"));
  // Read on its own and not summed from the marks below: marks of 2 and 1 do not make this 3
  // unless the JSON says so.
  out.totalDamage = countOf(member(u, "totalDamage"));
  out.damageMarks = listOf<DamageMark>(member(u, "damageMarks"), [](const Json& mark) {
    return DamageMark{countOf(member(mark, "amount")), text(member(mark, "responsiblePlayerId"))};
  });
  return out;
}

// The values are matched to the members of Gear by position. The three ids and the location are
// all strings, so swapping two of them would still compile; follow the member order when adding a
// field. The same holds for the other records built from a braced list.
Gear buildGear(const Json& g) {
  return Gear{text(member(g, "uid")),        text(member(g, "cardId")),  text(member(g, "controllerPlayerId")),
              text(member(g, "locationId")), flag(member(g, "readied")), textOrNone(member(g, "attachedToUID"))};
}

Board buildBoard(const Json& board) {
  Board out;
  out.bases = pairOf<BoardBase>(member(board, "bases"), [](const Json& b) {
    return BoardBase{text(member(b, "locationId")), text(member(b, "ownerPlayerId")), texts(member(b, "occupancy"))};
  });
  out.battlefields = pairOf<Battlefield>(member(board, "battlefields"), buildBattlefield);
  out.units = listOf<Unit>(member(board, "units"), buildUnit);
  // Gears are converted only when the key holds an array; otherwise the member keeps its default.
  // Units, by contrast, are read unconditionally.
  if (const Json& gears = member(board, "gears"); gears.is_array()) {
    out.gears = listOf<Gear>(gears, buildGear);
  }
  return out;
}

ResourcePlayer buildResourcePlayer(const Json& p) {
  ResourcePlayer out;
  out.playerId = text(member(p, "playerId"));
  const Json& pool = member(p, "runePool");
  out.runePool.energy = countOf(member(pool, "energy"));
  // Slot i of `power` belongs to kRunePoolPowerKeys[i]. Reordering the keys would move amounts to
  // other slots without any type error.
  for (std::size_t i = 0; i < kRunePoolPowerKeys.size(); ++i) {
    out.runePool.power[i] = countOf(member(member(pool, "power"), kRunePoolPowerKeys[i]));
  }
  out.runeDeckCount = countOf(member(p, "runeDeckCount"));
  return out;
}

ResourceBase buildResourceBase(const Json& b) {
  ResourceBase out;
  out.playerId = text(member(b, "playerId"));
  out.locationId = text(member(b, "locationId"));
  // Each rune and token carries its own owner, controller and location, copied from its own record
  // and not inherited from the base around it.
  out.baseRunes = listOf<BaseRune>(member(b, "baseRunes"), [](const Json& r) {
    return BaseRune{text(member(r, "uid")),
                    text(member(r, "cardId")),
                    named<Domain>(member(r, "domain"), kDomainNames),
                    flag(member(r, "readied")),
                    text(member(r, "ownerPlayerId")),
                    text(member(r, "controllerPlayerId")),
                    text(member(r, "locationId"))};
  });
  out.goldTokens = listOf<GoldToken>(member(b, "goldTokens"), [](const Json& t) {
    return GoldToken{text(member(t, "uid")), flag(member(t, "readied")), text(member(t, "ownerPlayerId")),
                     text(member(t, "controllerPlayerId")), text(member(t, "locationId"))};
  });
  return out;
}

Scoring buildScoring(const Json& s) {
  Scoring out;
  out.playerIds = pairOf<std::string>(member(s, "playerIds"), text);
  out.battlefieldLocationIds = pairOf<std::string>(member(s, "battlefieldLocationIds"), text);
  out.victoryScore = countOf(member(s, "victoryScore"));
  out.turnNumber = countOf(member(s, "turnNumber"));
  out.players = pairOf<ScoringPlayer>(member(s, "players"), [](const Json& p) {
    return ScoringPlayer{text(member(p, "playerId")), countOf(member(p, "points")),
                         texts(member(p, "scoredBattlefieldLocationIds"))};
  });
  return out;
}

// When `kind` is not a string, the result is a default record and not "no choice": buildExtension
// still stores it, so a reader can tell that something is pending without learning its id or
// prompts.
PendingChoice buildPendingChoice(const Json& c) {
  PendingChoice out;
  if (!member(c, "kind").is_string()) return out;  // the hidden form
  out.kind = named<PendingChoiceKind>(member(c, "kind"), kPendingChoiceKindNames);
  out.choiceId = text(member(c, "choiceId"));
  // From here on the fields are read without branching on `kind`, prompts and combat fields alike.
  // A kind that carries only some of them relies on the accessors accepting an absent field.
  out.prompts = listOf<ChoicePrompt>(member(c, "prompts"), [](const Json& p) {
    ChoicePrompt prompt;
    prompt.promptId = text(member(p, "promptId"));
    prompt.kind = named<PromptKind>(member(p, "kind"), kPromptKindNames);
    prompt.minSelections = countOf(member(p, "minSelections"));
    prompt.maxSelections = countOf(member(p, "maxSelections"));
    prompt.options = listOf<ChoiceOption>(member(p, "options"), [](const Json& o) {
      return ChoiceOption{text(member(o, "id")), text(member(o, "label"))};
    });
    return prompt;
  });
  out.fieldLocationId = text(member(c, "fieldLocationId"));
  out.side = named<CombatSide>(member(c, "side"), kCombatSideNames);
  out.budget = countOf(member(c, "budget"));
  out.targets = listOf<CombatTarget>(member(c, "targets"), [](const Json& t) {
    return CombatTarget{text(member(t, "unitObjectId")), countOf(member(t, "lethalNeed"))};
  });
  return out;
}

FrameExtension buildExtension(const Json& frame) {
  FrameExtension out;
  const Json& chain = member(frame, "chain");
  out.chain.active = flag(member(chain, "active"));
  out.chain.itemCount = countOf(member(chain, "itemCount"));
  out.chain.pendingCount = countOf(member(chain, "pendingCount"));
  // The card list is optional. itemCount and pendingCount come from their own fields and are not
  // derived from its length, so they are set even when no cards are listed.
  if (const Json& cards = member(chain, "cards"); cards.is_array()) {
    out.chain.cards = listOf<ChainCard>(cards, [](const Json& card) {
      return ChainCard{text(member(card, "cardId")), text(member(card, "controllerPlayerId")),
                       named<ChainCardStatus>(member(card, "status"), kChainCardStatusNames)};
    });
  }
  // Only an object counts as a pending choice; null or an absent key leaves the optional unset.
  if (const Json& choice = member(frame, "pendingChoice"); choice.is_object()) {
    out.pendingChoice = buildPendingChoice(choice);
  }
  out.execution = named<ExecutionStatus>(member(member(frame, "execution"), "status"), kExecutionStatusNames);
  return out;
}

Frame buildFrame(const Json& f, bool extended) {
  Frame out;
  out.phase = named<Phase>(member(f, "phase"), kPhaseNames);
  out.turnNumber = countOf(member(f, "turnNumber"));
  out.turnPlayerId = text(member(f, "turnPlayerId"));
  out.priorityPlayerId = textOrNone(member(f, "priorityPlayerId"));
  out.focusPlayerId = textOrNone(member(f, "focusPlayerId"));
  out.stateOpen = flag(member(f, "stateOpen"));
  // Any object sets pendingPayment, even one with neither id nor cost. A set value therefore says
  // that a payment is pending, not that its details are known, and users must test paymentId and
  // resolvedCost separately.
  if (const Json& payment = member(f, "pendingPayment"); payment.is_object()) {
    PendingPayment pending;
    pending.paymentId = textOrNone(member(payment, "paymentId"));
    if (const Json& cost = member(payment, "resolvedCost"); cost.is_object()) {
      pending.resolvedCost = buildResolvedCost(cost);
    }
    out.pendingPayment = std::move(pending);
  }
  // Left unset for schemas without window actions. pendingChoiceOf tests for this and then returns
  // null.
  if (extended) out.extension = buildExtension(f);
  return out;
}

DuelMatch buildMatch(const Json& m, ProjectionSchema schema) {
  DuelMatch out;
  // Taken from the schema and not from the JSON; checkMatchHeader has already required the two to
  // agree.
  out.schemaVersion = schemaVersionOf(schema);
  out.matchId = text(member(m, "matchId"));
  out.dataVersion = text(member(m, "dataVersion"));
  out.catalogDigest = text(member(m, "catalogDigest"));
  out.stateVersion = countOf(member(m, "stateVersion"));
  out.eventSeq = countOf(member(m, "eventSeq"));
  out.roster = pairOf<RosterEntry>(member(m, "roster"), [](const Json& r) {
    return RosterEntry{text(member(r, "playerId")), text(member(r, "displayName"))};
  });
  out.turnOrder = pairOf<std::string>(member(m, "turnOrder"), text);
  out.stage = named<MatchStage>(member(m, "stage"), kMatchStageNames);
  // Only one of `setup` and `playing` is filled. The early return leaves `playing` unset during
  // setup, so code that reads a match must test it before reaching for the board or the frame.
  if (out.stage == MatchStage::Setup) {
    out.setup = buildSetup(member(m, "setup"));
    return out;
  }
  PlayingMatch playing;
  playing.players = pairOf<PlayerSeat>(member(m, "players"), buildSeat);
  playing.board = buildBoard(member(m, "board"));
  const Json& resources = member(m, "resources");
  playing.resources.players = pairOf<ResourcePlayer>(member(resources, "players"), buildResourcePlayer);
  playing.resources.bases = pairOf<ResourceBase>(member(resources, "bases"), buildResourceBase);
  playing.scoring = buildScoring(member(m, "scoring"));
  // The same hasWindowActions test is passed to checkFrame, so the extension is read exactly when
  // the check was told to expect it. Keep the two calls in step.
  playing.frame = buildFrame(member(m, "frame"), hasWindowActions(schema));
  out.playing = std::move(playing);
  return out;
}

}  // namespace

// buildFrame uses this for the pending payment. Each requirement keeps its list of allowed domains
// beside a single amount: an amount of 2 that allows two domains stays one entry of 2 and is not
// split between them.
ResolvedCost buildResolvedCost(const Json& cost) {
  ResolvedCost out;
  out.energy = countOf(member(cost, "energy"));
  out.power = listOf<PowerRequirement>(member(cost, "power"), [](const Json& requirement) {
    PowerRequirement r;
    for (const Json& domain : itemsOf(member(requirement, "allowedDomains"))) {
      r.allowedDomains.push_back(named<Domain>(domain, kDomainNames));
    }
    r.amount = countOf(member(requirement, "amount"));
    return r;
  });
  return out;
}

// The fingerprint is not set here; readDuelProjection fills it in after this returns.
DuelProjection buildProjection(const Json& projection, ProjectionSchema schema) {
  DuelProjection out;
  out.projectionSchema = schema;
  out.viewerPlayerId = textOrNone(member(projection, "viewerPlayerId"));
  out.match = buildMatch(member(projection, "match"), schema);
  out.actions = listOf<OfferedAction>(member(projection, "actions"), buildOfferedAction);
  return out;
}

}  // namespace lumenfall::duel::detail
