/*
 * Plays a two-seat match as a state machine driven by commands. The constructor shuffles, deals
 * and opens the first turn; after that apply is the way in, routing each command to a handler that
 * checks everything before it changes anything. Handlers record what happened through emit, and
 * hurt or startTurn call finish once a target or the turn limit is reached. Ids of cards, table
 * objects and prompts come from one counter, and the version rises by one per accepted command.
 * The projections and eventsAfter only read this state.
 */
#include "server/match/demo_match.h"

#include <algorithm>

#include "server/catalog/demo_catalog.h"
#include "server/protocol/error_codes.h"
#include "server/protocol/error_texts.h"

namespace lumenfall::server {
namespace {

// A match that nobody finishes still ends, so its event log stays bounded.
constexpr std::int64_t kTurnLimit = 200;
// Turn resources follow the player's own turn count up to this cap: 1 on the first turn, 10 on the
// tenth and on later ones.
constexpr std::int64_t kResourceCap = 10;
// Used by the synthetic-demo form; respond works out a different amount for foundation.
constexpr std::int64_t kPromptDamage = 2;
// The prompt JSON of the projections spells out the same text separately, so change both together.
constexpr const char* kPromptReason = "征服触发";

// Builds "prefix" + number without the temporary that trips a false overflow warning of GCC 12.
std::string numbered(std::string_view prefix, std::int64_t number) {
  std::string out(prefix);
  out += std::to_string(number);
  return out;
}

// Refuses extra keys but does not demand the listed ones; callers look up required keys
// themselves.
bool hasOnlyKeys(const Json& object, std::initializer_list<std::string_view> keys) {
  for (const auto& [key, value] : object.items()) {
    if (std::find(keys.begin(), keys.end(), key) == keys.end()) return false;
  }
  return true;
}

}  // namespace

DemoMatch::DemoMatch(Form form, const std::array<MatchSeat, 2>& seats, std::uint64_t seed) : form_(form) {
  // One generator serves both seats in order, so the second shuffle depends on the first and on
  // the seed.
  std::mt19937_64 shuffle(seed);
  for (std::size_t i = 0; i < 2; ++i) {
    Player& player = players_[i];
    player.id = seats[i].playerId;
    player.name = seats[i].name;
    for (const auto& entry : seats[i].deck.zone(DeckZone::mainDeck)) {
      // The bound of 200 covers the whole library, not one entry, so an oversized quantity cannot
      // make it grow further.
      for (std::int64_t copy = 0; copy < entry.quantity && player.library.size() < 200; ++copy) {
        player.library.push_back(entry.cardId);
      }
    }
    std::shuffle(player.library.begin(), player.library.end(), shuffle);
    for (const auto& entry : seats[i].deck.zone(DeckZone::runes))
      player.runeDeck += std::min<std::int64_t>(entry.quantity, 99);
    const auto& legend = seats[i].deck.zone(DeckZone::legend);
    // Events need a source card even for a deck without a legend, hence the fallback name.
    player.beaconCardId = legend.empty() ? "practice-beacon" : legend.front().cardId;
    // The public cards a foundation table shows from the first turn: legend, champion and battlefields.
    for (DeckZone zone : {DeckZone::legend, DeckZone::champion, DeckZone::battlefields}) {
      const char* tableZone = zone == DeckZone::legend     ? "legend"
                              : zone == DeckZone::champion ? "champion"
                                                           : "battlefield";
      for (const auto& entry : seats[i].deck.zone(zone)) {
        // One object per entry, whatever its quantity. With three such entries the first seat owns
        // o1 to o3, and its opening hand continues as c4 to c7.
        player.objects.push_back({numbered("o", ++nextId_), entry.cardId, tableZone});
      }
    }
    // A library shorter than the opening hand just gives a smaller hand.
    for (std::size_t k = 0; k < kOpeningHand; ++k) draw(player);
  }
  // Goes out before startTurn so that it is event 1; the turn number is still 0 here, and emit
  // reports it as 1.
  emit({{"type", "game-started"}, {"playerIds", {players_[0].id, players_[1].id}}});
  startTurn(0);
}

std::optional<std::string> DemoMatch::winnerId() const {
  if (!winner_) return std::nullopt;
  return players_[*winner_].id;
}

// A card missing from the catalog, or listed without energy, costs 1. A listed energy of 0 stays
// free.
std::int64_t DemoMatch::costOf(const std::string& cardId) const {
  const DemoCard* card = DemoCatalog::instance().find(cardId);
  return card && card->energy ? *card->energy : 1;
}

std::vector<std::string> DemoMatch::playableInstanceIds(std::size_t index) const {
  std::vector<std::string> out;
  // These are the same conditions under which playCard refuses, so a card listed here is not
  // turned away for turn, prompt or cost.
  if (winner_ || prompt_ || index != active_) return out;
  for (const auto& card : players_[index].hand) {
    if (costOf(card.cardId) <= players_[index].resource) out.push_back(card.instanceId);
  }
  return out;
}

// Changes no state; apply puts the version back when it sees applied as false.
CommandOutcome DemoMatch::reject(std::string_view code, std::string message) const {
  return {false, std::string(code), std::move(message)};
}

std::optional<std::size_t> DemoMatch::indexOf(const std::string& playerId) const {
  for (std::size_t i = 0; i < 2; ++i) {
    if (players_[i].id == playerId) return i;
  }
  return std::nullopt;
}

// Wraps an event in the shared envelope and appends it. The sequence number is the log size plus
// one, so event n sits at index n - 1; eventsAfter relies on that, and entries must never be
// removed or reordered.
void DemoMatch::emit(Json event) {
  Json full = {{"type", event["type"]},
               {"seq", static_cast<std::int64_t>(events_.size()) + 1},
               {"turnNumber", std::max<std::int64_t>(turnNumber_, 1)},
               {"activePlayerId", players_[active_].id}};
  for (auto& [key, value] : event.items()) {
    // The event's own fields are copied last and would replace an envelope field of the same name.
    if (key != "type") full[key] = value;
  }
  events_.push_back(std::move(full));
}

// An empty library makes this a no-op; running out of cards does not lose the match.
void DemoMatch::draw(Player& player) {
  if (player.library.empty()) return;
  player.hand.push_back({numbered("c", ++nextId_), player.library.back()});
  player.library.pop_back();
}

void DemoMatch::startTurn(std::size_t index) {
  // Set before any event is emitted, because emit names the active player from it.
  active_ = index;
  ++turnNumber_;
  Player& player = players_[index];
  ++player.turnsTaken;
  // Assigned rather than added, so unspent resource is lost at the player's next turn.
  player.resource = std::min(player.turnsTaken, kResourceCap);
  // The opening turn skips the draw: the first player begins with 4 cards, while the second holds
  // 5 on turn 2.
  if (turnNumber_ > 1) draw(player);
  Json started = {{"type", "turn-started"}, {"playerId", player.id}};
  started[form_ == Form::syntheticDemo ? "mana" : "energy"] = player.resource;
  emit(std::move(started));
  // Passing out of turn 200 starts turn 201, which only announces itself and ends the match
  // without opening a prompt.
  if (turnNumber_ > kTurnLimit) {
    const auto& a = players_[0];
    const auto& b = players_[1];
    // Ties go to seat 0 in both forms.
    const bool firstLeads = form_ == Form::syntheticDemo ? a.life >= b.life : a.score >= b.score;
    finish(firstLeads ? 0 : 1);
    return;
  }
  // One number names both ids, for example prompt-12 and task-12.
  const std::int64_t promptNumber = ++nextId_;
  // version_ was already raised by apply, so the prompt carries the version that clients will see
  // once the command is accepted. The first prompt, opened by the constructor, carries 0.
  prompt_ = Prompt{numbered("prompt-", promptNumber), numbered("task-", promptNumber), index, version_};
  emit({{"type", "prompt-created"},
        {"promptId", prompt_->id},
        {"playerId", player.id},
        {"reason", kPromptReason},
        {"optional", true}});
}

void DemoMatch::finish(std::size_t winner) {
  winner_ = winner;
  // A concession can arrive while a prompt is open; clearing it keeps the projections from waiting
  // for an answer.
  prompt_.reset();
  emit({{"type", "game-ended"}, {"winnerPlayerId", players_[winner].id}});
}

// Moves the race forward for the source seat and ends the match when the target is reached.
// Callers do this as their last step, so game-ended stays the final event.
void DemoMatch::hurt(std::size_t source, const std::string& sourceCardId, std::int64_t amount) {
  const std::size_t target = 1 - source;
  if (form_ == Form::syntheticDemo) {
    // Life stops at 0, but the event keeps the full amount: 3 life hit for 5 leaves 0 and reports
    // 5.
    players_[target].life = std::max<std::int64_t>(0, players_[target].life - amount);
    emit({{"type", "damage-dealt"},
          {"sourceCardId", sourceCardId},
          {"sourcePlayerId", players_[source].id},
          {"targetPlayerId", players_[target].id},
          {"amount", amount}});
    if (players_[target].life == 0) finish(source);
  } else {
    // Here the source gains instead of the opponent losing, so source and target in the event are
    // the same player. The score may pass the winning mark, as 7 + 3 = 10 does.
    players_[source].score += amount;
    emit({{"type", "points-gained"},
          {"sourceCardId", sourceCardId},
          {"sourcePlayerId", players_[source].id},
          {"targetPlayerId", players_[source].id},
          {"amount", amount}});
    if (players_[source].score >= kWinningScore) finish(source);
  }
}

// Runs one command for a player. Unknown players, ended matches and commands without a text type
// are refused before the version is touched.
CommandOutcome DemoMatch::apply(const std::string& playerId, const Json& command) {
  const auto index = indexOf(playerId);
  if (!index) return reject(codes::kInvalidCommand, "你不在这场对局的座位上，请重新加入房间。");
  if (winner_) return reject(codes::kGameEnded, std::string(texts::kMatchEnded));
  const auto type = command.find("type");
  if (type == command.end() || !type->is_string())
    return reject(codes::kInvalidCommand, std::string(texts::kMalformedCommand));
  const std::string kind = type->get<std::string>();
  // The version moves first so that a prompt opened by this command names the state it appears in.
  const std::int64_t before = version_++;
  CommandOutcome outcome;
  if (kind == "concede") {
    outcome = hasOnlyKeys(command, {"type"}) ? CommandOutcome{true, {}, {}}
                                             : reject(codes::kInvalidCommand, std::string(texts::kMalformedCommand));
    // Conceding needs neither the turn nor an answered prompt; the other seat wins.
    if (outcome.applied) finish(1 - *index);
  } else if (kind == "pass") {
    outcome = hasOnlyKeys(command, {"type"}) ? pass(*index)
                                             : reject(codes::kInvalidCommand, std::string(texts::kMalformedCommand));
  } else if (kind == "play-card") {
    outcome = playCard(*index, command);
  } else if (kind == "respond-to-prompt") {
    outcome = respond(*index, command);
  } else {
    outcome = reject(codes::kInvalidCommand, "客户端发送了未知的命令，请更新客户端后重试。");
  }
  // Restoring the version is enough to undo a refusal only because each handler refuses before it
  // changes state. Keep that order when adding a command.
  if (!outcome.applied) version_ = before;
  return outcome;
}

CommandOutcome DemoMatch::pass(std::size_t index) {
  if (index != active_) return reject(codes::kNotYourTurn, "现在是对手的回合，请等待你的回合。");
  if (prompt_) return reject(codes::kPromptRequired, "请先回应当前的提示。");
  // Emitted before startTurn switches the active player, so the event still belongs to the one who
  // passed.
  emit({{"type", "turn-passed"}, {"playerId", players_[index].id}});
  startTurn(1 - index);
  return {true, {}, {}};
}

CommandOutcome DemoMatch::playCard(std::size_t index, const Json& command) {
  if (!hasOnlyKeys(command, {"type", "instanceId", "targets"})) {
    return reject(codes::kInvalidCommand, std::string(texts::kMalformedCommand));
  }
  const auto instance = command.find("instanceId");
  if (instance == command.end() || !isBoundedText(*instance, 256)) {
    return reject(codes::kInvalidCommand, std::string(texts::kMalformedCommand));
  }
  if (index != active_) return reject(codes::kNotYourTurn, "现在是对手的回合，请等待你的回合。");
  if (prompt_) return reject(codes::kPromptRequired, "请先回应当前的提示。");
  Player& player = players_[index];
  const std::string instanceId = instance->get<std::string>();
  const auto card = std::find_if(player.hand.begin(), player.hand.end(),
                                 [&](const HandCard& c) { return c.instanceId == instanceId; });
  if (card == player.hand.end()) return reject(codes::kCardNotFound, "这张牌不在你的手牌中，请重新选择。");
  CommandOutcome refusal;
  // An empty result can mean either that no target is needed or that the choice was bad; the error
  // code in refusal tells them apart.
  const auto target = readChosenTarget(index, card->cardId, command, refusal);
  if (!refusal.errorCode.empty()) return refusal;
  const std::int64_t cost = costOf(card->cardId);
  if (cost > player.resource) return reject(codes::kNotEnoughMana, "资源不足，无法打出这张牌。");
  player.resource -= cost;
  // Copied because erase invalidates the iterator, and the card's ids are still needed below.
  const HandCard played = *card;
  player.hand.erase(card);
  emit(
      {{"type", "card-played"}, {"playerId", player.id}, {"instanceId", played.instanceId}, {"cardId", played.cardId}});
  const DemoCard* info = DemoCatalog::instance().find(played.cardId);
  const bool unit = info && (info->cardType == "unit" || info->cardType == "champion");
  if (form_ == Form::foundation) {
    const bool gear = info && info->cardType == "gear";
    // The instance id becomes the object id, so a client can follow the card from hand to table.
    // Cards that are neither units nor gear, including ones unknown to the catalog, go to the
    // discard.
    player.objects.push_back({played.instanceId, played.cardId, unit ? "board" : gear ? "base" : "discard"});
    std::int64_t points = 1;
    // A spell aimed at the opponent earns 1 + 1 = 2 points; one aimed at a unit earns 1 + 0 = 1.
    if (target) points += resolveSpell(index, played.cardId, *target);
    hurt(index, played.cardId, points);
  } else {
    // Without a might value the damage is cost + 1, so a card costing 3 deals 4. The floor of 1
    // makes a might of 0 still count.
    const std::int64_t might = info && info->might ? *info->might : cost + 1;
    hurt(index, played.cardId, std::max<std::int64_t>(1, might));
  }
  return {true, {}, {}};
}

std::vector<DemoMatch::TargetOption> DemoMatch::targetOptions(std::size_t index, const std::string& cardId) const {
  std::vector<TargetOption> options;
  // The index test must come before 1 - index, which would wrap around for a viewer without a
  // seat.
  if (form_ != Form::foundation || index > 1) return options;
  const DemoCard* info = DemoCatalog::instance().find(cardId);
  if (!info || info->cardType != "spell") return options;
  const Player& opponent = players_[1 - index];
  for (const auto& object : opponent.objects) {
    if (object.zone == "board") options.push_back({TargetOption::Kind::object, object.objectId});
  }
  // Added for every spell, so an empty list means that the card takes no target, even when the
  // opposing board is empty.
  options.push_back({TargetOption::Kind::player, opponent.id});
  return options;
}

std::optional<DemoMatch::TargetOption> DemoMatch::readChosenTarget(std::size_t index, const std::string& cardId,
                                                                   const Json& command, CommandOutcome& refusal) const {
  const auto options = targetOptions(index, cardId);
  const auto targets = command.find("targets");
  const bool none = targets == command.end() || (targets->is_array() && targets->empty());
  if (options.empty()) {
    // An empty list is the same as none.
    if (!none) refusal = reject(codes::kInvalidCommand, "这张牌不需要目标，请直接打出。");
    return std::nullopt;
  }
  // none is tested first because targets may be the end iterator, which must not be dereferenced.
  if (none || !targets->is_array() || targets->size() != 1 || !targets->front().is_object()) {
    refusal = reject(codes::kInvalidCommand, "法术需要恰好一个目标，请选择一个目标。");
    return std::nullopt;
  }
  const Json& chosen = targets->front();
  const auto kind = chosen.find("kind");
  const bool object = kind != chosen.end() && *kind == "object";
  const bool player = kind != chosen.end() && *kind == "player";
  const char* idKey = object ? "objectId" : "playerId";
  const auto id = chosen.find(idKey);
  // When the kind is neither word, idKey is only a placeholder and the first test here refuses the
  // choice.
  if (!(object || player) || !hasOnlyKeys(chosen, {"kind", idKey}) || id == chosen.end() || !id->is_string()) {
    refusal = reject(codes::kInvalidCommand, "目标格式无效，请更新客户端后重试。");
    return std::nullopt;
  }
  const TargetOption::Kind wanted = object ? TargetOption::Kind::object : TargetOption::Kind::player;
  // The options are computed from the current table, so a unit that has already left the board is
  // refused.
  for (const auto& option : options) {
    if (option.kind == wanted && option.id == id->get<std::string>()) return option;
  }
  refusal = reject(codes::kInvalidCommand, "不能选择这个目标，请重新选择。");
  return std::nullopt;
}

std::int64_t DemoMatch::resolveSpell(std::size_t index, const std::string& cardId, const TargetOption& target) {
  Player& opponent = players_[1 - index];
  if (target.kind == TargetOption::Kind::player) return 1;
  for (auto& object : opponent.objects) {
    if (object.objectId != target.id) continue;
    // The object stays in the list with a new zone. It then no longer counts as a unit for
    // respond, nor as a target for targetOptions.
    object.zone = "discard";
    emit({{"type", "damage-dealt"},
          {"sourceCardId", cardId},
          {"sourcePlayerId", players_[index].id},
          {"targetPlayerId", opponent.id},
          {"amount", 1},
          {"targetObjectId", object.objectId}});
  }
  return 0;
}

CommandOutcome DemoMatch::respond(std::size_t index, const Json& command) {
  if (!hasOnlyKeys(command, {"type", "promptId", "optionId", "stateVersion"})) {
    return reject(codes::kInvalidCommand, std::string(texts::kMalformedCommand));
  }
  const auto promptId = command.find("promptId");
  const auto optionId = command.find("optionId");
  if (promptId == command.end() || !isBoundedText(*promptId, 256) || optionId == command.end() ||
      !isBoundedText(*optionId)) {
    return reject(codes::kInvalidCommand, std::string(texts::kMalformedCommand));
  }
  // An id from an earlier turn lands here too, since each prompt gets a fresh number.
  if (!prompt_ || prompt_->id != promptId->get<std::string>()) {
    return reject(codes::kPromptNotFound, "这个提示已不存在，请按当前提示操作。");
  }
  if (prompt_->owner != index) return reject(codes::kNotYourTurn, "这个提示需要对手回应，请等待。");
  // The version is optional, but if given it must be the one at which the prompt opened.
  if (const auto state = command.find("stateVersion"); state != command.end()) {
    if (!isCount(*state)) return reject(codes::kInvalidCommand, std::string(texts::kMalformedCommand));
    if (*safeInteger(*state) != prompt_->stateVersion) return reject(codes::kPromptExpired, "提示已更新，请重新选择。");
  }
  const std::string option = optionId->get<std::string>();
  if (option != "resolve" && option != "skip") return reject(codes::kInvalidPromptAnswer, "请选择结算或跳过。");
  // Copied before the reset, because the events below still need its ids. A bad option has
  // returned by now, leaving the prompt open for another try.
  const Prompt answered = *prompt_;
  prompt_.reset();
  Player& player = players_[index];
  emit({{"type", "prompt-answered"}, {"promptId", answered.id}, {"playerId", player.id}, {"optionId", option}});
  if (option == "resolve") {
    std::int64_t amount = kPromptDamage;
    if (form_ == Form::foundation) {
      const auto units = std::count_if(player.objects.begin(), player.objects.end(),
                                       [](const TableObject& o) { return o.zone == "board"; });
      // No units give 1 point, one gives 2, and two or more give 3.
      amount = 1 + std::min<std::int64_t>(units, 2);
    }
    hurt(index, player.beaconCardId, amount);
  } else {
    emit({{"type", "trigger-skipped"}, {"taskId", answered.taskId}, {"sourceCardId", player.beaconCardId}});
  }
  return {true, {}, {}};
}

// Returns the events whose number is above afterSeq. With five events, 3 starts at index 3 and
// yields events 4 and 5; a negative value yields the whole log, and one past the end yields an
// empty array.
Json DemoMatch::eventsAfter(std::int64_t afterSeq) const {
  Json out = Json::array();
  for (std::size_t i = static_cast<std::size_t>(std::clamp<std::int64_t>(afterSeq, 0, eventSeq())); i < events_.size();
       ++i) {
    out.push_back(events_[i]);
  }
  return out;
}

// With 42 events and a tail of 30 this asks for those after 12, so events 13 to 42 are sent.
Json DemoMatch::projectionEvents() const {
  return eventsAfter(std::max<std::int64_t>(0, eventSeq() - static_cast<std::int64_t>(kProjectionEventTail)));
}

Json DemoMatch::projectionFor(const std::string& viewerId) const {
  const auto viewer = indexOf(viewerId);
  // Someone without a seat becomes seat 2, which matches neither player, so the projections reveal
  // no hand.
  const std::size_t seat = viewer.value_or(2);
  return form_ == Form::syntheticDemo ? syntheticProjection(seat) : foundationProjection(seat);
}

}  // namespace lumenfall::server
