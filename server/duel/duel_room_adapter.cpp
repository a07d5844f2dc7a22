/*
 * Translates between a duel and its JSON form in both directions. Outward, duelProjectionFor
 * builds one viewer's picture section by section from the duel's getters and adds the actions
 * offered to that viewer; hands, payment details and choice details go only to the seat they
 * belong to. Inward, readRoomDuelCommand turns a JSON record into a DuelCommand or refuses it
 * whole. The two halves share the action names and the location ids, which are built here from
 * player and instance ids and later matched as text. The duel is taken as const throughout, and
 * nothing is kept between calls.
 */
#include "server/duel/duel_room_adapter.h"

#include <set>

namespace lumenfall::server::duel {
namespace {

// A JSON string with only the quotation mark, the reverse solidus and control characters escaped, so
// that both sides derive the very same location id text.
std::string jsonString(const std::string& text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (const char c : text) {
    // Unsigned, so that the bytes of multi-byte UTF-8 characters, 0x80 and up, cannot count as
    // negative and fall under the 0x20 test below; they are copied as they are.
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        // Control characters without a short form get four lower-case hex digits: 0x1B becomes a
        // backslash followed by u001b.
        if (byte < 0x20) {
          out += "\\u00";
          out += kHex[byte >> 4];
          out += kHex[byte & 0xF];
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

std::string playerIdOf(const PracticeDuel& duel, std::size_t seat) {
  return duel.seat(seat).playerId;
}

// Turns an empty seat into an explicit null, so the key is present in the output whether or not a
// seat is set.
Json nullableSeat(const PracticeDuel& duel, std::optional<std::size_t> seat) {
  return seat ? Json(playerIdOf(duel, *seat)) : Json(nullptr);
}

// Starts from Json::array() so that a list without cards is written as []; a default Json would be
// null.
Json cardList(const std::vector<Card>& cards) {
  Json out = Json::array();
  for (const auto& card : cards) out.push_back({{"uid", card.uid}, {"cardId", card.card->id}});
  return out;
}

// A null card becomes JSON null. playersJson sends the champion through here, while setupJson
// dereferences it directly and so needs it to be set.
Json cardRef(const DemoCard* card) {
  return card ? Json{{"cardId", card->id}} : Json(nullptr);
}

Json turnOrderJson(const PracticeDuel& duel) {
  const auto order = duel.turnOrder();
  return Json::array({playerIdOf(duel, order[0]), playerIdOf(duel, order[1])});
}

// Both seats show their counts and mulligan state to everyone; the cards in hand are added only
// for the viewer's own seat. Legend, champion and battlefield card are dereferenced, so both seats
// need all three before setup can be projected.
Json setupJson(const PracticeDuel& duel, std::optional<std::size_t> viewer) {
  Json players = Json::array();
  Json fields = Json::array();
  for (std::size_t i = 0; i < 2; ++i) {
    const Seat& seat = duel.seat(i);
    Json record = {{"playerId", seat.playerId},
                   {"legend", {{"cardId", seat.legend->id}}},
                   {"champion", {{"cardId", seat.champion->id}}},
                   {"handCount", seat.hand.size()},
                   {"mainDeckCount", seat.deck.size()},
                   {"runeDeckCount", seat.runeDeck.size()},
                   {"mulliganStatus", seat.mulliganDone ? "complete" : "pending"}};
    // An empty optional never equals a seat number, so a viewer without a seat gets neither hand.
    if (viewer == i) record["hand"] = cardList(seat.hand);
    players.push_back(std::move(record));
    const Battlefield& field = duel.battlefields()[i];
    fields.push_back({{"playerId", seat.playerId}, {"instanceId", field.instanceId}, {"cardId", field.card->id}});
  }
  // An owner means a mulligan is still to be decided. Without one the stage reads complete and
  // currentMulliganOwner is null.
  const auto owner = duel.mulliganOwner();
  return {{"stage", owner ? "mulligan" : "complete"},
          {"turnOrder", turnOrderJson(duel)},
          {"firstPlayerId", playerIdOf(duel, duel.turnOrder()[0])},
          {"currentMulliganOwner", nullableSeat(duel, owner)},
          {"players", std::move(players)},
          {"selectedBattlefields", std::move(fields)}};
}

Json playersJson(const PracticeDuel& duel, std::optional<std::size_t> viewer) {
  Json out = Json::array();
  for (std::size_t i = 0; i < 2; ++i) {
    const Seat& seat = duel.seat(i);
    // The legend is dereferenced and must be set. Its readiness is a fixed value, and its
    // controller is the seat itself.
    Json record = {
        {"playerId", seat.playerId},
        {"champion", cardRef(seat.champion)},
        {"legend", {{"cardId", seat.legend->id}, {"controllerPlayerId", seat.playerId}, {"readiness", "ready"}}},
        {"handCount", seat.hand.size()},
        {"mainDeckCount", seat.deck.size()},
        {"trash", cardList(seat.trash)}};
    if (viewer == i) record["hand"] = cardList(seat.hand);
    out.push_back(std::move(record));
  }
  return out;
}

// Names both the showdown and the combat state of a battlefield. The last return is reached only
// by a value outside the three enumerators.
const char* showdownName(Showdown state) {
  switch (state) {
    case Showdown::none:
      return "none";
    case Showdown::staged:
      return "staged";
    case Showdown::active:
      return "active";
  }
  return "none";
}

Json boardJson(const PracticeDuel& duel) {
  // One list per location index: a base sits at its owner's seat number, a battlefield at
  // kBattlefieldOffset plus its seat. The loop over the units fills these lists, so it must run
  // before the bases and battlefields copy them.
  std::array<Json, 4> occupancy;
  // Made arrays up front so that a location without units shows as [] rather than null.
  for (auto& list : occupancy) list = Json::array();
  Json units = Json::array();
  for (const auto& unit : duel.units()) {
    // The location indexes the array without a check, so a unit's location has to be from 0 to 3.
    occupancy[static_cast<std::size_t>(unit.location)].push_back(unit.uid);
    Json marks = Json::array();
    for (const auto& mark : unit.marks) {
      marks.push_back({{"amount", mark.amount}, {"responsiblePlayerId", playerIdOf(duel, mark.source)}});
    }
    units.push_back({{"objectId", unit.uid},
                     {"controllerPlayerId", playerIdOf(duel, unit.controller)},
                     {"ownerPlayerId", playerIdOf(duel, unit.owner)},
                     {"locationId", locationIdOf(duel, unit.location)},
                     {"readied", unit.readied},
                     {"trait", {{"kind", "card"}, {"cardId", unit.card->id}}},
                     {"totalDamage", unit.damage()},
                     {"damageMarks", std::move(marks)}});
  }
  Json bases = Json::array();
  Json fields = Json::array();
  for (std::size_t i = 0; i < 2; ++i) {
    bases.push_back({{"locationId", locationIdOf(duel, baseOf(i))},
                     {"ownerPlayerId", playerIdOf(duel, i)},
                     {"occupancy", occupancy[i]}});
    const Battlefield& field = duel.battlefields()[i];
    fields.push_back({{"locationId", battlefieldLocationId(field.instanceId)},
                      {"instanceId", field.instanceId},
                      {"cardId", field.card->id},
                      {"ownerPlayerId", playerIdOf(duel, i)},
                      {"controllerPlayerId", nullableSeat(duel, field.controller)},
                      {"contested", field.contesting.has_value()},
                      {"contestingPlayerId", nullableSeat(duel, field.contesting)},
                      {"showdown", showdownName(field.showdown)},
                      {"combat", showdownName(field.combat)},
                      {"occupancy", occupancy[kBattlefieldOffset + i]}});
  }
  Json gears = Json::array();
  // Gear gets a list of its own and does not enter the occupancy lists, which hold unit uids only.
  for (const auto& gear : duel.gears()) {
    gears.push_back({{"uid", gear.uid},
                     {"cardId", gear.card->id},
                     {"controllerPlayerId", playerIdOf(duel, gear.controller)},
                     {"locationId", locationIdOf(duel, gear.location)},
                     {"readied", gear.readied},
                     {"attachedToUID", gear.host ? Json(*gear.host) : Json(nullptr)}});
  }
  return {{"bases", std::move(bases)},
          {"battlefields", std::move(fields)},
          {"units", std::move(units)},
          {"gears", std::move(gears)}};
}

// Power is keyed by domain name in the order of kDomains, and the slot at kAnyPower follows as
// "any". These are the same names that validPlan accepts as the source of a draw.
Json poolJson(const Pool& pool) {
  Json power = Json::object();
  for (std::size_t i = 0; i < kDomains.size(); ++i) power[std::string(kDomains[i])] = pool.power[i];
  power["any"] = pool.power[kAnyPower];
  return {{"energy", pool.energy}, {"power", std::move(power)}};
}

Json resourcesJson(const PracticeDuel& duel) {
  Json players = Json::array();
  Json bases = Json::array();
  for (std::size_t i = 0; i < 2; ++i) {
    const Seat& seat = duel.seat(i);
    // Runes and gold are reported at the base of the seat that holds them, with that seat as both
    // owner and controller, so one id computed here serves both lists.
    const std::string base = locationIdOf(duel, baseOf(i));
    players.push_back(
        {{"playerId", seat.playerId}, {"runePool", poolJson(seat.pool)}, {"runeDeckCount", seat.runeDeck.size()}});
    Json runes = Json::array();
    for (const auto& rune : seat.runes) {
      runes.push_back({{"uid", rune.uid},
                       {"cardId", rune.card->id},
                       {"domain", kDomains[static_cast<std::size_t>(rune.domain)]},
                       {"readied", rune.readied},
                       {"ownerPlayerId", seat.playerId},
                       {"controllerPlayerId", seat.playerId},
                       {"locationId", base}});
    }
    Json gold = Json::array();
    for (const auto& token : seat.gold) {
      gold.push_back({{"uid", token.uid},
                      {"readied", token.readied},
                      {"ownerPlayerId", seat.playerId},
                      {"controllerPlayerId", seat.playerId},
                      {"locationId", base}});
    }
    bases.push_back({{"playerId", seat.playerId},
                     {"locationId", base},
                     {"baseRunes", std::move(runes)},
                     {"goldTokens", std::move(gold)}});
  }
  return {{"players", std::move(players)}, {"bases", std::move(bases)}};
}

Json scoringJson(const PracticeDuel& duel) {
  Json ids = Json::array();
  Json fields = Json::array();
  Json players = Json::array();
  for (std::size_t i = 0; i < 2; ++i) {
    const Seat& seat = duel.seat(i);
    ids.push_back(seat.playerId);
    // Built with locationIdOf like the ids on the board, so the client can match scored
    // battlefields to board entries by comparing text.
    fields.push_back(locationIdOf(duel, kBattlefieldOffset + static_cast<int>(i)));
    Json scored = Json::array();
    for (int location : seat.scoredThisTurn) scored.push_back(locationIdOf(duel, location));
    players.push_back(
        {{"playerId", seat.playerId}, {"points", seat.points}, {"scoredBattlefieldLocationIds", std::move(scored)}});
  }
  return {{"playerIds", std::move(ids)},
          {"battlefieldLocationIds", std::move(fields)},
          {"victoryScore", duel.victoryScore()},
          {"turnNumber", duel.turnNumber()},
          {"players", std::move(players)}};
}

// Writes the power part as a list of requirements, which is empty when no power is due. Energy 2
// with power 1 gives energy 2 and one entry of amount 1, whose allowedDomains holds just the
// payment's domain.
Json resolvedCostJson(const PendingPayment& payment) {
  Json power = Json::array();
  if (payment.power > 0) {
    power.push_back({{"allowedDomains", Json::array({kDomains[static_cast<std::size_t>(payment.domain)]})},
                     {"amount", payment.power}});
  }
  return {{"energy", payment.energy}, {"power", std::move(power)}};
}

// The result has three forms: null when no choice is open, a bare active marker for everyone but
// the owner, and the full choice for the owner. A combat allocation lists a budget and targets;
// other kinds are sent as one prompt that takes exactly one selection.
Json pendingChoiceJson(const PracticeDuel& duel, std::optional<std::size_t> viewer) {
  const auto& choice = duel.pendingChoice();
  if (!choice) return nullptr;
  // Only the player who decides sees what is being decided.
  if (viewer != choice->owner) return {{"active", true}};
  if (choice->kind == ChoiceKind::combatAllocation) {
    Json targets = Json::array();
    for (const auto& [uid, need] : choice->targets) targets.push_back({{"unitObjectId", uid}, {"lethalNeed", need}});
    return {{"active", true},
            {"choiceId", choice->choiceId},
            {"kind", "combat-allocation"},
            {"fieldLocationId", locationIdOf(duel, choice->location)},
            {"side", choice->attackerSide ? "attacker" : "defender"},
            {"budget", choice->budget},
            {"targets", std::move(targets)}};
  }
  Json options = Json::array();
  for (const auto& option : choice->options) options.push_back({{"id", option.id}, {"label", option.label}});
  Json prompt = {{"promptId", choice->promptId},
                 {"kind", choice->promptKind},
                 {"minSelections", 1},
                 {"maxSelections", 1},
                 {"options", std::move(options)}};
  // The prompt is wrapped in an array because answers come back as a list keyed by promptId. A
  // kind other than effectChoices that gets this far is named play-choices.
  return {{"active", true},
          {"choiceId", choice->choiceId},
          {"kind", choice->kind == ChoiceKind::effectChoices ? "effect-choices" : "play-choices"},
          {"prompts", Json::array({std::move(prompt)})}};
}

Json frameJson(const PracticeDuel& duel, std::optional<std::size_t> viewer) {
  Json payment = nullptr;
  // A payment still pending when the duel has ended is shown as null. While the duel runs,
  // everyone sees that a payment is active, but only the payer gets its id and cost.
  if (const auto& pending = duel.pendingPayment(); pending && !duel.ended()) {
    payment = {{"active", true}};
    if (viewer == pending->payer) {
      payment["paymentId"] = pending->paymentId;
      payment["resolvedCost"] = resolvedCostJson(*pending);
    }
  }
  Json chain = {{"active", false}};
  // An empty chain is sent as the active flag alone. Otherwise each item is reported as pending,
  // which is why itemCount and pendingCount carry the same number.
  if (!duel.chain().empty()) {
    Json cards = Json::array();
    for (const auto& item : duel.chain()) {
      cards.push_back({{"cardId", item.card->id},
                       {"controllerPlayerId", playerIdOf(duel, item.controller)},
                       {"status", "pending"}});
    }
    chain = {{"active", true},
             {"itemCount", duel.chain().size()},
             {"pendingCount", duel.chain().size()},
             {"cards", std::move(cards)}};
  }
  return {{"phase", duel.ended() ? "ended" : "main"},
          {"turnNumber", duel.turnNumber()},
          {"turnPlayerId", playerIdOf(duel, duel.turnPlayer())},
          {"priorityPlayerId", nullableSeat(duel, duel.priorityPlayer())},
          {"focusPlayerId", nullableSeat(duel, duel.focusPlayer())},
          {"stateOpen", duel.stateOpen()},
          {"pendingPayment", std::move(payment)},
          {"chain", std::move(chain)},
          {"pendingChoice", pendingChoiceJson(duel, viewer)},
          {"execution", {{"status", "ready"}}}};
}

// These are the same strings that readRoomDuelCommand accepts as type, so a kind that is added or
// renamed has to change in both places.
const char* kindName(ActionKind kind) {
  switch (kind) {
    case ActionKind::mulligan:
      return "mulligan";
    case ActionKind::runeEnergy:
      return "rune-energy";
    case ActionKind::runePower:
      return "rune-power";
    case ActionKind::goldPower:
      return "gold-power";
    case ActionKind::payPending:
      return "pay-pending";
    case ActionKind::playCard:
      return "play-card";
    case ActionKind::activateAbility:
      return "activate-ability";
    case ActionKind::passPriority:
      return "pass-priority";
    case ActionKind::passFocus:
      return "pass-focus";
    case ActionKind::standardMove:
      return "standard-move";
    case ActionKind::answerChoice:
      return "answer-pending-choice";
    case ActionKind::assignDamage:
      return "assign-combat-damage";
    case ActionKind::endTurn:
      return "end-turn";
  }
  return "end-turn";
}

// Describes an offer with the id fields of the matching command, such as cardUID, windowId or
// choiceId, so that a client can carry them over into its reply. The meaning of offer.uid depends
// on the kind: a rune or gold token, a card, an ability's source, a payment or a choice.
Json actionJson(const PracticeDuel& duel, const Offer& offer) {
  Json out = {{"id", offer.id}, {"kind", kindName(offer.kind)}, {"label", offer.label}, {"enabled", offer.enabled}};
  // The reason key is left out altogether when there is nothing to say, instead of being sent as
  // empty text.
  if (!offer.reason.empty()) out["reason"] = offer.reason;
  switch (offer.kind) {
    case ActionKind::mulligan:
      out["selectableUIDs"] = offer.selectable;
      out["maxSelections"] = kMaxMulligan;
      break;
    case ActionKind::runeEnergy:
    case ActionKind::runePower:
    case ActionKind::goldPower:
      out["uid"] = offer.uid;
      break;
    case ActionKind::payPending:
      out["paymentId"] = offer.uid;
      // Dereferenced without a test, so a pay-pending offer may exist only while the duel has a
      // pending payment.
      out["resolvedCost"] = resolvedCostJson(*duel.pendingPayment());
      break;
    case ActionKind::playCard:
      out["cardUID"] = offer.uid;
      out["windowId"] = duel.windowId();
      break;
    case ActionKind::activateAbility:
      out["sourceObjectId"] = offer.uid;
      out["abilityOptionId"] = "ping";
      out["windowId"] = duel.windowId();
      break;
    case ActionKind::passPriority:
    case ActionKind::passFocus:
    case ActionKind::endTurn:
      out["windowId"] = duel.windowId();
      break;
    case ActionKind::standardMove: {
      out["windowId"] = duel.windowId();
      out["selectableUnitUIDs"] = offer.selectable;
      Json destinations = Json::array();
      // Besides the overall list of selectable units, each destination names the units that may go
      // there, since the two can differ.
      for (const auto& destination : offer.destinations) {
        destinations.push_back(
            {{"locationId", locationIdOf(duel, destination.location)}, {"eligibleUnitUIDs", destination.units}});
      }
      out["destinations"] = std::move(destinations);
      break;
    }
    case ActionKind::answerChoice:
    case ActionKind::assignDamage:
      out["choiceId"] = offer.uid;
      break;
  }
  return out;
}

}  // namespace

// The id is itself a JSON array written as text: player p1 gives ["duel-base","p1"]. Escaping
// keeps a quotation mark inside a player id from ending the string early, so different players
// cannot share an id, and the first element keeps bases apart from battlefields.
std::string baseLocationId(const std::string& playerId) {
  return "[\"duel-base\"," + jsonString(playerId) + "]";
}

std::string battlefieldLocationId(const std::string& instanceId) {
  return "[\"duel-battlefield\"," + jsonString(instanceId) + "]";
}

// An index that is not a battlefield is taken as a seat number and names that seat's base. A
// battlefield index is shifted down by kBattlefieldOffset to find its entry in the duel's list.
// Neither case checks the range, so callers pass only 0 to 3.
std::string locationIdOf(const PracticeDuel& duel, int location) {
  if (isBattlefield(location)) {
    return battlefieldLocationId(
        duel.battlefields()[static_cast<std::size_t>(location - kBattlefieldOffset)].instanceId);
  }
  return baseLocationId(playerIdOf(duel, static_cast<std::size_t>(location)));
}

// Builds the complete message for one viewer. With an empty viewer the projection has a null
// viewerPlayerId, no hands and an empty action list, which suits someone who watches without a
// seat.
Json duelProjectionFor(const PracticeDuel& duel, std::optional<std::size_t> viewer, const DuelCatalogStamp& catalog) {
  Json roster = Json::array();
  for (std::size_t i = 0; i < 2; ++i) {
    roster.push_back({{"playerId", duel.seat(i).playerId}, {"displayName", duel.seat(i).name}});
  }
  Json match = {{"schemaVersion", 3},
                {"rulesetId", "lumenfall-duel"},
                {"matchId", duel.matchId()},
                {"dataVersion", catalog.dataVersion},
                {"catalogDigest", catalog.digest},
                {"stateVersion", duel.stateVersion()},
                {"eventSeq", duel.eventSeq()},
                {"roster", std::move(roster)},
                {"turnOrder", turnOrderJson(duel)},
                {"stage", duel.inSetup() ? "setup" : "playing"}};
  // The two stages carry different keys: setup has the one section, and play has the five below. A
  // reader should look at stage before it expects either.
  if (duel.inSetup()) {
    match["setup"] = setupJson(duel, viewer);
  } else {
    match["players"] = playersJson(duel, viewer);
    match["board"] = boardJson(duel);
    match["resources"] = resourcesJson(duel);
    match["scoring"] = scoringJson(duel);
    match["frame"] = frameJson(duel, viewer);
  }
  Json actions = Json::array();
  if (viewer) {
    for (const auto& offer : duel.offersFor(*viewer)) actions.push_back(actionJson(duel, offer));
  }
  return {{"projectionSchema", kDuelProjectionSchema},
          {"viewerPlayerId", nullableSeat(duel, viewer)},
          {"match", std::move(match)},
          {"actions", std::move(actions)}};
}

namespace {

// Reads the fields of one command record; any missing, extra or malformed field makes it invalid.
class CommandFields {
 public:
  // Keeps a reference, so the record must outlive this object. It must also be a JSON object,
  // which readRoomDuelCommand checks first.
  explicit CommandFields(const Json& command) : command_(command) {}

  // The first pass refuses a key that stands in neither list, the second a required key that is
  // missing; an optional key may be there or not. Callers put this test first in their conditions,
  // because reading value["..."] on a const Json requires the key to exist.
  bool exactly(std::initializer_list<std::string_view> keys, std::initializer_list<std::string_view> optional = {}) {
    for (const auto& [key, value] : command_.items()) {
      const bool listed = std::find(keys.begin(), keys.end(), key) != keys.end() ||
                          std::find(optional.begin(), optional.end(), key) != optional.end();
      if (!listed) return false;
    }
    for (const auto key : keys) {
      if (!command_.contains(std::string(key))) return false;
    }
    return true;
  }

  // A missing key, another type, invalid UTF-8 and blank text all give the same empty result.
  // Accepted text is returned as it came, without trimming.
  std::optional<std::string> text(const char* key) const {
    const auto it = command_.find(key);
    if (it == command_.end() || !isNonBlank(*it)) return std::nullopt;
    return it->get<std::string>();
  }

  // One blank or repeated item refuses the whole list: ["a","a"] gives nothing. An empty array is
  // valid and gives an empty vector, so a caller that needs at least one item tests for that
  // itself, as standard-move does.
  std::optional<std::vector<std::string>> texts(const Json& list) const {
    if (!list.is_array()) return std::nullopt;
    std::vector<std::string> out;
    std::set<std::string> seen;
    for (const auto& item : list) {
      if (!isNonBlank(item) || !seen.insert(item.get<std::string>()).second) return std::nullopt;
      out.push_back(item.get<std::string>());
    }
    return out;
  }

  std::optional<std::vector<std::string>> texts(const char* key) const {
    const auto it = command_.find(key);
    if (it == command_.end()) return std::nullopt;
    return texts(*it);
  }

  const Json& at(const char* key) const { return command_.at(key); }

 private:
  const Json& command_;
};

// Builds the id of each of the four locations and compares text instead of parsing the input. Only
// the exact spelling that the projection sends matches; extra spaces or another escape form give
// nothing.
std::optional<int> locationNamed(const PracticeDuel& duel, const std::string& id) {
  for (int location = 0; location < 4; ++location) {
    if (locationIdOf(duel, location) == id) return location;
  }
  return std::nullopt;
}

// A plan is an object with the single key power, a list of entries with requirementIndex, from and
// amount. The size test together with the contains tests proves that no other key is present. Only
// the form is judged here; the amounts are not compared with the cost.
bool validPlan(const Json& plan) {
  if (!plan.is_object() || plan.size() != 1 || !plan.contains("power") || !plan["power"].is_array()) return false;
  std::set<std::pair<std::int64_t, std::string>> draws;
  for (const auto& entry : plan["power"]) {
    if (!entry.is_object() || entry.size() != 3 || !entry.contains("requirementIndex") || !entry.contains("from") ||
        !entry.contains("amount") || !isCount(entry["requirementIndex"]) || !isCount(entry["amount"], 1) ||
        !entry["from"].is_string()) {
      return false;
    }
    const std::string from = entry["from"];
    if (from != "any" && std::find(kDomains.begin(), kDomains.end(), from) == kDomains.end()) return false;
    // Each requirement may draw once from each source: index 0 from "any" twice is refused, while
    // index 0 and index 1 from "any" both pass. isCount has already succeeded, so safeInteger
    // holds a value here.
    if (!draws.emplace(*safeInteger(entry["requirementIndex"]), from).second) return false;
  }
  return true;
}

}  // namespace

// Each type has a branch that checks its exact set of fields and then fills only the members that
// kind uses; one bad field refuses the whole command. The duel serves only to resolve the
// destination of a move. Other ids are passed on as text without being looked up.
std::optional<DuelCommand> readRoomDuelCommand(const Json& value, const PracticeDuel& duel) {
  if (!value.is_object() || !value.contains("type") || !value["type"].is_string()) return std::nullopt;
  CommandFields fields(value);
  const std::string type = value["type"];
  DuelCommand command;
  if (type == "mulligan") {
    const auto uids = fields.texts("selectedUIDs");
    // An empty selection is accepted; more than kMaxMulligan uids are not. This command carries no
    // windowId.
    if (!fields.exactly({"type", "selectedUIDs"}) || !uids || uids->size() > kMaxMulligan) return std::nullopt;
    command.kind = ActionKind::mulligan;
    command.uids = *uids;
    return command;
  }
  if (type == "rune-energy" || type == "rune-power" || type == "gold-power") {
    const auto uid = fields.text("uid");
    if (!fields.exactly({"type", "uid"}) || !uid) return std::nullopt;
    command.kind = type == "rune-energy"  ? ActionKind::runeEnergy
                   : type == "rune-power" ? ActionKind::runePower
                                          : ActionKind::goldPower;
    command.uid = *uid;
    return command;
  }
  if (type == "pay-pending") {
    const auto id = fields.text("paymentId");
    // The plan is the only optional field among the commands. It is checked when present and then
    // dropped, so DuelCommand receives just the payment id.
    if (!fields.exactly({"type", "paymentId"}, {"plan"}) || !id) return std::nullopt;
    // A plan is accepted but not needed: the practice rules pay from the pool in a fixed order.
    if (value.contains("plan") && !validPlan(value["plan"])) return std::nullopt;
    command.kind = ActionKind::payPending;
    command.paymentId = *id;
    return command;
  }
  // Read once for the types below that need it. The two choice types at the end do not, and there
  // exactly refuses a command that sends one.
  const auto window = fields.text("windowId");
  if (type == "play-card") {
    const auto uid = fields.text("cardUID");
    if (!fields.exactly({"type", "cardUID", "windowId"}) || !uid || !window) return std::nullopt;
    command.kind = ActionKind::playCard;
    command.uid = *uid;
    command.windowId = *window;
    return command;
  }
  if (type == "activate-ability") {
    const auto source = fields.text("sourceObjectId");
    const auto option = fields.text("abilityOptionId");
    if (!fields.exactly({"type", "sourceObjectId", "abilityOptionId", "windowId"}) || !source || !option || !window) {
      return std::nullopt;
    }
    command.kind = ActionKind::activateAbility;
    command.uid = *source;
    command.abilityId = *option;
    command.windowId = *window;
    return command;
  }
  // These three differ only in kind, as each consists of its type and the window it applies to.
  if (type == "pass-priority" || type == "pass-focus" || type == "end-turn") {
    if (!fields.exactly({"type", "windowId"}) || !window) return std::nullopt;
    command.kind = type == "pass-priority" ? ActionKind::passPriority
                   : type == "pass-focus"  ? ActionKind::passFocus
                                           : ActionKind::endTurn;
    command.windowId = *window;
    return command;
  }
  if (type == "standard-move") {
    const auto units = fields.texts("unitUIDs");
    const auto destination = fields.text("destinationLocationId");
    if (!fields.exactly({"type", "windowId", "unitUIDs", "destinationLocationId"}) || !units || units->empty() ||
        !destination || !window) {
      return std::nullopt;
    }
    // The id becomes a location index here, so the command carries a number, and an id that names
    // none of this duel's four locations is refused.
    const auto location = locationNamed(duel, *destination);
    if (!location) return std::nullopt;
    command.kind = ActionKind::standardMove;
    command.uids = *units;
    command.destination = *location;
    command.windowId = *window;
    return command;
  }
  const auto choice = fields.text("choiceId");
  if (type == "answer-pending-choice") {
    // The order matters: exactly proves that answers is present before value["answers"] reads it.
    if (!fields.exactly({"type", "choiceId", "answers"}) || !choice || !value["answers"].is_array())
      return std::nullopt;
    std::set<std::string> prompts;
    for (const auto& answer : value["answers"]) {
      // Each answer has exactly these two keys, and a prompt may be answered only once in a
      // command.
      if (!answer.is_object() || answer.size() != 2 || !answer.contains("promptId") || !answer.contains("optionIds") ||
          !isNonBlank(answer["promptId"]) || !prompts.insert(answer["promptId"].get<std::string>()).second) {
        return std::nullopt;
      }
      // This is the overload that takes the list itself rather than a key of the command. Repeated
      // option ids refuse the command, while an empty list passes.
      const auto options = fields.texts(answer["optionIds"]);
      if (!options) return std::nullopt;
      command.answers.emplace_back(answer["promptId"].get<std::string>(), *options);
    }
    command.kind = ActionKind::answerChoice;
    command.choiceId = *choice;
    return command;
  }
  if (type == "assign-combat-damage") {
    if (!fields.exactly({"type", "choiceId", "assignments"}) || !choice || !value["assignments"].is_array()) {
      return std::nullopt;
    }
    std::set<std::string> units;
    for (const auto& assignment : value["assignments"]) {
      // One entry per unit, with an amount of at least 1: 2.0 is read as 2 and 0 is refused, so a
      // unit that takes no damage has to be left out of the list.
      if (!assignment.is_object() || assignment.size() != 2 || !assignment.contains("unitObjectId") ||
          !assignment.contains("amount") || !isNonBlank(assignment["unitObjectId"]) ||
          !isCount(assignment["amount"], 1) || !units.insert(assignment["unitObjectId"].get<std::string>()).second) {
        return std::nullopt;
      }
      command.assignments.emplace_back(assignment["unitObjectId"].get<std::string>(),
                                       *safeInteger(assignment["amount"]));
    }
    command.kind = ActionKind::assignDamage;
    command.choiceId = *choice;
    return command;
  }
  // A type that matches no branch is refused like a malformed command.
  return std::nullopt;
}

}  // namespace lumenfall::server::duel
