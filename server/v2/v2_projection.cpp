// Protocol v2 projections and events of a practice duel, built per viewer.
#include <map>

#include "server/v2/v2_adapter.h"

namespace lumenfall::server::v2 {
namespace {

using duel::PracticeDuel;

// How many of the latest events each projection repeats, besides the event messages sent on their
// own.
constexpr std::size_t kEmbeddedEvents = 12;

const std::string& idOf(const PracticeDuel& duel, std::size_t seat) {
  return duel.seat(seat).playerId;
}

// An empty seat becomes an explicit JSON null, so the key stays present for the client.
Json nullableId(const PracticeDuel& duel, std::optional<std::size_t> seat) {
  return seat ? Json(idOf(duel, *seat)) : Json(nullptr);
}

// A location is one number for both kinds of place: a battlefield is kBattlefieldOffset plus its
// index, and any other value is used directly as the seat whose base it is, so it must be 0 or 1.
Json locationJson(const PracticeDuel& duel, int location) {
  if (duel::isBattlefield(location)) {
    return {{"kind", "battlefield"},
            {"battlefieldId",
             duel.battlefields()[static_cast<std::size_t>(location - duel::kBattlefieldOffset)].instanceId}};
  }
  return {{"kind", "base"}, {"playerId", idOf(duel, static_cast<std::size_t>(location))}};
}

const char* zoneOfLocation(int location) {
  return duel::isBattlefield(location) ? "battlefield" : "base";
}

// The table's objects and the per-seat zone counts they add up to.
struct Table {
  // One flat list for both seats; each object names its own zone and owner.
  Json objects = Json::array();
  std::array<std::map<std::string, std::int64_t>, 2> counts;

