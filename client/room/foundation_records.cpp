/*
 * Turns untyped JSON into the match's typed records and turns commands and targets back into JSON.
 * Each reader checks keys, types and bounds first and copies values out afterwards, and it returns
 * nullopt at the first violation, so one bad nested entry refuses the whole record around it.
 * readProjectionFields is the widest entry point: it checks the top level, then hands players,
 * events, the prompt, board objects and action options to their own readers. The action options in
 * turn reuse the command and target readers that also serve single commands. The functions share
 * no mutable state, so the order that matters is the one inside each reader.
 */
#include "client/room/foundation_records.h"

#include <unordered_set>

#include "client/core/json_access.h"
#include "client/room/room_records.h"

namespace lumenfall::room {

using core::countOf;
using core::hasAllowedKeys;
using core::hasExactKeys;
using core::isBoundedText;
using core::isCount;
using core::Json;
using core::member;
using core::textOf;

namespace {

// Gives no sign of an absent or wrongly typed field, so each caller validates the key before
// calling this. The result is an owned copy, which lets the records outlive the JSON they were
// read from.
std::string text(const Json& record, std::string_view key) {
  return std::string(textOf(member(record, key)));
}

bool isZoneName(const Json& value) {
  return core::isOneOf(value, kZoneNames);
}

std::optional<CountMap> readCountMap(const Json& value) {
  if (!core::isCountMap(value, 64)) return std::nullopt;
  CountMap counts;
  for (const auto& [key, amount] : value.items()) counts.emplace_back(key, countOf(amount));
  return counts;
}

// An absent key is a valid nullopt, while a present value that is no count clears ok. The flag is
// only ever cleared, never set, so one flag can cover several calls in a row. The returned number
// means nothing once ok is false, and the caller has to test the flag before keeping the record.
std::optional<std::int64_t> optionalCount(const Json& record, std::string_view key, bool& ok) {
  const Json& value = member(record, key);
  if (value.is_discarded()) return std::nullopt;
  if (!isCount(value)) ok = false;
  return countOf(value);
}

// Null or a text of at most 128 units.
bool isNullOrText(const Json& value) {
  return value.is_null() || isBoundedText(value);
}
// Expects a value that already passed isNullOrText, because null is the only case it tells apart.
std::optional<std::string> nullOrText(const Json& value) {
  if (value.is_null()) return std::nullopt;
  return std::string(textOf(value));
}

std::optional<HandCard> readHandCard(const Json& value) {
  if (!hasExactKeys(value, {"instanceId", "cardId"}) || !isBoundedText(member(value, "instanceId"), 256) ||
      !isBoundedText(member(value, "cardId"), 256)) {
    return std::nullopt;
  }
  return HandCard{text(value, "instanceId"), text(value, "cardId")};
}

// Builds the player in dependency order: identity and hand first, then the optional figures, and
// last the playable ids, which are checked against the hand just read.
std::optional<FoundationPlayer> readPlayer(const Json& value) {
  if (!hasAllowedKeys(value, {"id", "name", "handCount", "hand"},
                      {"life", "mana", "score", "energy", "power", "zoneCounts", "playableInstanceIds"}) ||
      !isBoundedText(member(value, "id")) || !isBoundedText(member(value, "name")) ||
      !isCount(member(value, "handCount")) || !member(value, "hand").is_array()) {
    return std::nullopt;
  }
  FoundationPlayer player{text(value, "id"), text(value, "name"), countOf(member(value, "handCount"))};
  for (const Json& card : member(value, "hand")) {
    auto hand = readHandCard(card);
    if (!hand) return std::nullopt;
    player.hand.push_back(std::move(*hand));
  }
  // The count may exceed the listed cards, so a hand can be given by size alone: handCount 5 with
  // an empty hand passes. Fewer than listed is a contradiction: handCount 1 with two cards is
  // refused.
  if (player.handCount < static_cast<std::int64_t>(player.hand.size())) return std::nullopt;

  // One flag gathers the outcome of the four reads below. It must be tested before the player is
  // returned, since a malformed figure shows up nowhere else.
  bool ok = true;
  player.life = optionalCount(value, "life", ok);
  player.mana = optionalCount(value, "mana", ok);
  player.score = optionalCount(value, "score", ok);
  player.energy = optionalCount(value, "energy", ok);
  if (!ok) return std::nullopt;
  // Presence is tested apart from reading because readCountMap also answers nullopt for a bad map.
  // Without the test, an absent map and a malformed one would look the same.
  if (value.contains("power")) {
    player.power = readCountMap(member(value, "power"));
    if (!player.power) return std::nullopt;
  }
  if (value.contains("zoneCounts")) {
    player.zoneCounts = readCountMap(member(value, "zoneCounts"));
    if (!player.zoneCounts) return std::nullopt;
    // The map reader accepts keys without knowing about zones, so the names are checked here. The
    // key is wrapped in Json because isZoneName takes a JSON value.
    for (const auto& [zone, count] : *player.zoneCounts) {
      if (!isZoneName(Json(zone))) return std::nullopt;
    }
  }
  if (value.contains("playableInstanceIds")) {
    const Json& playable = member(value, "playableInstanceIds");
    if (!core::isDistinctBoundedList(playable, 256)) return std::nullopt;
    std::vector<std::string> ids;
    for (const Json& id : playable) {
      const auto instance = textOf(id);
      bool inHand = false;
      // Each playable id has to name a card in this player's listed hand. With cards a and b in
      // hand, the list a, c refuses the whole player because of c.
      for (const auto& card : player.hand) inHand = inHand || card.instanceId == instance;
      if (!inHand) return std::nullopt;
      ids.emplace_back(instance);
    }
    // Assigned only when the key was present, so an absent list stays nullopt and can be told
    // apart from a list that was sent.
    player.playableInstanceIds = std::move(ids);
  }
  return player;
}

// Accepts face-up objects only, and none that lie in the deck or rune-deck, even where those are
// otherwise known zone names. A single object breaking this refuses the projection that holds it.
std::optional<BoardObject> readBoardObject(const Json& value) {
  if (!hasAllowedKeys(value, {"objectId", "cardId", "zone", "controllerId", "ownerPlayerId", "faceUp"},
                      {"counters", "damage"}) ||
      !isBoundedText(member(value, "objectId"), 256) || !isBoundedText(member(value, "cardId"), 256) ||
      !isZoneName(member(value, "zone")) || core::isOneOf(member(value, "zone"), {"deck", "rune-deck"}) ||
      !isBoundedText(member(value, "controllerId")) || !isBoundedText(member(value, "ownerPlayerId")) ||
      member(value, "faceUp") != Json(true)) {
    return std::nullopt;
  }
  // The values are positional and must follow the field order of BoardObject; several neighbours
  // are strings, so a swap would still compile. The literal true is what the faceUp check above
  // has already established.
  BoardObject object{text(value, "objectId"),     text(value, "cardId"),        text(value, "zone"),
                     text(value, "controllerId"), text(value, "ownerPlayerId"), true};
  if (value.contains("counters")) {
    object.counters = readCountMap(member(value, "counters"));
    if (!object.counters) return std::nullopt;
  }
  bool ok = true;
  object.damage = optionalCount(value, "damage", ok);
  if (!ok) return std::nullopt;
  return object;
}

// A prompt is accepted only while pending, with the same player as owner and as addressee, and
// with at least one option to answer with.
std::optional<Prompt> readPrompt(const Json& value) {
  if (!hasExactKeys(value, {"id", "ownerPlayerId", "playerId", "stateVersion", "status", "taskId", "reason", "optional",
                            "options"}) ||
      !isBoundedText(member(value, "id"), 256) || !isBoundedText(member(value, "ownerPlayerId")) ||
      !isBoundedText(member(value, "playerId")) || member(value, "playerId") != member(value, "ownerPlayerId") ||
      !isCount(member(value, "stateVersion")) || member(value, "status") != Json("pending") ||
      !isBoundedText(member(value, "taskId"), 256) || !isBoundedText(member(value, "reason")) ||
      !member(value, "optional").is_boolean()) {
    return std::nullopt;
  }
  const Json& options = member(value, "options");
  if (!options.is_array() || options.empty()) return std::nullopt;
  // Positional again, with the options left empty for the loop below to fill. The status can be
  // written as a literal because any other value was refused above.
  Prompt prompt{text(value, "id"),
                text(value, "ownerPlayerId"),
                text(value, "playerId"),
                countOf(member(value, "stateVersion")),
                "pending",
                text(value, "taskId"),
                text(value, "reason"),
                member(value, "optional").get<bool>(),
                {}};
  std::unordered_set<std::string> ids;
  for (const Json& option : options) {
    if (!hasExactKeys(option, {"id", "label"}) || !isBoundedText(member(option, "id"), 256) ||
        !isBoundedText(member(option, "label"))) {
      return std::nullopt;
    }
    // insert reports false in second when the id is already there. Two options with one id would
    // make an answer ambiguous, since a response names its option by id alone.
    if (!ids.insert(text(option, "id")).second) return std::nullopt;
    prompt.options.push_back({text(option, "id"), text(option, "label")});
  }
  return prompt;
}

// Declared early because detail::readProjectionFields calls it before its definition at the end.
// Unnamed namespaces in one translation unit are the same namespace, so both refer to one
// function.
std::optional<ActionOptions> readActionOptionsShape(const Json& value);

}  // namespace

// Returns a pointer into players, or nullptr when no id matches. It is valid only while the
// projection lives and its players vector is not changed.
const FoundationPlayer* FoundationProjection::player(std::string_view id) const {
  for (const auto& candidate : players) {
    if (candidate.id == id) return &candidate;
  }
  return nullptr;
}

// Works in four steps: pick the key table for the type, check keys and text bounds from it, copy
// the texts, then check what the table can't express. A new event type needs a table entry, and a
// branch in the last step for each field that is not a plain text. An unknown type refuses the
// event.
std::optional<MatchEvent> readMatchEvent(const Json& value) {
  const Json& type = member(value, "type");
  if (!type.is_string()) return std::nullopt;
  const std::string_view kind = textOf(type);

  // Per type: the further keys, which of them are texts (with their bounds), and the optional ones.
  struct Field {
    std::string_view key;
    std::size_t bound;  // 0: not a text
  };
  std::vector<Field> fields;
  std::vector<std::string_view> optional;
  if (kind == "game-started") {
    fields = {{"playerIds", 0}};
  } else if (kind == "turn-started") {
    fields = {{"playerId", 128}};
    // Both keys are optional in the table only because it can't say "one of the two"; the later
    // turn-started branch enforces that.
    optional = {"mana", "energy"};
  } else if (kind == "card-played") {
    fields = {{"playerId", 128}, {"instanceId", 256}, {"cardId", 256}};
  } else if (kind == "prompt-created") {
    fields = {{"promptId", 256}, {"playerId", 128}, {"reason", 128}, {"optional", 0}};
  } else if (kind == "prompt-answered") {
    fields = {{"promptId", 256}, {"playerId", 128}, {"optionId", 128}};
  } else if (kind == "damage-dealt") {
    fields = {{"sourceCardId", 256}, {"sourcePlayerId", 128}, {"targetPlayerId", 128}, {"amount", 0}};
    optional = {"targetObjectId"};
  } else if (kind == "points-gained") {
    fields = {{"sourceCardId", 256}, {"sourcePlayerId", 128}, {"targetPlayerId", 128}, {"amount", 0}};
  } else if (kind == "task-resolved") {
    fields = {{"taskId", 256}, {"sourceCardId", 256}, {"reason", 128}, {"autoResolved", 0}};
  } else if (kind == "trigger-skipped") {
    fields = {{"taskId", 256}, {"sourceCardId", 256}};
  } else if (kind == "turn-passed") {
    fields = {{"playerId", 128}};
  } else if (kind == "game-ended") {
    fields = {{"winnerPlayerId", 128}};
  } else {
    return std::nullopt;
  }

  // The keys common to each event come first, then those of the type. For turn-passed the required
  // set becomes type, seq, turnNumber, activePlayerId and playerId.
  std::vector<std::string_view> required{"type", "seq", "turnNumber", "activePlayerId"};
  for (const auto& field : fields) required.push_back(field.key);
  if (!hasAllowedKeys(value, required, optional) || !isCount(member(value, "seq"), 1) ||
      !isCount(member(value, "turnNumber"), 1) || !isBoundedText(member(value, "activePlayerId"))) {
    return std::nullopt;
  }
  for (const auto& field : fields) {
    // A bound of 0 skips the text check. Those fields, namely playerIds, optional, amount and
    // autoResolved, are checked in the branches per type below, so a new one with bound 0 needs
    // its own check there.
    if (field.bound && !isBoundedText(member(value, field.key), field.bound)) return std::nullopt;
  }

  MatchEvent event;
  event.type = std::string(kind);
  event.seq = countOf(member(value, "seq"));
  event.turnNumber = countOf(member(value, "turnNumber"));
  event.activePlayerId = text(value, "activePlayerId");
  // Tried for the same keys whatever the event type. Keys foreign to the type were refused above,
  // so a turn-passed event ends up with playerId set and the other texts nullopt.
  auto textIfPresent = [&value](std::string_view key) -> std::optional<std::string> {
    const Json& field = member(value, key);
    if (!field.is_string()) return std::nullopt;
    return std::string(textOf(field));
  };
  event.playerId = textIfPresent("playerId");
  event.instanceId = textIfPresent("instanceId");
  event.cardId = textIfPresent("cardId");
  event.promptId = textIfPresent("promptId");
  event.reason = textIfPresent("reason");
  event.optionId = textIfPresent("optionId");
  event.sourceCardId = textIfPresent("sourceCardId");
  event.sourcePlayerId = textIfPresent("sourcePlayerId");
  event.targetPlayerId = textIfPresent("targetPlayerId");
  event.taskId = textIfPresent("taskId");
  event.winnerPlayerId = textIfPresent("winnerPlayerId");

  if (kind == "game-started") {
    const Json& ids = member(value, "playerIds");
    // An empty list is refused separately from the list check, so a game-started event has at
    // least one player id.
    if (!core::isDistinctBoundedList(ids) || ids.empty()) return std::nullopt;
    for (const Json& id : ids) event.playerIds.emplace_back(textOf(id));
  } else if (kind == "turn-started") {
    const bool hasMana = value.contains("mana");
    const bool hasEnergy = value.contains("energy");
    // Equal flags mean both keys or neither, and both cases are refused. With only energy present,
    // false differs from true and the event goes on.
    if (hasMana == hasEnergy) return std::nullopt;
    // Exactly one key is present at this point, so testing hasMana is enough to choose both the
    // source key and the field that receives the amount.
    const Json& amount = member(value, hasMana ? "mana" : "energy");
    if (!isCount(amount)) return std::nullopt;
    (hasMana ? event.mana : event.energy) = countOf(amount);
  } else if (kind == "prompt-created") {
    if (!member(value, "optional").is_boolean()) return std::nullopt;
    event.optional = member(value, "optional").get<bool>();
  } else if (kind == "damage-dealt" || kind == "points-gained") {
    if (!isCount(member(value, "amount"), 1)) return std::nullopt;
    event.amount = countOf(member(value, "amount"));
    // Only damage-dealt can get in here: the key table of points-gained doesn't list
    // targetObjectId, so such an event was refused earlier. The key isn't in the text table
    // because it is optional, hence the bound check here.
    if (value.contains("targetObjectId")) {
      if (!isBoundedText(member(value, "targetObjectId"), 256)) return std::nullopt;
      event.targetObjectId = text(value, "targetObjectId");
    }
  } else if (kind == "task-resolved") {
    // The field carries no choice: an explicit false is refused like any other value.
    if (member(value, "autoResolved") != Json(true)) return std::nullopt;
    event.autoResolved = true;
  }
  return event;
}

// The length is checked before any entry is read, which limits the pairwise duplicate search
// below. An empty array gives an empty list, not nullopt; nullopt is kept for malformed input.
std::optional<std::vector<Target>> readTargetList(const Json& value, std::size_t maxLength) {
  if (!value.is_array() || value.size() > maxLength) return std::nullopt;
  std::vector<Target> targets;
  for (const Json& entry : value) {
    Target target;
    // The kind decides which id key is required, and both ids then land in the one id field of
    // Target. The kind must therefore travel with the id, as toJson needs it to choose the key
    // again.
    if (member(entry, "kind") == Json("object")) {
      if (!hasExactKeys(entry, {"kind", "objectId"}) || !isBoundedText(member(entry, "objectId"), 256)) {
        return std::nullopt;
      }
      target = {Target::Kind::Object, text(entry, "objectId")};
    } else if (member(entry, "kind") == Json("player")) {
      if (!hasExactKeys(entry, {"kind", "playerId"}) || !isBoundedText(member(entry, "playerId"))) return std::nullopt;
      target = {Target::Kind::Player, text(entry, "playerId")};
    } else {
      return std::nullopt;
    }
    // Compares with each earlier target, so a repeat refuses the list instead of being dropped. At
    // the largest limit used here, 512 entries, that is at most 130,816 comparisons.
    for (const auto& earlier : targets) {
      if (earlier == target) return std::nullopt;
    }
    targets.push_back(std::move(target));
  }
  return targets;
}

// The type selects the exact set of keys, so a pass that carries an instanceId is refused and not
// trimmed. Serves both single commands and the command inside each action option.
std::optional<FoundationCommand> readFoundationCommand(const Json& value) {
  const Json& type = member(value, "type");
  FoundationCommand command;
  if (type == Json("pass") || type == Json("concede")) {
    if (!hasExactKeys(value, {"type"})) return std::nullopt;
    command.type = type == Json("pass") ? FoundationCommand::Type::Pass : FoundationCommand::Type::Concede;
  } else if (type == Json("play-card")) {
    if (!hasAllowedKeys(value, {"type", "instanceId"}, {"targets"}) ||
        !isBoundedText(member(value, "instanceId"), 256)) {
      return std::nullopt;
    }
    command.type = FoundationCommand::Type::PlayCard;
    command.instanceId = text(value, "instanceId");
    // Absent targets stay nullopt while an empty array becomes an empty list, and toJson keeps
    // that difference. The presence test comes first because nullopt from the list reader means
    // malformed.
    if (value.contains("targets")) {
      command.targets = readTargetList(member(value, "targets"), 32);
      if (!command.targets) return std::nullopt;
    }
  } else if (type == Json("respond-to-prompt")) {
    if (!hasAllowedKeys(value, {"type", "promptId", "optionId"}, {"stateVersion"}) ||
        !isBoundedText(member(value, "promptId"), 256) || !isBoundedText(member(value, "optionId"))) {
      return std::nullopt;
    }
    command.type = FoundationCommand::Type::RespondToPrompt;
    command.promptId = text(value, "promptId");
    command.optionId = text(value, "optionId");
    // The version may be left out, and it then stays nullopt and is not written by toJson.
    if (value.contains("stateVersion")) {
      if (!isCount(member(value, "stateVersion"))) return std::nullopt;
      command.stateVersion = countOf(member(value, "stateVersion"));
    }
  } else {
    return std::nullopt;
  }
  return command;
}

// The inverse of readTargetList for one entry: it writes the two keys that reader requires for the
// kind, and no others.
Json toJson(const Target& target) {
  Json out = Json::object();
  if (target.kind == Target::Kind::Object) {
    out["kind"] = "object";
    out["objectId"] = target.id;
  } else {
    out["kind"] = "player";
    out["playerId"] = target.id;
  }
  return out;
}

// Writes just the fields that belong to the command's type, so leftovers in the others don't reach
// the output. Nothing is validated here; the bounds are applied when a command is read.
Json toJson(const FoundationCommand& command) {
  Json out = Json::object();
  switch (command.type) {
    case FoundationCommand::Type::Pass:
      out["type"] = "pass";
      break;
    case FoundationCommand::Type::Concede:
      out["type"] = "concede";
      break;
    case FoundationCommand::Type::PlayCard:
      out["type"] = "play-card";
      out["instanceId"] = command.instanceId;
      if (command.targets) {
        // Set to an array before the loop so that an empty list is written as []. Without this the
        // entry would be null, which readTargetList refuses.
        out["targets"] = Json::array();
        for (const auto& target : *command.targets) out["targets"].push_back(toJson(target));
      }
      break;
    case FoundationCommand::Type::RespondToPrompt:
      out["type"] = "respond-to-prompt";
      out["promptId"] = command.promptId;
      out["optionId"] = command.optionId;
      if (command.stateVersion) out["stateVersion"] = *command.stateVersion;
      break;
  }
  return out;
}

namespace detail {

// The required keys must be present even where null is allowed, as for prompt, winnerPlayerId and
// waitingForPlayerId. The single large condition runs first, so the reads after it can assume the
// types; optional sections are examined only when their key exists.
std::optional<FoundationProjection> readProjectionFields(const Json& value) {
  if (!hasAllowedKeys(value,
                      {"version", "eventSeq", "phase", "turnNumber", "activePlayerId", "winnerPlayerId", "prompt",
                       "waitingForPlayerId", "players", "events"},
                      {"projectionSchema", "rulesetId", "priority", "objects", "actionOptions"}) ||
      !isCount(member(value, "version")) || !isCount(member(value, "eventSeq")) ||
      !core::isOneOf(member(value, "phase"), {"main", "ended"}) || !isCount(member(value, "turnNumber"), 1) ||
      !isBoundedText(member(value, "activePlayerId")) || !isNullOrText(member(value, "winnerPlayerId")) ||
      !isNullOrText(member(value, "waitingForPlayerId")) || !member(value, "players").is_array() ||
      member(value, "players").size() != 2 || !member(value, "events").is_array()) {
    return std::nullopt;
  }
  FoundationProjection projection;
  projection.version = countOf(member(value, "version"));
  projection.eventSeq = countOf(member(value, "eventSeq"));
  projection.phase = text(value, "phase");
  projection.turnNumber = countOf(member(value, "turnNumber"));
  projection.activePlayerId = text(value, "activePlayerId");
  // The key is known to be present, so nullopt here stands for an explicit null.
  projection.winnerPlayerId = nullOrText(member(value, "winnerPlayerId"));
  projection.waitingForPlayerId = nullOrText(member(value, "waitingForPlayerId"));
  // Null means no prompt is open. Any other value has to be a complete prompt, or the projection
  // is refused.
  if (!member(value, "prompt").is_null()) {
    projection.prompt = readPrompt(member(value, "prompt"));
    if (!projection.prompt) return std::nullopt;
  }
  for (const Json& entry : member(value, "players")) {
    auto player = readPlayer(entry);
    if (!player) return std::nullopt;
    projection.players.push_back(std::move(*player));
  }
  for (const Json& entry : member(value, "events")) {
    auto event = readMatchEvent(entry);
    if (!event) return std::nullopt;
    projection.events.push_back(std::move(*event));
  }
  if (value.contains("projectionSchema")) {
    // Absent is accepted, but a value that is sent must equal the one this client knows. A
    // projection of another schema is refused instead of being read on a guess.
    if (member(value, "projectionSchema") != Json(kFoundationProjectionSchema)) return std::nullopt;
    projection.projectionSchema = std::string(kFoundationProjectionSchema);
  }
  if (value.contains("rulesetId")) {
    if (member(value, "rulesetId") != Json(kFoundationRuleset)) return std::nullopt;
    projection.rulesetId = std::string(kFoundationRuleset);
  }
  if (value.contains("priority")) {
    const Json& priority = member(value, "priority");
    if (!hasExactKeys(priority, {"playerId"}) || !isBoundedText(member(priority, "playerId"))) return std::nullopt;
    projection.priorityPlayerId = text(priority, "playerId");
  }
  if (value.contains("objects")) {
    const Json& objects = member(value, "objects");
    if (!objects.is_array()) return std::nullopt;
    // Creates the list before the loop, so an empty array gives a present, empty list. Leaving it
    // to the first push would make an empty board look like a projection without objects, and
    // would dereference an empty optional.
    projection.objects.emplace();
    for (const Json& entry : objects) {
      auto object = readBoardObject(entry);
      if (!object) return std::nullopt;
      projection.objects->push_back(std::move(*object));
    }
  }
  if (value.contains("actionOptions")) {
    projection.actionOptions = readActionOptionsShape(member(value, "actionOptions"));
    if (!projection.actionOptions) return std::nullopt;
  }
  return projection;
}

}  // namespace detail

namespace {

// Checks the envelope, then each action with its command, blocked state and target policy. One
// malformed action refuses the whole set, and with it the projection, so no partial list of
// actions gets through.
std::optional<ActionOptions> readActionOptionsShape(const Json& value) {
  if (!hasExactKeys(value, {"contract", "stateVersion", "viewerPlayerId", "actions"}) ||
      member(value, "contract") != Json(kActionOptionsContract) || !isCount(member(value, "stateVersion")) ||
      !isNullOrText(member(value, "viewerPlayerId")) || !member(value, "actions").is_array()) {
    return std::nullopt;
  }
  ActionOptions options{countOf(member(value, "stateVersion")), nullOrText(member(value, "viewerPlayerId")), {}};
  std::unordered_set<std::string> ids;
  for (const Json& entry : member(value, "actions")) {
    if (!hasAllowedKeys(entry, {"id", "command", "targetPolicy", "enabled"}, {"blockedReason"}) ||
        !isBoundedText(member(entry, "id"), 512) || !member(entry, "enabled").is_boolean()) {
      return std::nullopt;
    }
    ActionOption action;
    action.id = text(entry, "id");
    // Action ids must be unique because a selection refers to an action by its id.
    if (!ids.insert(action.id).second) return std::nullopt;
    auto command = readFoundationCommand(member(entry, "command"));
    if (!command) return std::nullopt;
    action.command = std::move(*command);
    // Must be set before the check below, whose equality refuses two cases: enabled with a reason
    // (true and true) and blocked without one (false and false).
    action.enabled = member(entry, "enabled").get<bool>();
    // The reason is there exactly when the action is blocked.
    if (entry.contains("blockedReason") == action.enabled) return std::nullopt;
    if (!action.enabled) {
      if (!isBoundedText(member(entry, "blockedReason"), 256)) return std::nullopt;
      action.blockedReason = text(entry, "blockedReason");
    }
    const Json& policy = member(entry, "targetPolicy");
    if (!hasExactKeys(policy, {"minTargets", "maxTargets", "options"}) || !isCount(member(policy, "minTargets")) ||
        !isCount(member(policy, "maxTargets"))) {
      return std::nullopt;
    }
    // A policy may offer up to 512 targets, while a play-card command carries at most 32, so the
    // two limits are separate on purpose of use: choices here, picks there.
    auto targets = readTargetList(member(policy, "options"), 512);
    if (!targets) return std::nullopt;
    // The values are positional: minimum, maximum, then the offered targets. The first two are
    // both counts, so swapping them would compile unnoticed.
    action.targetPolicy = {countOf(member(policy, "minTargets")), countOf(member(policy, "maxTargets")),
                           std::move(*targets)};
    // Appending keeps the actions in the order in which they were sent.
    options.actions.push_back(std::move(action));
  }
  return options;
}

}  // namespace

}  // namespace lumenfall::room
