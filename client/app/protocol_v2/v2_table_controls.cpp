// The v2 action panel: every control that sends a command, each offered only while the projection
// offers it, and the status lines above them.
#include <algorithm>

#include "client/app/protocol_v2/v2_table_view.h"
#include "client/core/json_access.h"
#include "client/v2/choice_options.h"
#include "client/v2/choice_state.h"
#include "client/v2/table_actions.h"

namespace lumenfall::app {

using namespace ui;
using core::Json;
using core::member;

namespace {

// What the panel builders share during one render. The members are references into the caller's
// data, except for the conditions and the viewer id, which are held by value. The object lives on
// the stack of v2ActionPanel, while the handlers run later on events, so a handler must never
// capture it; it copies the page pointer, the access pointer and the rerender callback instead.
struct Controls {
  const V2TableInputs& in;
  const v2::V2SessionSnapshot& snapshot;
  const Json& projection;
  const v2::V2Names& names;
  v2::V2TableConditions cond;
  const V2ActionSelections& sel;
  Json viewer;

  // Runs `change` on the page's selections, then renders again.
  Handler update(std::function<void(V2ActionSelections&)> change) const {
    // Copied out of `in` so that the handler does not depend on this object. The page is held by
    // pointer and must outlive the rendered nodes. The change is applied to the page's selections
    // as they are at the time of the click, not to the `sel` seen while rendering.
    V2TablePage* page = in.page;
    auto rerender = in.rerender;
    return [page, rerender, change](const Event& event) {
      (void)event;
      change(page->selections());
      rerender();
    };
  }
  // The command is fixed while rendering and copied into the handler, so a click sends what the
  // panel showed, even if the selections have been edited since. A new selection therefore needs a
  // new render before it can be sent, which is why the handlers that edit selections call
  // rerender.
  Handler sendOn(Json command) const {
    V2TablePage* page = in.page;
    v2::V2MatchAccess* access = in.access;
    auto rerender = in.rerender;
    return [page, access, rerender, command](const Event&) {
      page->send(*access, command);
      rerender();
    };
  }
};

std::string number(const Json& value) {
  return std::to_string(static_cast<long long>(core::countOf(value)));
}

// `enabled` is turned into the disabled property here, so callers pass the positive condition. The
// extra properties come after the fixed ones; the panels use them for the pressed state and for
// accessible labels.
Node button(std::string label, bool enabled, Handler handler, std::vector<Prop> extra = {}) {
  std::vector<Prop> props{attr("type", "button"), disabled(!enabled), onClick(std::move(handler))};
  for (Prop& prop : extra) props.push_back(std::move(prop));
  return el("button", std::move(props), {text(std::move(label))});
}

Prop pressed(bool on) {
  return attr("aria-pressed", on ? "true" : "false");
}

bool contains(const std::vector<std::string>& list, std::string_view value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// Additions go to the end, so the list keeps the order of the clicks, and "order" choices depend
// on that. Removing an entry moves the later ones up: with a, b, c chosen, a click on a leaves b,
// c and b becomes the first.
void toggle(std::vector<std::string>& list, const std::string& value) {
  const auto at = std::find(list.begin(), list.end(), value);
  if (at != list.end()) {
    list.erase(at);
  } else {
    list.push_back(value);
  }
}

// Collects the viewer's hand from the projection's zones and, if that gives no card, from the flat
// list of projected objects. The pointers lead into the projection and hold only as long as it
// does.
std::vector<const Json*> handCards(const Json& projection, const Json& viewer) {
  std::vector<const Json*> cards;
  // Without a viewer id there is no hand to show. The check also keeps a missing viewer from being
  // compared with zones or objects that name no owner.
  if (!viewer.is_string()) return cards;
  for (const Json& zone : core::itemsOf(member(projection, "zones"))) {
    if (core::textEquals(member(zone, "zone"), "hand") && member(zone, "ownerPlayerId") == viewer) {
      for (const Json& object : core::itemsOf(member(zone, "objects"))) cards.push_back(&object);
    }
  }
  if (!cards.empty()) return cards;
  for (const Json* object : v2::projectedObjects(projection)) {
    if (core::textEquals(member(*object, "zone"), "hand") && member(*object, "ownerPlayerId") == viewer) {
      cards.push_back(object);
    }
  }
  return cards;
}

const Json& pendingChoice(const Controls& c) {
  return member(c.projection, "pendingChoice");
}

// The fallback stands in when the choice has no numeric `max`, so the caller has a limit before
// the choice is projected.
std::int64_t choiceMax(const Json& choice, std::int64_t fallback) {
  const Json& max = member(choice, "max");
  return max.is_number() ? core::countOf(max) : fallback;
}

// Status lines ---------------------------------------------------------------------------------

std::vector<Node> statusLines(const Controls& c) {
  std::vector<Node> lines;
  if (c.cond.pending) {
    lines.push_back(el("p", {role("status"), attr("aria-live", "polite"), ariaLabel("命令处理中")},
                       {text("正在处理…请等待服务端回执；命令完成前，重复操作已停用。")}));
  }
  // The winner is compared with the viewer to choose the wording. While no winner id is projected,
  // the neutral heading stays and the text says that the winner is not yet known.
  if (c.cond.ended) {
    const Json& winner = member(c.projection, "winnerPlayerId");
    std::string outcome = "对局结束";
    if (winner.is_string()) outcome = winner == c.viewer ? "你获胜" : "你落败";
    std::vector<Node> box{el("strong", {}, {text(outcome)}),
                          el("p", {},
                             {text(winner.is_string() ? "胜者：" + c.names.playerNameOrNone(winner)
                                                      : std::string("服务端尚未公布胜者。"))}),
                          el("p", {}, {text("比分：" + v2ScoreLine(c.projection, c.names))})};
    // The leave callback is optional, and without it there is no button back to the lobby. It is
    // copied because the handler runs after `c` is gone.
    if (c.in.leave) {
      auto leave = c.in.leave;
      box.push_back(button("返回大厅", true, [leave](const Event&) { leave(); }));
    }
    lines.push_back(el("div", {cls("v2-result"), role("status")}, std::move(box)));
  }
  if (const auto& receipt = c.snapshot.lastReceipt) {
    std::string line = "命令 " + receipt->commandId;
    if (receipt->accepted) {
      line += " 已接受";
      if (receipt->duplicate) line += "（幂等重复）";
    } else {
      line += " 未执行：" + receipt->rejection.value_or("服务端未提供拒绝原因。");
    }
    line += " · 状态 " + std::to_string(receipt->stateVersion);
    lines.push_back(el("p", {cls("v2-receipt")}, {text(std::move(line))}));
  }
  // The same failure can show up as the session error, the state's last error and the page's
  // command error. Each text is compared with the ones before it, so if all three say the same,
  // one alert appears; three different texts give three alerts.
  const auto& sessionError = c.snapshot.error;
  const auto& lastError = c.snapshot.state.lastError;
  if (sessionError) lines.push_back(el("p", {role("alert")}, {text(*sessionError)}));
  if (lastError && lastError != sessionError) lines.push_back(el("p", {role("alert")}, {text(*lastError)}));
  const auto& commandError = c.sel.commandError;
  if (commandError && commandError != sessionError && commandError != lastError) {
    lines.push_back(el("p", {role("alert")}, {text(*commandError)}));
  }
  if (c.cond.expired) {
    lines.push_back(
        el("p", {cls("v2-expired")}, {text("本地选择提示已到期；等待服务端提供新的 choice 状态，当前动作已停用。")}));
  }
  return lines;
}

// Opening hand -----------------------------------------------------------------------------------

Node exchangePanel(const Controls& c) {
  // The opening hand exchange. The page stores the ids of choice options, not of cards, so each
  // hand card is first matched to its option, and the chosen option ids are turned back into
  // object ids for the command.
  const Json& choice = pendingChoice(c);
  const std::int64_t max = choiceMax(choice, 2);
  std::vector<Node> cards;
  for (const Json* card : handCards(c.projection, c.viewer)) {
    const std::string objectId(core::textOf(member(*card, "objectId")));
    const std::int64_t entry = core::countOf(member(*card, "zoneEntryId"));
    std::optional<std::string> optionId;
    for (const Json& option : core::itemsOf(member(choice, "options"))) {
      const Json& ref = member(option, "objectRef");
      // Both the object id and the zone entry must agree. An option that refers to the same object
      // under another zoneEntryId does not match, and then a click on the card leaves the
      // selection as it was.
      if (core::textEquals(member(ref, "objectId"), objectId) && core::countOf(member(ref, "zoneEntryId")) == entry) {
        optionId = std::string(core::textOf(member(option, "id")));
        break;
      }
    }
    const bool chosen = optionId && contains(c.sel.exchange, *optionId);
    cards.push_back(button("选择调度 " + c.names.objectName(*card), c.cond.canExchange,
                           c.update([optionId, max](V2ActionSelections& s) {
                             if (!optionId) return;
                             const auto at = std::find(s.exchange.begin(), s.exchange.end(), *optionId);
                             if (at != s.exchange.end()) {
                               // A second click takes the card back. Once `max` cards are chosen,
                               // a further card is ignored rather than replacing an earlier one:
                               // with a limit of 2 and two cards chosen, one must be released
                               // first.
                               s.exchange.erase(at);
                             } else if (static_cast<std::int64_t>(s.exchange.size()) < max) {
                               s.exchange.push_back(*optionId);
                             }
                           }),
                           {pressed(chosen)}));
  }
  const auto count = static_cast<std::int64_t>(c.sel.exchange.size());
  std::vector<std::string> selected;
  bool resolvable = true;
  // The selection belongs to the page and can outlast the options it was made from. If a chosen id
  // is no longer offered, or its option has no object reference, the whole selection counts as
  // unresolvable and cannot be sent, rather than sending a shorter list.
  for (const std::string& id : c.sel.exchange) {
    const auto& options = core::itemsOf(member(choice, "options"));
    const auto option = std::find_if(options.begin(), options.end(),
                                     [&](const Json& o) { return core::textEquals(member(o, "id"), id); });
    if (option == options.end() || !core::isRecord(member(*option, "objectRef"))) {
      resolvable = false;
      break;
    }
    selected.emplace_back(core::textOf(member(member(*option, "objectRef"), "objectId")));
  }
  // An empty selection may be sent and means keeping the whole hand, so there is no lower limit
  // here. The count is compared with `max` again because the limit may have changed since the
  // cards were chosen.
  const bool canSend = c.cond.canCommand && c.cond.exchangeOpen && count <= max && resolvable;
  return el(
      "section", {cls("v2-exchange"), ariaLabel("起手调度")},
      {el("p", {},
          {text(c.cond.exchangeOpen ? "选择至多 2 张换掉；不选择即保留全部起手。" : "等待服务端开放你的换牌窗口。")}),
       el("div", {cls("v2-hand-buttons")}, std::move(cards)),
       button(count == 0 ? std::string("保留起手") : "换掉 " + std::to_string(count) + " 张", canSend,
              c.sendOn(v2::mulliganCommand(selected)))});
}

// Plays -------------------------------------------------------------------------------------------

std::vector<const Json*> publicCandidates(const Controls& c) {
  // Finds the public objects that a pending "select-objects" choice offers. playPanel uses them
  // when the chosen play carries no list of target requirements. For any other status or kind of
  // choice the result is empty.
  std::vector<const Json*> found;
  const Json& choice = pendingChoice(c);
  if (!core::textEquals(member(choice, "status"), "pending") ||
      !core::textEquals(member(choice, "kind"), "select-objects")) {
    return found;
  }
  for (const Json& option : core::itemsOf(member(choice, "options"))) {
    const Json& value = member(option, "value");
    // An option names its object by a string `value` if it has one, otherwise by its own id. Ids
    // without a projected object, and objects that are not public, are left out.
    const std::string_view id = value.is_string() ? core::textOf(value) : core::textOf(member(option, "id"));
    const Json* object = v2::findObject(c.projection, id);
    if (object && core::textEquals(member(*object, "visibility"), v2::kPublic)) found.push_back(object);
  }
  return found;
}

Node playPanel(const Controls& c) {
  const auto& sel = c.sel;
  std::vector<Node> children;
  std::vector<Node> hand;
  for (const Json* card : handCards(c.projection, c.viewer)) {
    const std::string objectId(core::textOf(member(*card, "objectId")));
    hand.push_back(button("选择打出 " + c.names.objectName(*card), c.cond.canPlay,
                          c.update([objectId](V2ActionSelections& s) {
                            // A click on the chosen card releases it. In both cases the placement
                            // and the targets are cleared, because they were picked for the
                            // earlier card and their keys may mean nothing for the next one.
                            if (s.handCard == objectId) {
                              s.handCard.reset();
                            } else {
                              s.handCard = objectId;
                            }
                            s.placement.clear();
                            s.targets.clear();
                          }),
                          {pressed(sel.handCard == objectId)}));
  }
  // The chosen card may have left the projection since it was clicked. The pointer is then null
  // and the heading asks for a card again.
  const Json* selectedCard = sel.handCard ? v2::findObject(c.projection, *sel.handCard) : nullptr;
  children.push_back(
      el("h3", {}, {text("出牌 " + (selectedCard ? c.names.objectName(*selectedCard) : std::string("先选择手牌")))}));
  children.push_back(el("div", {cls("v2-hand-buttons")}, std::move(hand)));

  const std::string card = sel.handCard.value_or("");
  const auto groups = sel.handCard ? v2::placementGroups(c.projection, card) : std::vector<v2::V2PlacementGroup>{};
  if (!groups.empty()) {
    std::vector<Node> options{el("option", {attr("value", "")}, {text("选择")})};
    for (const auto& group : groups) {
      options.push_back(el("option", {attr("value", group.key), flag("selected", group.key == sel.placement)},
                           {text(c.names.destinationLabel(group.destination))}));
    }
    V2TablePage* page = c.in.page;
    auto rerender = c.in.rerender;
    children.push_back(
        el("label", {},
           {text("永久物落点 "), el("select",
                                    {ariaLabel("永久物落点"), value(sel.placement), disabled(!c.cond.canPlay),
                                     onChange([page, rerender](const Event& e) {
                                       // The placement decides which play is used below, and with
                                       // it the target requirements. Targets picked for the former
                                       // placement are therefore dropped.
                                       page->selections().placement = e.value;
                                       page->selections().targets.clear();
                                       rerender();
                                     })},
                                    std::move(options))}));
  }
  // Null while no card is chosen or no play fits the card and placement. The requirements then
  // become the absent value, which is not an array, so the code goes on to the candidate branch.
  const Json* play = sel.handCard ? v2::playToUse(c.projection, card, sel.placement) : nullptr;
  const Json& requirements = play ? member(*play, "targetRequirements") : core::absent();
  bool countsRight = true;
  if (requirements.is_array()) {
    for (const Json& requirement : core::itemsOf(requirements)) {
      const std::string reqId(core::textOf(member(requirement, "id")));
      const std::string label(core::textOf(member(requirement, "label")));
      const std::int64_t min = core::countOf(member(requirement, "min"));
      const std::int64_t max = core::countOf(member(requirement, "max"));
      const auto found = sel.targets.find(reqId);
      const std::vector<std::string> chosen = found != sel.targets.end() ? found->second : std::vector<std::string>{};
      const auto size = static_cast<std::int64_t>(chosen.size());
      // Every requirement must be within its own limits. With one of 1 to 1 and another of 0 to 2,
      // choosing one target for the first alone is enough, while two targets for the second alone
      // leave the play button off.
      countsRight = countsRight && size >= min && size <= max;
      std::vector<const Json*> objects;
      for (const Json& option : core::itemsOf(member(requirement, "options"))) {
        objects.push_back(v2::findObject(c.projection, core::textOf(member(member(option, "objectRef"), "objectId"))));
      }
      // Labels are made only for the objects found, so `labels` can be shorter than `options`, and
      // knownIndex moves on only when an object exists. With objects A, null, B the labels are A,
      // B: the first option takes labels[0], the second its own label and the third labels[1].
      std::vector<const Json*> known;
      for (const Json* object : objects) {
        if (object) known.push_back(object);
      }
      const auto labels = c.names.disambiguatedLabels(known);
      std::vector<Node> buttons;
      std::size_t knownIndex = 0;
      const auto& options = core::itemsOf(member(requirement, "options"));
      for (std::size_t i = 0; i < options.size(); ++i) {
        const std::string optionLabel =
            objects[i] ? labels[knownIndex++] : std::string(core::textOf(member(options[i], "label")));
        const std::string key = v2::targetOptionKey(options[i]);
        buttons.push_back(button("选择" + label + "：" + optionLabel, c.cond.canPlay,
                                 c.update([reqId, key, max](V2ActionSelections& s) {
                                   auto& list = s.targets[reqId];
                                   const auto at = std::find(list.begin(), list.end(), key);
                                   if (at != list.end()) {
                                     list.erase(at);
                                     return;
                                   }
                                   // At the limit the oldest pick gives way to the new one. With a
                                   // maximum of 1, clicking another target simply swaps it; with 2
                                   // and a, b chosen, clicking c leaves b, c. The check for an
                                   // empty list keeps the erase from running on a list without
                                   // elements.
                                   if (static_cast<std::int64_t>(list.size()) >= max && !list.empty()) {
                                     list.erase(list.begin());
                                   }
                                   list.push_back(key);
                                 }),
                                 {pressed(contains(chosen, key))}));
      }
      // A fixed count is shown as one number and a range as two: 1 and 1 give （1）, 0 and 2 give
      // （0-2）.
      const std::string legend =
          label + "（" + (min == max ? std::to_string(min) : std::to_string(min) + "-" + std::to_string(max)) + "）";
      children.push_back(el("fieldset", {disabled(!c.cond.canPlay)},
                            {el("legend", {}, {text(legend)}), el("div", {}, std::move(buttons))}));
    }
  } else {
    // Reached when the play has no requirements array, or when there is no play yet. Public
    // candidates are offered if there are any; otherwise the text tells a pending choice without
    // public candidates from a card that needs no target.
    const auto candidates = publicCandidates(c);
    const bool choicePending = core::textEquals(member(pendingChoice(c), "status"), "pending") &&
                               core::textEquals(member(pendingChoice(c), "kind"), "select-objects");
    if (!candidates.empty()) {
      const auto labels = c.names.disambiguatedLabels(candidates);
      std::vector<Node> buttons;
      for (std::size_t i = 0; i < candidates.size(); ++i) {
        const std::string id(core::textOf(member(*candidates[i], "objectId")));
        buttons.push_back(button(labels[i], true, c.update([id](V2ActionSelections& s) { s.candidate = id; }),
                                 {pressed(sel.candidate == id)}));
      }
      children.push_back(el("div", {cls("v2-candidates")}, std::move(buttons)));
    } else if (choicePending) {
      children.push_back(el("p", {}, {text("服务端未公布该次出牌的目标候选。")}));
    } else if (play) {
      children.push_back(el("p", {}, {text("此牌不需要目标。")}));
    }
  }

  std::optional<Json> command;
  // Builds the command from the current selections on each render. Targets follow the order of the
  // requirements and, within one requirement, the order of the clicks. Keys that match none of the
  // present options add nothing.
  if (play && sel.handCard) {
    std::vector<v2::V2PlayTarget> targets;
    if (requirements.is_array()) {
      for (const Json& requirement : core::itemsOf(requirements)) {
        const auto found = sel.targets.find(std::string(core::textOf(member(requirement, "id"))));
        if (found == sel.targets.end()) continue;
        for (const std::string& key : found->second) {
          for (const Json& option : core::itemsOf(member(requirement, "options"))) {
            if (v2::targetOptionKey(option) != key) continue;
            const Json& ref = member(option, "objectRef");
            targets.push_back(
                {std::string(core::textOf(member(ref, "objectId"))), core::countOf(member(ref, "zoneEntryId"))});
          }
        }
      }
    } else if (sel.candidate) {
      const Json* object = v2::findObject(c.projection, *sel.candidate);
      // The entry number stays empty when the candidate is no longer projected or has no numeric
      // zoneEntryId, so that no made-up number goes into the command.
      std::optional<std::int64_t> entry;
      if (object && member(*object, "zoneEntryId").is_number()) entry = core::countOf(member(*object, "zoneEntryId"));
      targets.push_back({*sel.candidate, entry});
    }
    // A destination is passed on only when the play requires one; for other plays it stays empty.
    const auto destination =
        v2::requiresDestination(*play) ? v2::destinationOf(member(*play, "destination")) : std::nullopt;
    command = v2::buildPlayCommand(c.projection, card, destination, targets);
  }
  // All conditions must hold together: playing is allowed now, a play was found, each requirement
  // has the right number of targets and the command could be built. Without a command the button
  // gets an empty handler, as there is nothing to send.
  const bool canSend = c.cond.canPlay && play && countsRight && command.has_value();
  children.push_back(button("打出手牌", canSend, command ? c.sendOn(*command) : Handler([](const Event&) {})));
  return el("section", {cls("v2-play"), ariaLabel("出牌目标")}, std::move(children));
}

// Runes -------------------------------------------------------------------------------------------

Node runePanel(const Controls& c) {
  const Json* player = nullptr;
  for (const Json& entry : core::itemsOf(member(c.projection, "players"))) {
    if (member(entry, "playerId") == c.viewer) player = &entry;
  }
  // Joins the amounts of each kind into one line: a with 1 and b with 2 become "a 1 / b 2". The
  // string stays empty without a power object or entries, and the heading then says there is none.
  std::string power;
  if (player && member(*player, "power").is_object()) {
    for (const auto& [key, amount] : member(*player, "power").items()) {
      if (!power.empty()) power += " / ";
      power += key + " " + number(amount);
    }
  }
  std::vector<Node> children{el("h3", {},
                                {text("符文 能量 " + (player ? number(member(*player, "energy")) : "0") + " · Power " +
                                      (power.empty() ? std::string("无") : power))})};
  std::vector<Node> runes;
  for (const Json* rune : v2::projectedObjects(c.projection)) {
    if (!core::textEquals(member(*rune, "zone"), "rune-zone") || !(member(*rune, "ownerPlayerId") == c.viewer))
      continue;
    const std::string name = c.names.objectName(*rune);
    const std::string id(core::textOf(member(*rune, "objectId")));
    // Both rune commands carry the zone entry, so a rune without a numeric one cannot be used.
    // Only an `exhausted` that is exactly true blocks the rune; if the field is missing, the rune
    // counts as ready.
    const bool usable =
        c.cond.canCommand && member(*rune, "zoneEntryId").is_number() && !(member(*rune, "exhausted") == Json(true));
    const std::int64_t entry = core::countOf(member(*rune, "zoneEntryId"));
    // The visible button texts are the same for each rune, so the accessible labels add the rune's
    // name to tell them apart.
    runes.push_back(
        el("li", {},
           {el("span", {}, {text(name)}),
            button("取能量", usable, c.sendOn(v2::runeEnergyCommand(id, entry)), {ariaLabel(name + " 取能量")}),
            button("取 Power", usable, c.sendOn(v2::runePowerCommand(id, entry)), {ariaLabel(name + " 取 Power")})}));
  }
  if (runes.empty()) {
    children.push_back(el("p", {}, {text("没有公开的我方符文。符文区顺序由服务端隐藏，只显示投影对象。")}));
  } else {
    children.push_back(el("ul", {}, std::move(runes)));
  }
  return el("section", {cls("v2-runes-panel"), ariaLabel("符文操作")}, std::move(children));
}

// Combat ------------------------------------------------------------------------------------------

Node combatPanel(const Controls& c) {
  // The heading names the step and the viewer's side only while the combat is active. The advance
  // button is present in either case and follows its own condition; the damage inputs appear only
  // when the viewer has to assign damage.
  const Json& combat = member(c.projection, "combat");
  const bool active = core::textEquals(member(combat, "status"), "active");
  std::string heading = "战斗 ";
  if (active) {
    heading += std::string(core::textOf(member(combat, "step")));
    if (member(combat, "attackerPlayerId") == c.viewer) heading += " · attacker";
    if (member(combat, "defenderPlayerId") == c.viewer) heading += " · defender";
  } else {
    heading += "无进行中的战斗";
  }
  std::vector<Node> children{el("h3", {}, {text(heading)}),
                             button("推进", c.cond.canAdvance, c.sendOn(v2::advanceCommand()))};
  if (c.cond.damageDuty) {
    const auto might = v2::mightToAssign(c.projection);
    const auto targets = v2::damageTargets(c.projection);
    children.push_back(el(
        "p", {},
        {text("需分配 " + (might ? std::to_string(*might) : std::string("0")) + " 点伤害；各目标金额合计必须相等。")}));
    // Runs parallel to `targets`: amounts[i] is the typed text for targets[i], and an empty text
    // stands for a field not yet filled in. damageAssignment receives both lists, so the loop must
    // add exactly one amount per target, in the same order.
    std::vector<std::string> amounts;
    if (targets.empty()) {
      children.push_back(el("p", {}, {text("服务端未投影本场战斗的公开目标。")}));
    } else {
      const auto labels = c.names.disambiguatedLabels(targets);
      for (std::size_t i = 0; i < targets.size(); ++i) {
        const std::string id(core::textOf(member(*targets[i], "objectId")));
        const auto typed = c.sel.amounts.find(id);
        amounts.push_back(typed != c.sel.amounts.end() ? typed->second : "");
        V2TablePage* page = c.in.page;
        auto rerender = c.in.rerender;
        children.push_back(el(
            "label", {},
            {text(labels[i] + " 伤害 "),
             el("input", {attr("type", "number"), attr("min", "0"), attr("step", "1"), ariaLabel(labels[i] + " 伤害"),
                          value(amounts.back()), onInput([page, rerender, id](const Event& e) {
                            page->selections().amounts[id] = e.value;
                            rerender();
                          })})}));
      }
    }
    const std::string combatId(core::textOf(member(combat, "combatId")));
    // The typed texts are checked here on each render. As long as they give no valid assignment
    // the result is empty, the submit button stays off and its handler does nothing.
    const auto assignment = v2::damageAssignment(combatId, might, targets, amounts);
    const bool canSend = c.cond.canCommand && c.cond.noChoice && !c.cond.expired && assignment.has_value();
    Handler send = [](const Event&) {};
    if (assignment) {
      V2TablePage* page = c.in.page;
      v2::V2MatchAccess* access = c.in.access;
      auto rerender = c.in.rerender;
      const Json command = v2::combatDamageCommand(combatId, *assignment);
      // Not made with sendOn, because the typed amounts must also be cleared. The command was
      // built from them while rendering and is held by the handler, so clearing first does not
      // change what is sent, and the next render starts with empty fields.
      send = [page, access, rerender, command](const Event&) {
        page->selections().amounts.clear();
        page->send(*access, command);
        rerender();
      };
    }
    children.push_back(button("提交战斗伤害", canSend, std::move(send)));
  } else if (c.cond.waitingForDamage) {
    children.push_back(el("p", {}, {text("等待对方分配伤害")}));
  }
  return el("section", {cls("v2-combat"), ariaLabel("战斗推进与伤害操作")}, std::move(children));
}

// Moves -------------------------------------------------------------------------------------------

Node movePanel(const Controls& c) {
  const auto found = v2::movers(c.projection);
  const auto labels = c.names.disambiguatedLabels(found);
  std::string selectedLabel = "选择单位与目的地";
  std::vector<Node> children;
  std::vector<Node> buttons;
  for (std::size_t i = 0; i < found.size(); ++i) {
    const std::string id(core::textOf(member(*found[i], "objectId")));
    // If the chosen unit is no longer among the movers, no label matches and the heading goes back
    // to asking for a unit and a destination.
    if (c.sel.mover == id) selectedLabel = labels[i];
    // The destinations are listed per unit, so choosing a unit clears the destination. Unlike a
    // hand card, a unit is not released by a second click; it stays chosen and the destination is
    // cleared again.
    buttons.push_back(button(labels[i], true, c.update([id](V2ActionSelections& s) {
      s.mover = id;
      s.destination.clear();
    }),
                             {pressed(c.sel.mover == id)}));
  }
  children.push_back(el("h3", {}, {text("移动 " + selectedLabel)}));
  if (buttons.empty()) {
    children.push_back(el("p", {}, {text("当前没有可移动的单位")}));
  } else {
    children.push_back(el("div", {}, std::move(buttons)));
  }
  std::vector<Node> options{el("option", {attr("value", "")}, {text("选择")})};
  // Until a unit is chosen, the list holds just the blank entry.
  if (c.sel.mover) {
    for (const auto& destination : v2::moveDestinations(c.projection, *c.sel.mover)) {
      const std::string key = v2::destinationKey(destination);
      options.push_back(el("option", {attr("value", key), flag("selected", key == c.sel.destination)},
                           {text(c.names.destinationLabel(destination))}));
    }
  }
  V2TablePage* page = c.in.page;
  auto rerender = c.in.rerender;
  children.push_back(
      el("label", {},
         {text("目的地 "),
          el("select", {ariaLabel("目的地"), value(c.sel.destination), onChange([page, rerender](const Event& e) {
                          page->selections().destination = e.value;
                          rerender();
                        })},
             std::move(options))}));
  // The page keeps the destination as a text key, because that is what the select element reports.
  // It is turned back into a destination here, and without one the move cannot be sent.
  const auto destination = v2::destinationFromKey(c.sel.destination);
  const bool canSend = c.cond.canCommand && c.sel.mover && destination;
  Handler send = [](const Event&) {};
  // The command may be built only under canSend, since both optionals are dereferenced here.
  if (canSend) send = c.sendOn(v2::moveCommand(*c.sel.mover, *destination));
  children.push_back(button("移动单位", canSend, std::move(send)));
  return el("section", {cls("v2-move"), ariaLabel("移动操作")}, std::move(children));
}

// Pass, end turn, concede -----------------------------------------------------------------------

Node actionRow(const Controls& c) {
  std::vector<Node> children{button("Pass", c.cond.canPass, c.sendOn(v2::passCommand())),
                             button("结束回合", c.cond.canEndTurn, c.sendOn(v2::endTurnCommand()))};
  // Conceding takes two clicks: the first sets concedeOpen, and the next render shows the
  // confirmation in place of the button. After the end of the match neither is shown.
  if (!c.cond.ended) {
    if (c.sel.concedeOpen) {
      V2TablePage* page = c.in.page;
      v2::V2MatchAccess* access = c.in.access;
      auto rerender = c.in.rerender;
      children.push_back(el("div", {role("group"), ariaLabel("确认认输？")},
                            {el("span", {}, {text("确认认输？")}),
                             button("确认认输", c.cond.canCommand,
                                    [page, access, rerender](const Event&) {
                                      // Closed before sending, so that the render that follows
                                      // shows the plain button again rather than the confirmation.
                                      page->selections().concedeOpen = false;
                                      page->send(*access, v2::concedeCommand());
                                      rerender();
                                    }),
                             button("取消", true, c.update([](V2ActionSelections& s) { s.concedeOpen = false; }))}));
    } else {
      children.push_back(
          button("认输", c.cond.canCommand, c.update([](V2ActionSelections& s) { s.concedeOpen = true; })));
    }
  }
  return el("section", {cls("v2-actions"), ariaLabel("对局操作")}, std::move(children));
}

// Choices -----------------------------------------------------------------------------------------

std::string choiceKindName(std::string_view kind) {
  // Kinds without a name here are shown as the server sent them, so a new kind still gets a
  // readable heading.
  if (kind == "optional") return "可选效果";
  if (kind == "mode") return "模式";
  if (kind == "select-objects") return "选择对象";
  if (kind == "order") return "排序";
  if (kind == "number") return "数值";
  return std::string(kind);
}

Node choicePanel(const Controls& c) {
  // The choice is read from the session's choice state, not from the projection as in the exchange
  // and play panels, because `answerable` and the command built below come from that same state.
  const auto& state = c.snapshot.state.choice;
  const Json& choice = state.pendingChoice();
  const std::string kind(core::textOf(member(choice, "kind")));
  const auto& options = core::itemsOf(member(choice, "options"));
  const bool objectKind = v2::isObjectChoiceKind(kind);
  const bool answerable = state.answerable && !c.cond.expired;
  const bool allowed = c.cond.canCommand && answerable;
  std::vector<Node> children{
      el("h3", {},
         {text("选择请求 · " + choiceKindName(kind)), el("span", {},
                                                         {text(c.cond.expired     ? " 已过期"
                                                               : state.answerable ? " 请作出选择"
                                                                                  : " 等待对手回应")})})};

  const Json& source = member(choice, "source");
  // Picks the source's name, best first: the localized name of the card by object id, the
  // localized form of the given name, then the given name itself. A source with only an object id
  // is shown if a localized name is found, and otherwise the line is left out.
  std::optional<std::string> sourceText;
  if (member(source, "name").is_string()) {
    const std::string name(core::textOf(member(source, "name")));
    sourceText = c.names.localizedCardName(core::textOf(member(source, "objectId")));
    if (!sourceText) sourceText = c.names.localizedEnglishName(name);
    if (!sourceText) sourceText = name;
  } else if (member(source, "objectId").is_string()) {
    sourceText = c.names.localizedCardName(core::textOf(member(source, "objectId")));
  }
  if (sourceText) children.push_back(el("p", {}, {text("来源：" + *sourceText)}));
  if (member(choice, "prompt").is_string()) {
    children.push_back(el("p", {}, {text(std::string(core::textOf(member(choice, "prompt"))))}));
  }

  // Set when object candidates are missing. It keeps the submit button off whatever the count
  // check says.
  bool blocked = false;
  V2TablePage* page = c.in.page;
  auto rerender = c.in.rerender;
  const bool anyWithoutRef = std::any_of(options.begin(), options.end(),
                                         [](const Json& o) { return !core::isRecord(member(o, "objectRef")); });
  // The order of these branches matters. An empty "select-objects" with a minimum of 0 is taken
  // before the check for object kinds, which would otherwise block it, and an "optional" choice
  // that does have options goes on to the general list of buttons. A single option without an
  // object reference is enough to block an object choice.
  if (kind == "number") {
    children.push_back(el("input", {attr("type", "number"), ariaLabel("选择数值"), disabled(!allowed),
                                    when(member(choice, "min").is_number(), attr("min", number(member(choice, "min")))),
                                    when(member(choice, "max").is_number(), attr("max", number(member(choice, "max")))),
                                    value(c.sel.numberText), onInput([page, rerender](const Event& e) {
                                      page->selections().numberText = e.value;
                                      rerender();
                                    })}));
  } else if (kind == "optional" && options.empty()) {
    children.push_back(button("接受", allowed, c.update([](V2ActionSelections& s) { s.optionalAnswer = true; }),
                              {pressed(c.sel.optionalAnswer)}));
    children.push_back(button("拒绝", allowed, c.update([](V2ActionSelections& s) { s.optionalAnswer = false; }),
                              {pressed(!c.sel.optionalAnswer)}));
  } else if (kind == "select-objects" && options.empty() && core::countOf(member(choice, "min")) == 0) {
    children.push_back(el("p", {}, {text("没有可选对象，直接提交即可继续。")}));
  } else if (objectKind && (options.empty() || anyWithoutRef)) {
    blocked = true;
    children.push_back(el("p", {}, {text("等待服务端投影选择候选；客户端不会从手牌或其他对象自行推导。")}));
  } else {
    std::vector<const Json*> objects;
    // Maps each option to its place in `objects`, with -1 for options whose object is not
    // projected. If the first of two options has no projected object and the second has one, the
    // result is -1, 0, and the second option takes labels[0].
    std::vector<int> objectIndex(options.size(), -1);
    for (std::size_t i = 0; i < options.size(); ++i) {
      if (!core::isRecord(member(options[i], "objectRef"))) continue;
      if (const Json* object =
              v2::findObject(c.projection, core::textOf(member(member(options[i], "objectRef"), "objectId")))) {
        objectIndex[i] = static_cast<int>(objects.size());
        objects.push_back(object);
      }
    }
    const auto labels = c.names.disambiguatedLabels(objects);
    std::vector<Node> buttons;
    for (std::size_t i = 0; i < options.size(); ++i) {
      const Json& option = options[i];
      const std::string id(core::textOf(member(option, "id")));
      const std::string rawLabel(core::textOf(member(option, "label")));
      std::string label = rawLabel;
      if (core::isRecord(member(option, "objectRef"))) {
        // A projected object gets its disambiguated label. Otherwise the localized card name is
        // tried, then the localized form of the option's label; if neither exists, the label stays
        // as sent. Options without an object reference keep their own label too.
        if (objectIndex[i] >= 0) {
          label = labels[static_cast<std::size_t>(objectIndex[i])];
        } else if (auto name =
                       c.names.localizedCardName(core::textOf(member(member(option, "objectRef"), "objectId")))) {
          label = *name;
        } else if (auto english = c.names.localizedEnglishName(rawLabel)) {
          label = *english;
        }
      }
      const auto at = std::find(c.sel.choice.begin(), c.sel.choice.end(), id);
      // Shows the place in the order, counted from 1: with c, a chosen, a is marked as number 2.
      if (kind == "order" && at != c.sel.choice.end()) {
        label += " · 第 " + std::to_string(at - c.sel.choice.begin() + 1) + " 位";
      }
      buttons.push_back(button(label, allowed, c.update([id](V2ActionSelections& s) { toggle(s.choice, id); }),
                               {pressed(at != c.sel.choice.end())}));
    }
    children.push_back(el("div", {cls("v2-choice-options")}, std::move(buttons)));
  }
  if (member(choice, "min").is_number() || member(choice, "max").is_number()) {
    std::string line = "可选数量：" + std::to_string(core::countOf(member(choice, "min"))) + "–" +
                       (member(choice, "max").is_number() ? number(member(choice, "max")) : std::string("不限"));
    if (v2::isMultiSelect(choice)) line += "（可多选）";
    children.push_back(el("p", {}, {text(std::move(line))}));
  }
  // Prompts for the next place until all options are ordered: with 2 of 4 chosen it asks for the
  // third.
  if (kind == "order" && !blocked && c.sel.choice.size() < options.size()) {
    children.push_back(
        el("p", {}, {text("请按期望顺序继续点击：第 " + std::to_string(c.sel.choice.size() + 1) + " 张")}));
  }
  const bool countRight = v2::choiceCountRight(choice, c.sel.choice);
  std::optional<Json> command;
  // The command is built only when it may be sent now. Its id is made from the choice's own id and
  // state version, not from the click or the render.
  if (allowed && !blocked && countRight) {
    if (const auto answer = v2::buildChoiceAnswer(choice, c.sel.choice, c.sel.optionalAnswer, c.sel.numberText)) {
      command = v2::buildChooseCommand(
          state, *answer,
          v2::chooseCommandId(core::textOf(member(choice, "choiceId")), core::countOf(member(choice, "stateVersion"))));
    }
  }
  children.push_back(button("提交选择", allowed && !blocked && countRight,
                            command ? c.sendOn(*command) : Handler([](const Event&) {})));
  return el("section", {cls("v2-choice"), ariaLabel("选择请求")}, std::move(children));
}

}  // namespace

Node v2ActionPanel(const V2TableInputs& in, const v2::V2Names& names) {
  // The projection is dereferenced without a check, so the caller must have one before it asks for
  // this panel. Snapshot and projection are used by reference and must stay unchanged until the
  // nodes are built.
  const auto& snapshot = in.access->snapshot();
  const Json& projection = *snapshot.state.projection;
  // The values are matched to the members by position, so their order must follow the declaration
  // of Controls.
  const Controls c{in,
                   snapshot,
                   projection,
                   names,
                   v2::tableConditions(snapshot),
                   in.page->selections(),
                   member(projection, "viewerPlayerId")};
  std::vector<Node> children = statusLines(c);
  // During setup only the exchange is offered, under the status lines. Afterwards the regular
  // panels appear, and the choice panel joins them at the end while a choice exists, even one the
  // viewer cannot answer.
  if (c.cond.setup) {
    children.push_back(exchangePanel(c));
  } else {
    children.push_back(playPanel(c));
    children.push_back(runePanel(c));
    children.push_back(combatPanel(c));
    children.push_back(movePanel(c));
    children.push_back(actionRow(c));
    if (snapshot.state.choice.status != v2::V2ChoiceStatus::None) children.push_back(choicePanel(c));
  }
  return el("section", {cls("v2-action-panel"), ariaLabel("行动面板")}, std::move(children));
}

}  // namespace lumenfall::app