  // The count is raised before the object is moved away, since the zone is read from it. Every
  // object must therefore carry a "zone" string, and `owner` must be 0 or 1.
  void add(std::size_t owner, Json object) {
    ++counts[owner][object["zone"].get<std::string>()];
    objects.push_back(std::move(object));
  }
};

// `ownerOnly` changes just the visibility label; the card id and name are written either way. A
// card that the viewer may not see must not be passed in at all, which is how tableFor keeps the
// other hand hidden.
Json cardObject(const PracticeDuel& duel, const std::string& uid, const DemoCard& card, const char* zone,
                std::size_t owner, bool ownerOnly = false) {
  return {{"objectId", uid},
          {"zone", zone},
          {"ownerPlayerId", idOf(duel, owner)},
          {"faceDown", false},
          {"visibility", ownerOnly ? "owner-only" : "public"},
          {"zoneEntryId", 0},
          {"cardId", card.id},
          {"name", duel::cardName(card)}};
}

// Builds the objects for one viewer and counts them by zone on the way. Cards the viewer may not
// see add to a count without becoming objects, so both players get equal counts but different
// object lists. A viewer without a seat sees neither hand.
Table tableFor(const PracticeDuel& duel, std::optional<std::size_t> viewer) {
  Table table;
  for (std::size_t seat = 0; seat < 2; ++seat) {
    const duel::Seat& s = duel.seat(seat);
    // Creates the entry, so that an empty hand still shows as a zone with count 0. For the
    // viewer's own hand, add() then counts up from here.
    table.counts[seat]["hand"] = 0;
    // Decks are given as sizes alone, to their owner too, so nobody learns the cards or their
    // order from a projection.
    table.counts[seat]["deck"] = static_cast<std::int64_t>(s.deck.size());
    table.counts[seat]["rune-deck"] = static_cast<std::int64_t>(s.runeDeck.size());
    if (viewer == seat) {
      for (const auto& card : s.hand) table.add(seat, cardObject(duel, card.uid, *card.card, "hand", seat, true));
    } else {
      // Sets the count directly, because no objects are added: an opponent with four cards gives
      // "hand": 4 and nothing else.
      table.counts[seat]["hand"] = static_cast<std::int64_t>(s.hand.size());
    }
    for (const auto& card : s.trash) table.add(seat, cardObject(duel, card.uid, *card.card, "trash", seat));
    for (const auto& rune : s.runes) {
      Json object = cardObject(duel, rune.uid, *rune.card, "rune-zone", seat);
      // The engine stores readiness and the client expects the opposite, so the flag is inverted
      // here and for gold, units and gear below.
      object["exhausted"] = !rune.readied;
      table.add(seat, std::move(object));
    }
    // Gold has no card behind it, so its object is built by hand, without a cardId. It shares the
    // rune zone: five runes and two gold tokens make a count of 7.
    for (const auto& token : s.gold) {
      table.add(seat, {{"objectId", token.uid},
                       {"zone", "rune-zone"},
                       {"ownerPlayerId", s.playerId},
                       {"faceDown", false},
                       {"visibility", "public"},
                       {"zoneEntryId", 0},
                       {"name", "金币"},
                       {"exhausted", !token.readied}});
    }
    // Legend and champion ids are made from the player id, which keeps them the same from one
    // projection to the next.
    if (s.legend) table.add(seat, cardObject(duel, "legend-" + s.playerId, *s.legend, "legend", seat));
    if (s.champion) table.add(seat, cardObject(duel, "champion-" + s.playerId, *s.champion, "champion", seat));
    // The battlefield at index `seat` is listed as that seat's card, whoever controls it at the
    // moment.
    const duel::Battlefield& field = duel.battlefields()[seat];
    if (field.card) {
      Json object = cardObject(duel, field.instanceId, *field.card, "battlefield", seat);
      object["controllerPlayerId"] = nullableId(duel, field.controller);
      // In this object an uncontrolled battlefield leaves the key out, whereas battlefieldsJson
      // sends null for the same state.
      if (object["controllerPlayerId"].is_null()) object.erase("controllerPlayerId");
      table.add(seat, std::move(object));
    }
  }
  // A unit is counted for its owner even while the other player controls it, so a seat's zone
  // count can include units that fight against it. Its battlefield count also includes the
  // battlefield card added above.
  for (const auto& unit : duel.units()) {
    Json object = cardObject(duel, unit.uid, *unit.card, zoneOfLocation(unit.location), unit.owner);
    object["controllerPlayerId"] = idOf(duel, unit.controller);
    object["location"] = locationJson(duel, unit.location);
    object["exhausted"] = !unit.readied;
    object["damage"] = unit.damage();
    object["might"] = duel.mightOf(unit);
    table.add(unit.owner, std::move(object));
  }
  // Gear is filed under its controller, who is also named as its owner in the object.
  for (const auto& gear : duel.gears()) {
    Json object = cardObject(duel, gear.uid, *gear.card, zoneOfLocation(gear.location), gear.controller);
    object["location"] = locationJson(duel, gear.location);
    object["exhausted"] = !gear.readied;
    table.add(gear.controller, std::move(object));
  }
  for (const auto& item : duel.chain()) {
    // An item without a card has no object to show; chainJson still lists it, as an activated
    // ability.
    if (item.cardUid.empty()) continue;
    table.add(item.controller, cardObject(duel, item.cardUid, *item.card, "chain", item.controller));
  }
  return table;
}

Json powerJson(const duel::Pool& pool) {
  // The pool is indexed in the order of kDomains, with power of any domain in a slot of its own,
  // so the names and the slots must stay in step.
  Json power = Json::object();
  for (std::size_t i = 0; i < duel::kDomains.size(); ++i) power[std::string(duel::kDomains[i])] = pool.power[i];
  power["any"] = pool.power[duel::kAnyPower];
  return power;
}

// The hand, deck and rune deck sizes are public and come from the seat, so they are the same for
// every viewer. `zoneCounts` repeats them next to the zones counted from the table's objects.
Json playersJson(const PracticeDuel& duel, const Table& table) {
  Json out = Json::array();
  for (std::size_t seat = 0; seat < 2; ++seat) {
    const duel::Seat& s = duel.seat(seat);
    Json counts = Json::object();
    for (const auto& [zone, count] : table.counts[seat]) counts[zone] = count;
    out.push_back({{"playerId", s.playerId},
                   {"name", s.name},
                   {"score", s.points},
                   {"energy", s.pool.energy},
                   {"xp", 0},
                   {"handCount", s.hand.size()},
                   {"deckCount", s.deck.size()},
                   {"runeDeckCount", s.runeDeck.size()},
                   {"power", powerJson(s.pool)},
                   {"zoneCounts", std::move(counts)}});
  }
  return out;
}

// Lists the zones that have an entry in the counts: hand, deck and rune deck are there even at 0,
// while the others appear once they hold an object.
Json zonesJson(const PracticeDuel& duel, const Table& table) {
  Json out = Json::array();
  for (std::size_t seat = 0; seat < 2; ++seat) {
    for (const auto& [zone, count] : table.counts[seat]) {
      out.push_back({{"zone", zone}, {"ownerPlayerId", idOf(duel, seat)}, {"count", count}});
    }
  }
  return out;
}

const char* phaseOf(const PracticeDuel& duel) {
  // The order decides when several states hold: an ended match reads "ended" even if a battlefield
  // still records a showdown.
  if (duel.ended()) return "ended";
  if (duel.inSetup()) return "setup";
  for (const auto& field : duel.battlefields()) {
    if (field.showdown != duel::Showdown::none) return "combat";
  }
  return "main";
}

// An item's kind is derived from its card: with a card uid it is a "spell" that points to its
// object in the chain zone, without one it is "activated" and names no source.
Json chainJson(const PracticeDuel& duel) {
  Json items = Json::array();
  for (const auto& item : duel.chain()) {
    Json record = {{"itemId", item.itemId},
                   {"controllerPlayerId", idOf(duel, item.controller)},
                   {"status", "pending"},
                   {"kind", item.cardUid.empty() ? "activated" : "spell"}};
    if (!item.cardUid.empty()) {
      record["sourceObjectId"] = item.cardUid;
      record["sourceVisibility"] = "public";
    }
    items.push_back(std::move(record));
  }
  // The priority holder is named here only while the chain has items; priorityJson names the
  // holder whenever there is one.
  const bool open = !duel.chain().empty();
  return {{"status", open ? "open" : "closed"},
          {"phase", "open"},
          {"priorityPlayerId", open ? nullableId(duel, duel.priorityPlayer()) : Json(nullptr)},
          {"focusPlayerId", nullableId(duel, duel.focusPlayer())},
          {"items", std::move(items)}};
}

Json priorityJson(const PracticeDuel& duel) {
  const char* window = "closed";
  // A pending choice outranks focus, and focus outranks priority. This counts a combat damage
  // choice too, so the window can read "choice" while pendingChoiceJson answers "none".
  if (duel.pendingChoice()) {
    window = "choice";
  } else if (duel.focusPlayer()) {
    window = "showdown";
  } else if (duel.priorityPlayer()) {
    window = "open";
  }
  return {{"playerId", nullableId(duel, duel.priorityPlayer())},
          {"focusPlayerId", nullableId(duel, duel.focusPlayer())},
          {"window", window}};
}

Json scoringJson(const PracticeDuel& duel) {
  Json fields = Json::array();
  for (const auto& field : duel.battlefields()) fields.push_back(field.instanceId);
  Json players = Json::array();
  for (std::size_t seat = 0; seat < 2; ++seat) {
    Json controlled = Json::array();
    for (const auto& field : duel.battlefields()) {
      // An uncontrolled battlefield has no controller to compare, so it is listed for neither
      // seat.
      if (field.controller == seat) controlled.push_back(field.instanceId);
    }
    Json scored = Json::array();
    // The seat records scored battlefields as locations, so the offset is taken off to get the
    // index: kBattlefieldOffset + 1 is the second battlefield. A base location here would index
    // out of range.
    for (int location : duel.seat(seat).scoredThisTurn) {
      scored.push_back(duel.battlefields()[static_cast<std::size_t>(location - duel::kBattlefieldOffset)].instanceId);
    }
    players.push_back({{"playerId", idOf(duel, seat)},
                       {"points", duel.seat(seat).points},
                       {"controlledBattlefieldIds", std::move(controlled)},
                       {"scoredBattlefieldLocationIds", std::move(scored)}});
  }
  return {{"victoryScore", duel.victoryScore()},
          {"battlefieldLocationIds", std::move(fields)},
          {"players", std::move(players)}};
}

// The opening-hand exchange is the setup's only choice: the seat whose turn it is to exchange picks up
// to two hand cards; the others only learn that someone is choosing. It is answered with `mulligan`.
Json exchangeChoiceJson(const PracticeDuel& duel, std::size_t owner, std::optional<std::size_t> viewer) {
  // The id is made up here, since the exchange is not an engine choice. The `mulligan` command
  // that answers it sends the picked cards and no choice id.
  const std::string ownerId = idOf(duel, owner);
  Json out = {{"status", "pending"},
              {"choiceId", "exchange-" + ownerId},
              {"ownerPlayerId", ownerId},
              {"stateVersion", duel.stateVersion()},
              {"kind", "select-objects"},
              {"min", 0},
              {"max", static_cast<std::int64_t>(duel::kMaxMulligan)}};
  const auto& hand = duel.seat(owner).hand;
  // Only the owner gets the options, because they name the cards in hand. With an empty hand the
  // owner gets the same short record as everyone else.
  if (viewer != owner || hand.empty()) return out;
  Json options = Json::array();
  for (const auto& card : hand) {
    options.push_back({{"id", card.uid},
                       {"label", duel::cardName(*card.card)},
                       {"objectRef", {{"objectId", card.uid}, {"zoneEntryId", 0}}}});
  }
  out["options"] = std::move(options);
  // Asks the player to pick at most 2 cards to exchange. The number is written into the text, so
  // it has to change together with kMaxMulligan.
  out["prompt"] = "选择至多 2 张换掉";
  return out;
}

Json pendingChoiceJson(const PracticeDuel& duel, std::optional<std::size_t> viewer) {
  // Setup is handled first and returns by itself, so an engine choice is looked at only once the
  // opening hands are settled.
  if (duel.inSetup()) {
    if (const auto owner = duel.mulliganOwner()) return exchangeChoiceJson(duel, *owner, viewer);
    return {{"status", "none"}};
  }
  const auto& choice = duel.pendingChoice();
  // Combat damage is asked through the combat record, not as a choice.
  if (!choice || choice->kind == duel::ChoiceKind::combatAllocation) return {{"status", "none"}};
  // For a play's target the option ids are object ids, which the client can highlight on the
  // table. For the other choices they are plain answers, sent as a "mode" without object
  // references.
  const bool target = choice->kind == duel::ChoiceKind::playChoices;
  Json out = {{"status", "pending"},
              {"choiceId", choice->choiceId},
              {"ownerPlayerId", idOf(duel, choice->owner)},
              {"stateVersion", duel.stateVersion()},
              {"kind", target ? "select-objects" : "mode"},
              {"min", 1},
              {"max", 1}};
  // Everyone learns who is choosing, but the options stay with the owner, since their labels may
  // describe cards that the other player must not see.
  if (viewer != choice->owner) return out;
  Json options = Json::array();
  for (const auto& option : choice->options) {
    Json record = {{"id", option.id}, {"label", option.label}};
    if (target) record["objectRef"] = {{"objectId", option.id}, {"zoneEntryId", 0}};
    options.push_back(std::move(record));
  }
  out["options"] = std::move(options);
  // The prompt asks for a target, or else to deal with the top card of the deck.
  out["prompt"] = target ? "选择目标" : "处理牌库顶的牌";
  return out;
}

Json battlefieldsJson(const PracticeDuel& duel) {
  Json out = Json::array();
  for (std::size_t i = 0; i < 2; ++i) {
    const auto& field = duel.battlefields()[i];
    // Occupants are gathered by location alone, so units of both players appear in one list.
    Json occupants = Json::array();
    for (const auto& unit : duel.units()) {
      if (unit.location == duel::kBattlefieldOffset + static_cast<int>(i)) occupants.push_back(unit.uid);
    }
    const char* staged = field.combat != duel::Showdown::none && field.combat == duel::Showdown::active ? "combat"
                         : field.showdown != duel::Showdown::none                                       ? "showdown"
                                                                                                        : "none";
    out.push_back({{"battlefieldId", field.instanceId},
                   {"controllerPlayerId", nullableId(duel, field.controller)},
                   {"contestedByPlayerId", nullableId(duel, field.contesting)},
                   {"staged", staged},
                   {"occupantObjectIds", std::move(occupants)}});
  }
  return out;
}

// Reports the first battlefield with a showdown and a contesting player; a second one would not
// appear until the first is over.
Json combatJson(const PracticeDuel& duel) {
  for (std::size_t i = 0; i < 2; ++i) {
    const auto& field = duel.battlefields()[i];
    if (field.showdown == duel::Showdown::none || !field.contesting) continue;
    // With two seats, 1 - attacker is the other one: attacker 1 gives defender 0.
    const std::size_t attacker = *field.contesting;
    Json out = {{"status", "active"},
                {"battlefieldId", field.instanceId},
                {"step", "showdown"},
                {"combatId", "combat-" + field.instanceId},
                {"attackerPlayerId", idOf(duel, attacker)},
                {"defenderPlayerId", idOf(duel, 1 - attacker)}};
    const auto& choice = duel.pendingChoice();
    if (choice && choice->kind == duel::ChoiceKind::combatAllocation) {
      out["step"] = "damage";
      // During the damage step the id switches from the made-up one to the engine's choice id. The
      // client sends it back as the combatId of `combat-damage`, where the engine matches it.
      out["combatId"] = choice->choiceId;
      // Only the side now assigning has its might shown. An attacker with a budget of 5 gives 5
      // and 0 with attackerSubmitted false; a defender with 3 then gives 0 and 3 with it true, so
      // the attacker is taken to go first.
      const int attackerMight = choice->attackerSide ? choice->budget : 0;
      const int defenderMight = choice->attackerSide ? 0 : choice->budget;
      out["damage"] = {{"attackerMight", attackerMight},
                       {"defenderMight", defenderMight},
                       {"attackerSubmitted", !choice->attackerSide},
                       {"expectedPlayerId", idOf(duel, choice->owner)}};
    }
    return out;
  }
  return {{"status", "none"}};
}

// Turns the engine's enabled offers into what the client may do now, in the vocabulary that
// v2_commands.cpp accepts. The caller must pass a real seat, since a viewer without one has no
// offers.
Json actionOptionsJson(const PracticeDuel& duel, std::size_t viewer) {
  Json plays = Json::array();
  Json moves = Json::array();
  bool canEndTurn = false;
  bool canPass = false;
  for (const auto& offer : duel.offersFor(viewer)) {
    if (!offer.enabled) continue;
    switch (offer.kind) {
      case duel::ActionKind::playCard: {
        // The destination is the viewer's own base for every card and is marked as not required;
        // the `play` command does not read one.
        Json play = {{"cardObjectId", offer.uid},
                     {"destination", locationJson(duel, duel::baseOf(viewer))},
                     {"requiresDestination", false}};
        const auto targets = duel.targetOptions(viewer, offer.uid);
        // The requirement is added only when there are targets to pick. Its min and max of 1 match
        // `play`, which accepts exactly one entry in `targets`.
        if (!targets.empty()) {
          Json options = Json::array();
          for (const auto& option : targets) {
            options.push_back({{"id", option.id},
                               {"label", option.label},
                               {"objectRef", {{"objectId", option.id}, {"zoneEntryId", 0}}}});
          }
          play["targetRequirements"] = Json::array({{{"id", "target"},
                                                     {"label", "目标"},
                                                     {"kind", "object"},
                                                     {"min", 1},
                                                     {"max", 1},
                                                     {"options", options}}});
        }
        plays.push_back(std::move(play));
        break;
      }
      case duel::ActionKind::standardMove:
        // The engine groups units by destination and the client wants single moves, so each pair
        // becomes one entry: u1 and u2 to one battlefield and u1 to base give three.
        for (const auto& destination : offer.destinations) {
          for (const auto& uid : destination.units) {
            moves.push_back({{"objectId", uid}, {"destination", locationJson(duel, destination.location)}});
          }
        }
        break;
      case duel::ActionKind::endTurn:
        canEndTurn = true;
        break;
      case duel::ActionKind::passPriority:
      // Both kinds of pass set one flag, because the client's single `pass` command finds out by
      // itself which of them is open.
      case duel::ActionKind::passFocus:
        canPass = true;
        break;
      // Other offers, such as using a rune, are left out of this record, although the client has
      // commands for them.
      default:
        break;
    }
  }
  return {{"canEndTurn", canEndTurn}, {"moves", std::move(moves)}, {"plays", std::move(plays)}, {"canPass", canPass}};
}

// Wraps a value that every viewer may read; hidden values get their wrapper in eventFor instead.
Json field(const Json& value) {
  return {{"visibility", "public"}, {"value", value}};
}

}  // namespace

Json eventFor(const PracticeDuel& duel, const duel::DuelEvent& event, std::optional<std::size_t> viewer) {
  // The check that the event has a seat matters: two empty optionals compare equal, so without it
  // a viewer with no seat would count as the owner of a hidden event that has none.
  const bool ownerSees = event.hidden && event.seat && viewer == event.seat;
  Json payload = Json::object();
  if (event.seat) payload["playerId"] = field(idOf(duel, *event.seat));
  // For other viewers the key stays and only its value is missing, so they learn that a card was
  // involved but not which one. The seat and the amount remain public even in a hidden event.
  if (event.hidden) {
    const Json secret = ownerSees ? Json{{"visibility", "owner-only"}, {"ownerPlayerId", idOf(duel, *event.seat)}}
                                  : Json{{"visibility", "hidden"}};
    if (!event.cardId.empty()) {
      payload["cardId"] = secret;
      if (ownerSees) payload["cardId"]["value"] = event.cardId;
    }
    if (!event.objectId.empty()) {
      payload["objectId"] = secret;
      if (ownerSees) payload["objectId"]["value"] = event.objectId;
    }
  } else {
    if (!event.cardId.empty()) payload["cardId"] = field(event.cardId);
    if (!event.objectId.empty()) payload["objectId"] = field(event.objectId);
  }
  // An amount of 0 is left out, so a client has to read a missing amount as 0.
  if (event.amount != 0) payload["amount"] = field(event.amount);
  const Json audience = ownerSees ? Json{{"visibility", "owner-only"}, {"ownerPlayerId", idOf(duel, *event.seat)}}
                                  : Json{{"visibility", "public"}};
  // `seq` and `eventSeq` carry the same number. It is the same for every viewer, so positions
  // agree between players even where the payloads differ.
  return {{"contract", "lumenfall.protocol.v2.event"},
          {"seq", event.seq},
          {"eventSeq", event.seq},
          {"stateVersion", event.stateVersion},
          {"timingPoint", event.timingPoint},
          {"audience", audience},
          {"payload", std::move(payload)}};
}

Json projectionFor(const PracticeDuel& duel, std::optional<std::size_t> viewer) {
  const Table table = tableFor(duel, viewer);
  std::size_t active = duel.turnPlayer();
  // No turn is running during setup, so the active player is the one exchanging cards, or the
  // first in turn order when nobody is.
  if (duel.inSetup()) active = duel.mulliganOwner().value_or(duel.turnOrder()[0]);
  Json events = Json::array();
  const auto& all = duel.events();
  // Starts at the last twelve events: with 30 it begins at index 18, with 5 at index 0. Comparing
  // sizes before subtracting keeps the unsigned difference from wrapping round. Each event is
  // filtered for this viewer again.
  for (std::size_t i = all.size() > kEmbeddedEvents ? all.size() - kEmbeddedEvents : 0; i < all.size(); ++i) {
    events.push_back(eventFor(duel, all[i], viewer));
  }
  Json out = {{"projectionContract", "lumenfall.protocol.v2.projection"},
              {"protocolVersion", kProtocolVersion},
              {"rulesetVersion", kRulesetVersion},
              {"matchId", duel.matchId()},
              {"viewerPlayerId", nullableId(duel, viewer)},
              {"stateVersion", duel.stateVersion()},
              {"eventSeq", duel.eventSeq()},
              {"phase", phaseOf(duel)},
              {"turnNumber", std::max(1, duel.turnNumber())},
              {"activePlayerId", idOf(duel, active)},
              {"players", playersJson(duel, table)},
              {"zones", zonesJson(duel, table)},
              {"objects", table.objects},
              {"chain", chainJson(duel)},
              {"priority", priorityJson(duel)},
              {"scoring", scoringJson(duel)},
              {"pendingChoice", pendingChoiceJson(duel, viewer)},
              {"winnerPlayerId", nullableId(duel, duel.winner())},
              {"events", std::move(events)},
              {"battlefields", battlefieldsJson(duel)},
              {"combat", combatJson(duel)}};
  // A viewer without a seat and an ended match get no `actionOptions` key at all, rather than an
  // empty record.
  if (viewer && !duel.ended()) out["actionOptions"] = actionOptionsJson(duel, *viewer);
  return out;
}

Json projectionMessage(Json projection) {
  return {{"type", "projection"}, {"protocolVersion", kProtocolVersion}, {"projection", std::move(projection)}};
}

Json eventMessage(Json event) {
  return {{"type", "event"}, {"protocolVersion", kProtocolVersion}, {"event", std::move(event)}};
}

// `rejection` is null unless a text is given. For a repeated command the caller passes the version
// and event position recorded when it first ran, not the current ones.
Json receiptMessage(const std::string& commandId, std::int64_t stateVersion, std::int64_t eventSeq, bool accepted,
                    bool duplicate, const std::optional<std::string>& rejection) {
  return {{"type", "command-receipt"}, {"protocolVersion", kProtocolVersion},
          {"commandId", commandId},    {"stateVersion", stateVersion},
          {"eventSeq", eventSeq},      {"accepted", accepted},
          {"duplicate", duplicate},    {"rejection", rejection ? Json(*rejection) : Json(nullptr)}};
}

}  // namespace lumenfall::server::v2
