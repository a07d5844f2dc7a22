/*
 * Turns a room projection into what the match panels display: zone lists, the permitted actions
 * with a blocking text, a merged event list, event texts and card details. The functions keep no
 * state and work only from their arguments, so callers run them again when the projection changes.
 * Zones and card sources depend on isLegacyProjection, because the legacy form lists only hand
 * cards while the foundation form lists objects by zone. What the viewer may see is filtered in
 * playerZones, not in playerObjects.
 */
#include "client/room/room_match_model.h"

#include <algorithm>
#include <map>

#include "client/core/value_checks.h"

namespace lumenfall::room {
namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 12> kZoneLabels{{
    {"base", "基地"},
    {"board", "战场"},
    {"battlefield", "战场"},
    {"champion", "英雄"},
    {"legend", "传奇"},
    {"rune", "符文"},
    {"hand", "手牌"},
    {"deck", "牌库"},
    {"rune-deck", "符文库"},
    {"discard", "弃牌"},
    {"banish", "放逐"},
    {"chain", "结算链"},
}};

// Contents of the three zones named here are shown to their owner alone; other viewers get at most
// a count.
bool isPublicZone(std::string_view zone) {
  return zone != "hand" && zone != "deck" && zone != "rune-deck";
}

// An empty result means the count is unknown, as opposed to a known 0. If a name occurs twice, the
// first entry is used.
std::optional<std::int64_t> countEntry(const FoundationPlayer& player, std::string_view zone) {
  if (!player.zoneCounts) return std::nullopt;
  for (const auto& [name, count] : *player.zoneCounts) {
    if (name == zone) return count;
  }
  return std::nullopt;
}

bool contains(const std::vector<std::string>& list, std::string_view item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

std::string text(const std::optional<std::string>& value) {
  return value.value_or("");
}

// A dash marks a missing value, so a real 0 still prints as "0".
std::string number(const std::optional<std::int64_t>& value) {
  return value ? std::to_string(*value) : "-";
}

// Lowers ASCII letters only; other bytes pass unchanged, which keeps UTF-8 sequences intact.
std::string trimmedLower(std::string_view value) {
  std::string out(core::trimWhiteSpace(value));
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Empty parts are skipped together with their separator: "A", "" and "B" joined by " · " give "A ·
// B".
std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (const auto& part : parts) {
    if (part.empty()) continue;
    if (!out.empty()) out += separator;
    out += part;
  }
  return out;
}

}  // namespace

bool isLegacyProjection(const FoundationProjection* projection) {
  // An absent schema compares unequal to the constant, so it counts as legacy just like an
  // unfamiliar one.
  return !projection || projection->projectionSchema != kFoundationProjectionSchema;
}

std::string_view zoneLabel(std::string_view zone) {
  for (const auto& [name, label] : kZoneLabels) {
    if (name == zone) return label;
  }
  return zone;
}

// Returns the cards whoever is looking, so a caller that shows them to a viewer has to hide
// private zones itself, as playerZones does.
std::vector<ZoneObject> playerObjects(const FoundationProjection& projection, const FoundationPlayer& player,
                                      std::string_view zone) {
  std::vector<ZoneObject> objects;
  if (isLegacyProjection(&projection)) {
    // The legacy form lists cards for the hand alone; its other zones can appear only through
    // zoneCounts.
    if (zone == "hand") {
      for (const auto& card : player.hand) objects.push_back({card.instanceId, card.cardId});
    }
    return objects;
  }
  if (!projection.objects) return objects;
  for (const auto& object : *projection.objects) {
    if (object.ownerPlayerId == player.id && object.zone == zone) objects.push_back({object.objectId, object.cardId});
  }
  return objects;
}

std::vector<ZoneView> playerZones(const FoundationProjection* projection, const FoundationPlayer* player,
                                  std::string_view viewerId) {
  std::vector<ZoneView> zones;
  if (!projection || !player) {
    for (std::string_view zone : kZoneNames) zones.push_back({std::string(zone), true, false, {}, std::nullopt});
    return zones;
  }
  const bool legacy = isLegacyProjection(projection);
  for (std::string_view zone : kZoneNames) {
    std::vector<ZoneObject> owned = playerObjects(*projection, *player, zone);
    const auto counted = countEntry(*player, zone);
    // A zone is left out only when nothing at all is known about it. A count of 0 is knowledge and
    // keeps the zone visible.
    if (owned.empty() && !counted) continue;
    ZoneView view;
    view.zone = std::string(zone);
    view.ready = !legacy || zone == "hand";
    // Taken before the list is moved into the view, since `owned` must not be relied on for its
    // size afterwards.
    const auto ownedCount = static_cast<std::int64_t>(owned.size());
    // For another player's private zone the view's list stays empty while the count below is still
    // filled in.
    if (player->id == viewerId || isPublicZone(zone)) view.objects = std::move(owned);
    // The server's count outranks the list's length. An opponent's hand counted as 5 with no
    // listed cards shows 5, not 0.
    if (counted) {
      view.count = counted;
    } else if (view.ready) {
      view.count = ownedCount;
    }
    zones.push_back(std::move(view));
  }
  return zones;
}

// Checks run from the broadest obstacle to the narrowest, and the first that applies supplies the
// text. Permissions start false, so an early return grants nothing.
ActionState computeActionState(bool connected, bool commandPending, const FoundationProjection* projection,
                               std::string_view viewerId, const std::optional<std::string>& selectedInstanceId) {
  ActionState state;
  if (!connected) {
    state.blocking = "尚未连接游戏服务端";
    return state;
  }
  state.connected = true;
  if (!projection || projection->players.size() < 2) {
    state.blocking = "等待对局投影";
    return state;
  }
  const FoundationPlayer* viewer = projection->player(viewerId);
  if (!viewer) {
    state.blocking = "当前玩家不在对局中";
  } else if (commandPending) {
    state.blocking = "操作确认中";
  } else if (projection->phase == "ended") {
    state.blocking = "对局已结束";
  } else if (projection->prompt && projection->prompt->playerId == viewerId) {
    state.blocking = "请先响应 Prompt";
    state.mayRespond = true;
  } else if (projection->prompt) {
    state.blocking = "等待对手响应 Prompt";
  } else if (projection->activePlayerId != viewerId) {
    state.blocking = "尚未轮到你的回合";
  } else {
    // Passing needs no selected card. It can be allowed while the blocking text still explains why
    // no card can be played, so that text alone does not mean every action is barred.
    state.mayPass = true;
    state.mayPlay = selectedInstanceId && viewer->playableInstanceIds &&
                    contains(*viewer->playableInstanceIds, *selectedInstanceId);
    if (state.mayPlay) {
      state.blocking.reset();
    } else if (!selectedInstanceId) {
      state.blocking = "请选择要打出的手牌";
    } else if (!viewer->playableInstanceIds) {
      state.blocking = "等待服务端可操作列表";
    } else {
      state.blocking = "服务端标记该牌当前不可打出";
    }
  }
  return state;
}

// The map both removes duplicates and sorts. With 1, 2, 3 in the projection and 3, 4 later, the
// result is 1, 2, 3, 4 with event 3 taken from the later list. The map holds pointers into the
// inputs, and the events are copied out before returning.
std::vector<MatchEvent> mergeEvents(const FoundationProjection* projection, const std::vector<MatchEvent>& later) {
  std::map<std::int64_t, const MatchEvent*> bySeq;
  if (projection) {
    for (const auto& event : projection->events) bySeq[event.seq] = &event;
  }
  for (const auto& event : later) bySeq[event.seq] = &event;
  std::vector<MatchEvent> merged;
  merged.reserve(bySeq.size());
  for (const auto& [seq, event] : bySeq) merged.push_back(*event);
  return merged;
}

std::string playerLabel(const FoundationProjection* projection, const std::optional<std::string>& playerId) {
  if (!playerId) return "无";
  if (projection) {
    if (const FoundationPlayer* player = projection->player(*playerId)) return player->name;
  }
  return *playerId;
}

EventSummary statusEventSummary(const FoundationProjection* projection, const MatchEvent& event) {
  const auto name = [&](const std::optional<std::string>& id) { return playerLabel(projection, id); };
  const std::string& type = event.type;
  if (type == "game-started") {
    std::vector<std::string> names;
    for (const auto& id : event.playerIds) names.push_back(name(id));
    return {"对局开始", joined(names, " vs ")};
  }
  if (type == "turn-started") {
    // The test is for presence, not value: an energy of 0 is shown as 0 and does not fall back to
    // mana.
    return {"回合开始", name(event.playerId) + " · 能量 " + number(event.energy ? event.energy : event.mana)};
  }
  if (type == "card-played") return {"打出卡牌", name(event.playerId) + " · " + text(event.cardId)};
  if (type == "prompt-created") return {"等待 Prompt", name(event.playerId) + " · " + text(event.reason)};
  if (type == "prompt-answered") return {"已响应 Prompt", name(event.playerId) + " · " + text(event.optionId)};
  if (type == "damage-dealt") {
    return {"造成伤害", name(event.sourcePlayerId) + " → " + name(event.targetPlayerId) + " · " + number(event.amount)};
  }
  if (type == "points-gained") {
    return {"获得分数",
            name(event.sourcePlayerId) + " → " + name(event.targetPlayerId) + " · " + number(event.amount) + " 分"};
  }
  if (type == "task-resolved") return {"自动结算", text(event.reason) + " · 自动"};
  if (type == "trigger-skipped") return {"跳过触发", text(event.sourceCardId)};
  if (type == "turn-passed") return {"跳过回合", name(event.playerId)};
  if (type == "game-ended") return {name(event.winnerPlayerId), name(event.winnerPlayerId) + " 获胜"};
  // An event type not handled above still gets a line, with its raw type as the title and no text.
  return {type, ""};
}

// Needs no projection, as it prints ids unchanged. A missing id becomes empty text here, where
// statusEventSummary would print the label for no player.
std::string eventLogText(const MatchEvent& event) {
  const std::string& type = event.type;
  if (type == "game-started") return "对局开始：" + joined(event.playerIds, " / ");
  if (type == "turn-started") {
    return text(event.playerId) + " 回合开始，能量 " + number(event.energy ? event.energy : event.mana);
  }
  if (type == "card-played") return text(event.playerId) + " 打出 " + text(event.cardId);
  if (type == "prompt-created") return text(event.playerId) + " 收到 Prompt：" + text(event.reason);
  if (type == "prompt-answered") return text(event.playerId) + " 选择 " + text(event.optionId);
  if (type == "damage-dealt") {
    return text(event.sourcePlayerId) + " 对 " + text(event.targetPlayerId) + " 造成 " + number(event.amount) +
           " 点伤害";
  }
  if (type == "points-gained") {
    return text(event.sourcePlayerId) + " 使 " + text(event.targetPlayerId) + " 获得 " + number(event.amount) + " 分";
  }
  if (type == "task-resolved") return "任务自动结算：" + text(event.reason);
  if (type == "trigger-skipped") return "跳过触发：" + text(event.sourceCardId);
  if (type == "turn-passed") return text(event.playerId) + " 跳过回合";
  if (type == "game-ended") return text(event.winnerPlayerId) + " 获胜";
  return type;
}

// Two full passes make an exact id win over a canonical match that stands earlier in the catalog.
// The result points into the catalog, so it must not be kept beyond the catalog's life.
const cards::CatalogCard* findCard(const cards::CardCatalog* catalog, std::string_view cardId) {
  if (!catalog) return nullptr;
  for (const auto& card : catalog->cards) {
    if (card.id == cardId) return &card;
  }
  for (const auto& card : catalog->cards) {
    if (card.canonicalCardId == cardId) return &card;
  }
  return nullptr;
}

std::optional<CardInfo> cardInfo(const cards::CatalogCard* card) {
  if (!card) return std::nullopt;
  CardInfo info;
  // Falls back to the plain name when there is no localised one; a missing subtitle is dropped by
  // `joined` along with its separator.
  info.title = joined({card->localizedName.value_or(card->name), card->localizedSubtitle.value_or("")}, " · ");
  info.imageUrl = card->imageUrl;
  // The card type comes first and the domains follow in catalog order.
  std::vector<std::string> typeParts{card->cardType};
  for (const auto& domain : card->domains) typeParts.push_back(domain);
  info.typeLabel = joined(typeParts, " · ");
  const std::string type = trimmedLower(card->cardType);
  // True only for a card with no ability text, once white space is trimmed, and one of the five
  // listed types. The type is compared trimmed and lowered, so " Unit " matches "unit".
  info.implemented =
      trimmedLower(card->ability).empty() &&
      (type == "unit" || type == "spell" || type == "battlefield" || type == "champion" || type == "legend");
  return info;
}

}  // namespace lumenfall::room
