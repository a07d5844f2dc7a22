// The foundation match view read through its view tree: when the server's action options may be used,
// the items and their reasons, target selection and the command it builds, the selection kept across
// projections, hidden information, the result and the concede allowance.
#include <gtest/gtest.h>

#include <map>

#include "client/app/room_protocol/foundation_match_view.h"
#include "client/ui/query.h"

namespace lumenfall::app {
namespace {

using room::ActionOption;
using room::ConnectionStatus;
using room::FoundationCommand;
using room::FoundationProjection;
using room::FoundationSelection;
using room::Target;

const std::map<std::string, std::string> kTitles{{"LF-unit", "烬火幼犬"},
                                                 {"LF-spell", "烈焰迸发"},
                                                 {"LF-gear", "炽砧之刃"},
                                                 {"LF-wall", "苔背巨龟"},
                                                 {"LF-guard", "花岗岩持盾者"}};

// A card without a title is shown by its id, so a missing entry appears in the compared text
// instead of throwing.
std::string titleOf(std::string_view cardId) {
  const auto found = kTitles.find(std::string(cardId));
  return found == kTitles.end() ? std::string(cardId) : found->second;
}

room::BoardObject object(std::string id, std::string card, std::string zone, std::string owner) {
  room::BoardObject o;
  o.objectId = std::move(id);
  o.cardId = std::move(card);
  o.zone = std::move(zone);
  // Assigned from right to left: the owner is moved into ownerPlayerId and then copied to
  // controllerId. All objects made here are controlled by their owner.
  o.controllerId = o.ownerPlayerId = std::move(owner);
  return o;
}

ActionOption action(std::string id, FoundationCommand command, bool enabled = true,
                    std::optional<std::string> blocked = std::nullopt) {
  ActionOption a;
  a.id = std::move(id);
  a.command = std::move(command);
  a.enabled = enabled;
  a.blockedReason = std::move(blocked);
  return a;
}

// Leaves the targets unset, as a server option does. For an aimed card the chosen targets are
// added when the command is built.
FoundationCommand play(std::string instance) {
  FoundationCommand c;
  c.type = FoundationCommand::Type::PlayCard;
  c.instanceId = std::move(instance);
  return c;
}

FoundationCommand ofType(FoundationCommand::Type type) {
  FoundationCommand c;
  c.type = type;
  return c;
}

// The viewer p1 on its own turn: c1 plays freely, c2 aims at one or two of three targets, c3 has none.
FoundationProjection ownTurn() {
  FoundationProjection p;
  // The action options and the prompt carry this number too. Options with another version count as
  // stale, so a change here has to be made in all of them.
  p.version = 7;
  p.eventSeq = 12;
  p.phase = "main";
  p.turnNumber = 3;
  p.activePlayerId = "p1";
  // The projection is taken for this view by its schema and ruleset; a later test clears rulesetId
  // and sees the selection emptied.
  p.projectionSchema = std::string(room::kFoundationProjectionSchema);
  p.rulesetId = std::string(room::kFoundationRuleset);
  p.priorityPlayerId = "p1";
  room::FoundationPlayer me;
  me.id = "p1";
  me.name = "星火";
  me.hand = {{"c1", "LF-unit"}, {"c2", "LF-spell"}, {"c3", "LF-gear"}};
  me.handCount = 3;
  // The deck has a count but no objects in the list below, which is how a zone with hidden cards
  // looks to the viewer.
  me.zoneCounts = room::CountMap{{"hand", 3}, {"deck", 20}, {"board", 1}};
  me.playableInstanceIds = std::vector<std::string>{"c1", "c2", "c3"};
  room::FoundationPlayer other;
  other.id = "p2";
  other.name = "潮汐";
  other.handCount = 4;
  other.zoneCounts = room::CountMap{{"hand", 4}, {"deck", 18}, {"board", 1}};
  other.playableInstanceIds = std::vector<std::string>{};
  p.players = {me, other};
  // The hand cards appear here again under the same ids as in me.hand. With two objects on the
  // board and one in the discard pile that makes six, a number the hidden information test relies
  // on.
  p.objects =
      std::vector<room::BoardObject>{object("c1", "LF-unit", "hand", "p1"),  object("c2", "LF-spell", "hand", "p1"),
                                     object("c3", "LF-gear", "hand", "p1"),  object("o5", "LF-guard", "board", "p1"),
                                     object("o7", "LF-wall", "board", "p2"), object("o8", "LF-spell", "discard", "p2")};
  ActionOption aimed = action("play:c2", play("c2"));
  // At least one and at most two of the three options. Objects and a player are mixed on purpose:
  // the target list is expected to keep exactly this order.
  aimed.targetPolicy = {
      1, 2, {{Target::Kind::Object, "o7"}, {Target::Kind::Player, "p2"}, {Target::Kind::Object, "o5"}}};
  // Tests reach these actions by position: 2 is the aimed card, 3 the disabled one and the last is
  // concede. Reordering them or adding one in between would change what those tests edit.
  p.actionOptions =
      room::ActionOptions{7,
                          "p1",
                          {action("pass", ofType(FoundationCommand::Type::Pass)), action("play:c1", play("c1")), aimed,
                           action("play:c3", play("c3"), false, "no-legal-target"),
                           action("concede", ofType(FoundationCommand::Type::Concede))}};
  return p;
}

// The viewer p1 answering its turn-start prompt.
FoundationProjection promptOpen() {
  // Builds on the normal turn, so the hand and the board stay as they were and only the prompt,
  // the awaited player and the actions differ.
  FoundationProjection p = ownTurn();
  room::Prompt prompt;
  prompt.id = "prompt-9";
  prompt.ownerPlayerId = prompt.playerId = "p1";
  prompt.stateVersion = 7;
  prompt.status = "pending";
  prompt.taskId = "task-9";
  prompt.reason = "trigger-conquer";
  prompt.optional = true;
  prompt.options = {{"resolve", "结算触发"}, {"skip", "跳过触发"}};
  p.prompt = prompt;
  p.waitingForPlayerId = "p1";
  // The answer repeats the prompt's id and version, so it is bound to this one prompt. The skip
  // command is a copy that differs in its option alone.
  FoundationCommand respond = ofType(FoundationCommand::Type::RespondToPrompt);
  respond.promptId = "prompt-9";
  respond.optionId = "resolve";
  respond.stateVersion = 7;
  FoundationCommand skip = respond;
  skip.optionId = "skip";
  p.actionOptions->actions = {action("prompt:resolve", respond), action("prompt:skip", skip),
                              action("concede", ofType(FoundationCommand::Type::Concede))};
  return p;
}

// A player of the view as the shell holds it: the selection kept valid on every change.
struct Table {
  explicit Table(FoundationProjection p, ConnectionStatus connection = ConnectionStatus::Connected,
                 bool pending = false) {
    show(std::move(p), connection, pending);
  }
  void show(FoundationProjection p, ConnectionStatus connection = ConnectionStatus::Connected, bool pending = false) {
    // Stored in the member first, because the calls below are given its address and `p` ends with
    // this function.
    projection = std::move(p);
    view = room::playableView(&projection, "p1", connection, pending);
    // The old selection is passed in and judged against the new view, so it survives a new
    // projection as far as that still offers it. The view therefore has to be renewed first.
    selection = room::keepSelectionValid(&projection, view, selection);
  }
  // Builds a fresh tree from the current state. The callbacks capture this Table, so it must stay
  // in place while a tree is in use, and a tree made before a click does not show the click's
  // effect.
  ui::Node render() {
    FoundationMatchInputs in;
    // Needs a view: a projection that playableView refuses cannot be rendered through this Table.
    in.view = &*view;
    in.selection = selection;
    in.title = titleOf;
    in.concede = room::concedeAllowance(view);
    in.confirmConcede = confirmConcede;
    in.concedeConfirmationOpen = confirmationOpen;
    in.opponentAway = opponentAway;
    // Every choice passes through the same check as a new projection, so a click cannot leave a
    // selection that the options do not offer.
    in.select = [this](FoundationSelection next) { selection = room::keepSelectionValid(&projection, view, next); };
    in.toggleTarget = [this](const std::string& key) {
      selection = room::keepSelectionValid(&projection, view, room::toggleTarget(*view, selection, key));
    };
    // Dereferences the command without a check, so it may run only when one can be built. press()
    // makes sure of that by refusing to click a disabled button.
    in.submit = [this] { submitted.push_back(*room::buildCommand(*view, selection)); };
    in.concedeNow = [this] { ++concessions; };
    in.setConcedeConfirmationOpen = [this](bool open) { confirmationOpen = open; };
    return foundationMatchView(in);
  }
  // Clicks the one button of that name inside the named region.
  void press(std::string_view region, std::string_view name) {
    const ui::Node tree = render();
    // An empty region name searches the whole tree, which the concede buttons need.
    const ui::Node* scope = region.empty() ? &tree : ui::findByRole(tree, "region", region);
    ASSERT_NE(scope, nullptr) << region;
    const ui::Node* button = ui::findByRole(*scope, "button", name);
    ASSERT_NE(button, nullptr) << name;
    ASSERT_FALSE(ui::isDisabled(*button)) << name;
    ui::click(*button);
  }

  FoundationProjection projection;
  std::optional<room::PlayableView> view;
  FoundationSelection selection;
  bool confirmConcede = true;
  bool confirmationOpen = false;
  bool opponentAway = false;
  std::vector<FoundationCommand> submitted;
  int concessions = 0;
};

// The result refers into the given tree, so the caller has to keep that tree in a variable for as
// long as it uses the region.
const ui::Node& region(const ui::Node& tree, std::string_view name) {
  const ui::Node* found = ui::findByRole(tree, "region", name);
  EXPECT_NE(found, nullptr) << name;
  // Returned after the failure has been recorded, so the caller can read on without a null check
  // and its own comparisons fail as well.
  static const ui::Node empty;
  return found ? *found : empty;
}

// The action items as the player reads them: label, whether pressable, and the reason beside it.
struct ListedItem {
  std::string label;
  bool enabled;
  std::string reason;
  bool operator==(const ListedItem&) const = default;
};

std::vector<ListedItem> listedItems(const ui::Node& tree) {
  std::vector<ListedItem> out;
  const ui::Node& actions = region(tree, "合法动作与选择");
  for (const ui::Node* entry : ui::findAllByRole(actions, "listitem")) {
    const ui::Node* button = ui::findAllByRole(*entry, "button").front();
    const std::string label = ui::textContent(*button);
    // What follows the label in the entry's text is the reason. Both lengths are in bytes, so
    // cutting by label.size() also works for Chinese text, provided the button comes first in the
    // entry.
    std::string reason = ui::textContent(*entry).substr(label.size());
    out.push_back({label, !ui::isDisabled(*button), reason});
  }
  return out;
}

std::string statusValue(const ui::Node& tree, std::string_view label) {
  const ui::Node& status = region(tree, "对局状态");
  // The strip's children are pairs of label and value. A label that is not found gives
  // "(missing)", so the comparison fails with a readable text.
  for (const auto& pair : status.children) {
    if (ui::textContent(pair.children.at(0)) == label) return ui::textContent(pair.children.at(1));
  }
  return "(missing)";
}

TEST(FoundationMatchView, TheActionOptionsAreUsableOnlyInTheRightStateAndSayWhyNot) {
  struct Case {
    std::string name;
    ConnectionStatus connection;
    bool pending;
    std::function<void(FoundationProjection&)> change;
    std::string reason;  // empty: usable
    std::string mode;
  };
  const auto none = [](FoundationProjection&) {};
  // Mode and reason are separate answers. Connection, pending command and end of game make the
  // whole table read-only, while options for a spectator, for another player or of an old version
  // disable the items and leave the mode as it was.
  const std::vector<Case> cases{
      {"usable", ConnectionStatus::Connected, false, none, "", "可交互"},
      {"disconnected", ConnectionStatus::Disconnected, false, none, "连接恢复中，棋盘只读", "只读"},
      {"reconnecting", ConnectionStatus::Reconnecting, false, none, "连接恢复中，棋盘只读", "只读"},
      {"connecting", ConnectionStatus::Connecting, false, none, "连接恢复中，棋盘只读", "只读"},
      {"pending", ConnectionStatus::Connected, true, none, "上一条命令确认中", "只读"},
      {"ended", ConnectionStatus::Connected, false, [](FoundationProjection& p) { p.phase = "ended"; }, "对局已结束",
       "只读"},
      {"spectator", ConnectionStatus::Connected, false,
       [](FoundationProjection& p) { p.actionOptions->viewerPlayerId.reset(); }, "旁观视图只读", "可交互"},
      {"other viewer", ConnectionStatus::Connected, false,
       [](FoundationProjection& p) { p.actionOptions->viewerPlayerId = "p2"; }, "动作投影不属于当前玩家", "可交互"},
      {"stale", ConnectionStatus::Connected, false, [](FoundationProjection& p) { p.actionOptions->stateVersion = 6; },
       "动作投影已过期", "可交互"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FoundationProjection p = ownTurn();
    c.change(p);
    Table table(p, c.connection, c.pending);
    const ui::Node tree = table.render();
    EXPECT_EQ(statusValue(tree, "模式"), c.mode);
    const auto items = listedItems(tree);
    // Five actions are offered, but concede has a button of its own outside the list.
    ASSERT_EQ(items.size(), 4u) << "concede is not an item";
    if (c.reason.empty()) {
      EXPECT_EQ(items, (std::vector<ListedItem>{{"结束行动", true, ""},
                                                {"打出 烬火幼犬", true, ""},
                                                {"打出 烈焰迸发", true, ""},
                                                {"打出 炽砧之刃", false, "当前没有可选目标"}}));
      EXPECT_FALSE(ui::containsText(tree, "当前棋盘只读"));
    } else {
      // The reason that applies to the whole table comes first: the third card shows it too,
      // instead of its own missing target.
      for (const auto& item : items) {
        EXPECT_FALSE(item.enabled) << item.label;
        EXPECT_EQ(item.reason, c.reason) << item.label;
      }
    }
    // The banner follows the connection and the pending command alone. An ended game is read-only
    // by its mode but shows no banner.
    const bool sendingBlocked = c.connection != ConnectionStatus::Connected || c.pending;
    EXPECT_EQ(ui::containsText(tree, "当前棋盘只读"), sendingBlocked);
  }
}

TEST(FoundationMatchView, BlockedReasonsReadAsTextsOrAsSent) {
  // The last code has no text of its own and must reach the player unchanged, so that a new reason
  // from the server is not swallowed.
  const std::vector<std::pair<std::string, std::string>> reasons{{"judge-required", "该能力需要裁决，暂不支持自动结算"},
                                                                 {"unsupported-card-type", "该牌类型尚未支持"},
                                                                 {"no-legal-target", "当前没有可选目标"},
                                                                 {"needs-more-runes", "needs-more-runes"}};
  for (const auto& [code, text] : reasons) {
    FoundationProjection p = ownTurn();
    // This action is disabled in ownTurn() already, so changing the code changes nothing but the
    // text beside it.
    p.actionOptions->actions[3].blockedReason = code;
    Table table(p);
    EXPECT_EQ(listedItems(table.render())[3], (ListedItem{"打出 炽砧之刃", false, text}));
  }
}

TEST(FoundationMatchView, WithoutActionOptionsTheTableIsReadOnlyWithOneDisabledPass) {
  for (bool viewersPrompt : {false, true}) {
    FoundationProjection p = viewersPrompt ? promptOpen() : ownTurn();
    // Absent options are not the same as an empty list: here one disabled pass item stands in,
    // while an empty list shows a message that no action is available.
    p.actionOptions.reset();
    Table table(p);
    const ui::Node tree = table.render();
    // The viewer's own open prompt explains the block better than the general read-only text, so
    // it takes precedence.
    const std::string reason = viewersPrompt ? "请先完成当前选择" : "断线只读";
    EXPECT_EQ(listedItems(tree), (std::vector<ListedItem>{{"结束行动", false, reason}}));
    EXPECT_EQ(statusValue(tree, "模式"), "只读");
    const ui::Node* concede = ui::findByRole(tree, "button", "认输");
    ASSERT_NE(concede, nullptr);
    EXPECT_TRUE(ui::isDisabled(*concede));
    EXPECT_EQ(*concede->attr("title"), "断线只读");
    EXPECT_TRUE(ui::isDisabled(*ui::findByRole(tree, "button", "提交")));
  }
}

TEST(FoundationMatchView, ACardWithTargetsSubmitsOnlyWithinItsBounds) {
  Table table(ownTurn());
  // Choosing the card in hand also chooses its action.
  table.press("星火 区域", "烈焰迸发");
  // One press sets both the action and the card; the targets start empty.
  EXPECT_EQ(table.selection, (FoundationSelection{"play:c2", "c2", {}}));

  ui::Node tree = table.render();
  EXPECT_TRUE(ui::containsText(tree, "选择目标"));
  const ui::Node* targets = ui::findByRole(tree, "group", "可选目标");
  ASSERT_NE(targets, nullptr);
  std::vector<std::string> labels;
  for (const ui::Node* button : ui::findAllByRole(*targets, "button")) labels.push_back(ui::textContent(*button));
  // Objects are named by their card's title and players by their name, so o7, p2 and o5 read as
  // these three labels.
  EXPECT_EQ(labels, (std::vector<std::string>{"苔背巨龟", "潮汐", "花岗岩持盾者"}));
  EXPECT_TRUE(ui::isDisabled(*ui::findByRole(tree, "button", "提交"))) << "at least one target is needed";
  // Only objects the card may aim at can be picked on the board; discarded ones cannot.
  const ui::Node& theirs = region(tree, "潮汐 区域");
  // The object on the board, o7, is among the options; the discarded o8 is visible but not offered
  // as a target.
  EXPECT_FALSE(ui::isDisabled(*ui::findAllByRole(*ui::findByRole(theirs, "group", "战场"), "button").front()));
  EXPECT_TRUE(ui::isDisabled(*ui::findAllByRole(*ui::findByRole(theirs, "group", "弃牌"), "button").front()));

  // The first target from the board, the second from the list; a third cannot be added.
  table.press("潮汐 区域", "苔背巨龟");
  // One target meets the minimum, so submitting is possible although a second could still be
  // added.
  EXPECT_FALSE(ui::isDisabled(*ui::findByRole(table.render(), "button", "提交")));
  table.press("合法动作与选择", "潮汐");
  tree = table.render();
  EXPECT_FALSE(ui::isDisabled(*ui::findByRole(tree, "button", "提交")));
  const ui::Node* third = ui::findByRole(*ui::findByRole(tree, "group", "可选目标"), "button", "花岗岩持盾者");
  EXPECT_TRUE(ui::isDisabled(*third));
  // A key is the kind, a colon and the id. The kind keeps a player and an object with equal ids
  // apart, and the keys stand in the order of picking.
  EXPECT_EQ(table.selection.targetIds, (std::vector<std::string>{"object:o7", "player:p2"}));
  // At the maximum of two, a further key leaves the list as it is instead of pushing out an
  // earlier one. The disabled button alone would not prove this.
  EXPECT_EQ(room::toggleTarget(*table.view, table.selection, "object:o5").targetIds, table.selection.targetIds);

  table.press("合法动作与选择", "提交");
  FoundationCommand expected = play("c2");
  // The keys become typed targets again, in the order they were picked.
  expected.targets = std::vector<Target>{{Target::Kind::Object, "o7"}, {Target::Kind::Player, "p2"}};
  EXPECT_EQ(table.submitted, std::vector<FoundationCommand>{expected});

  // Pressing a picked target again takes it back.
  table.press("潮汐 区域", "苔背巨龟");
  // Submitting only recorded the command and left the selection in place, so the object can still
  // be taken back and the player remains.
  EXPECT_EQ(table.selection.targetIds, std::vector<std::string>{"player:p2"});
}

TEST(FoundationMatchView, CommandsAreBuiltOnlyFromWhatTheOptionsOffer) {
  struct Case {
    std::string name;
    FoundationProjection projection;
    FoundationSelection selection;
    // Empty means that no command may be built from this selection.
    std::optional<FoundationCommand> command;
  };
  FoundationCommand resolve = promptOpen().actionOptions->actions[0].command;
  FoundationCommand aimed = play("c2");
  aimed.targets = std::vector<Target>{{Target::Kind::Player, "p2"}};
  FoundationProjection stale = ownTurn();
  stale.actionOptions->stateVersion = 6;
  // The refused cases differ from an accepted one in a single point. The repeated target is a list
  // of two, which the maximum allows, so its count alone would let it through; o8 has the right
  // count but is not on offer.
  const std::vector<Case> cases{
      {"pass", ownTurn(), {"pass", std::nullopt, {}}, ofType(FoundationCommand::Type::Pass)},
      {"pass with a target", ownTurn(), {"pass", std::nullopt, {"player:p2"}}, std::nullopt},
      {"plain card", ownTurn(), {"play:c1", "c1", {}}, play("c1")},
      {"plain card, other card selected", ownTurn(), {"play:c1", "c2", {}}, std::nullopt},
      {"aimed card", ownTurn(), {"play:c2", "c2", {"player:p2"}}, aimed},
      {"aimed card without target", ownTurn(), {"play:c2", "c2", {}}, std::nullopt},
      {"aimed card, repeated target", ownTurn(), {"play:c2", "c2", {"player:p2", "player:p2"}}, std::nullopt},
      {"aimed card, unknown target", ownTurn(), {"play:c2", "c2", {"object:o8"}}, std::nullopt},
      {"disabled action", ownTurn(), {"play:c3", "c3", {}}, std::nullopt},
      {"concede", ownTurn(), {"concede", std::nullopt, {}}, std::nullopt},
      {"no action", ownTurn(), {std::nullopt, "c1", {}}, std::nullopt},
      {"stale options", stale, {"pass", std::nullopt, {}}, std::nullopt},
      {"prompt answer", promptOpen(), {"prompt:resolve", std::nullopt, {}}, resolve},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto view = room::playableView(&c.projection, "p1", ConnectionStatus::Connected, false);
    ASSERT_TRUE(view);
    EXPECT_EQ(room::buildCommand(*view, c.selection), c.command);
  }
  // The same projection and selection gave a pass command in the first case. The pending flag
  // alone makes the difference.
  const auto pending = room::playableView(&cases[0].projection, "p1", ConnectionStatus::Connected, true);
  EXPECT_EQ(room::buildCommand(*pending, cases[0].selection), std::nullopt);
}

TEST(FoundationMatchView, APromptIsAnsweredByChoosingAnOptionAndSubmitting) {
  Table table(promptOpen());
  const auto items = listedItems(table.render());
  // The labels come from the prompt's own options: the action for "resolve" reads 结算触发.
  EXPECT_EQ(items, (std::vector<ListedItem>{{"结算触发", true, ""}, {"跳过触发", true, ""}}));
  table.press("合法动作与选择", "结算触发");
  table.press("合法动作与选择", "提交");
  ASSERT_EQ(table.submitted.size(), 1u);
  EXPECT_EQ(table.submitted[0].type, FoundationCommand::Type::RespondToPrompt);
  // The command is sent as the server offered it, with its option and state version, and nothing
  // is filled in by the view.
  EXPECT_EQ(table.submitted[0].optionId, "resolve");
  EXPECT_EQ(table.submitted[0].stateVersion, 7);
}

TEST(FoundationMatchView, OnlyHandCardsAnEnabledItemNamesCanBeChosen) {
  Table table(ownTurn());
  const ui::Node tree = table.render();
  const ui::Node& hand = *ui::findByRole(region(tree, "星火 区域"), "group", "手牌");
  EXPECT_FALSE(ui::isDisabled(*ui::findByRole(hand, "button", "烬火幼犬")));
  // The card is listed as playable in playableInstanceIds, yet its disabled action decides.
  EXPECT_TRUE(ui::isDisabled(*ui::findByRole(hand, "button", "炽砧之刃"))) << "its action is disabled";
  table.press("星火 区域", "烬火幼犬");
  EXPECT_EQ(table.selection, (FoundationSelection{"play:c1", "c1", {}}));
  EXPECT_EQ(*ui::findByRole(table.render(), "button", "打出 烬火幼犬")->attr("aria-pressed"), "true");
  // This action has no target options, so the target section does not appear at all.
  EXPECT_FALSE(ui::containsText(table.render(), "选择目标"));
}

TEST(FoundationMatchView, TheSelectionFollowsEachNewProjection) {
  Table table(ownTurn());
  // Set directly, past the callbacks, so it is first checked when the next projection is shown.
  table.selection = {"play:c2", "c2", {"object:o7", "player:p2"}};

  // The opposing unit left the board: only the player target stays.
  FoundationProjection next = ownTurn();
  // Both objects disappear from the options. Of the two chosen targets o7 is dropped, and the
  // player target is kept with its action and card.
  next.actionOptions->actions[2].targetPolicy.options = {{Target::Kind::Player, "p2"}};
  table.show(next);
  EXPECT_EQ(table.selection, (FoundationSelection{"play:c2", "c2", {"player:p2"}}));

  // The action is gone: nothing stays selected.
  next.actionOptions->actions.erase(next.actionOptions->actions.begin() + 2);
  // The card is still in the hand, but it was chosen together with its action and is dropped with
  // it.
  table.show(next);
  EXPECT_EQ(table.selection, FoundationSelection{});

  // A card chosen without an action is forgotten once it leaves the hand.
  table.selection = {std::nullopt, "c2", {}};
  // ownTurn() has c2 in the hand again, so a card selected on its own is kept even though no
  // action is chosen.
  table.show(ownTurn());
  EXPECT_EQ(table.selection, (FoundationSelection{std::nullopt, "c2", {}}));
  // The second hand card is c2. The count is lowered with it so that the two keep agreeing.
  next.players[0].hand.erase(next.players[0].hand.begin() + 1);
  next.players[0].handCount = 2;
  table.show(next);
  EXPECT_EQ(table.selection, FoundationSelection{});

  // A projection of another ruleset empties it.
  FoundationProjection other = ownTurn();
  other.rulesetId.reset();
  FoundationSelection kept{"pass", std::nullopt, {}};
  // Both calls pass no view, so the projection decides: the wrong ruleset empties the selection,
  // while the right one keeps it until a view exists again.
  EXPECT_EQ(room::keepSelectionValid(&other, std::nullopt, kept), FoundationSelection{});
  EXPECT_EQ(room::keepSelectionValid(&next, std::nullopt, kept), kept) << "no view changes nothing";
}

TEST(FoundationMatchView, HiddenInformationIsStrippedAndShownAsHidden) {
  FoundationProjection p = ownTurn();
  // A seventh object in a zone whose cards the viewer must not know. The view has to leave it out
  // and return to six.
  p.objects->push_back(object("d1", "LF-unit", "deck", "p1"));
  p.players[1].playableInstanceIds = std::vector<std::string>{};
  const auto view = room::playableView(&p, "p1", ConnectionStatus::Connected, false);
  ASSERT_TRUE(view);
  for (const auto& o : *view->projection.objects) EXPECT_NE(o.zone, "deck");
  EXPECT_EQ(view->projection.objects->size(), 6u);
  // An id that is not among the projection's players gets no view at all.
  EXPECT_FALSE(room::playableView(&p, "p9", ConnectionStatus::Connected, false)) << "not a player";

  Table table(p);
  const ui::Node tree = table.render();
  const ui::Node& theirs = region(tree, "潮汐 区域");
  const ui::Node* hand = ui::findByRole(theirs, "group", "手牌");
  ASSERT_NE(hand, nullptr);
  // A zone's text is its name, its count and its content. The opponent's four cards are known by
  // number only, so the content reads as hidden.
  EXPECT_EQ(ui::textContent(*hand), "手牌4隐藏信息");
  // The opponent's counts have no entry for this zone, which reads as 0.
  EXPECT_EQ(ui::textContent(*ui::findByRole(theirs, "group", "基地")), "基地0空");
  const ui::Node* deck = ui::findByRole(region(tree, "星火 区域"), "group", "牌库");
  // The count comes from zoneCounts and the content from the objects, so the deck shows 20 and yet
  // no card, even though one was in the projection.
  EXPECT_EQ(ui::textContent(*deck), "牌库20空");
  // One area for each player, and each area has its twelve zone groups even where they are empty.
  EXPECT_EQ(region(tree, "双方区域").children.size(), 2u);
  EXPECT_EQ(ui::findAllByRole(theirs, "group").size(), 12u);
}

TEST(FoundationMatchView, TheStatusStripNamesPlayersAndTheWinner) {
  FoundationProjection p = ownTurn();
  Table table(p);
  ui::Node tree = table.render();
  EXPECT_EQ(statusValue(tree, "阶段"), "main");
  EXPECT_EQ(statusValue(tree, "回合"), "3");
  // The projection holds player ids; the strip shows the names that belong to them.
  EXPECT_EQ(statusValue(tree, "priority"), "星火");
  EXPECT_EQ(statusValue(tree, "行动玩家"), "星火");
  EXPECT_EQ(statusValue(tree, "结果"), "对局进行中");

  p.phase = "ended";
  p.winnerPlayerId = "p2";
  // Nobody has priority after the end, and the strip shows a dash for the missing id.
  p.priorityPlayerId.reset();
  // The list is present but empty, which leads to the message checked at the end and not to a
  // disabled pass item.
  p.actionOptions->actions.clear();
  table.show(p);
  tree = table.render();
  EXPECT_EQ(statusValue(tree, "结果"), "潮汐 获胜");
  EXPECT_EQ(statusValue(tree, "priority"), "-");
  EXPECT_EQ(statusValue(tree, "模式"), "只读");
  EXPECT_TRUE(ui::containsText(tree, "当前无可用动作"));
}

TEST(FoundationMatchView, APlayerWhoseOpponentLeftReadsIt) {
  struct Case {
    const char* name;
    bool away;
    std::optional<std::string> winner;
    std::optional<std::string> notice;
  };
  // The notice depends on who won as well as on the absence: waiting while the game runs, a win
  // for the viewer p1, and the bare fact when p2 has won.
  const Case cases[] = {
      {"Present", false, std::nullopt, std::nullopt},
      {"AwayWhilePlaying", true, std::nullopt, "对手已离开对局，正在等待其返回；长时间未返回将判负。"},
      {"ForfeitWon", true, "p1", "对手已离开对局，你获胜。"},
      {"AwayAfterLosing", true, "p2", "对手已离开对局。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FoundationProjection p = ownTurn();
    // A winner goes with an ended game, so phase, priority and actions are changed together to
    // give the state such a game would have.
    if (c.winner) {
      p.phase = "ended";
      p.winnerPlayerId = c.winner;
      p.priorityPlayerId.reset();
      p.actionOptions->actions.clear();
    }
    Table table(p);
    // Read when the tree is rendered, so it can be set after the table has been built.
    table.opponentAway = c.away;
    const ui::Node tree = table.render();
    const ui::Node* notice = ui::findByRole(tree, "status", "对手状态");
    // Compares presence with presence: the case without a notice must not show an empty one, and
    // the text below is read only where both exist.
    ASSERT_EQ(notice != nullptr, c.notice.has_value());
    if (c.notice) EXPECT_EQ(ui::textContent(*notice), *c.notice);
    if (c.winner) EXPECT_EQ(statusValue(tree, "结果"), std::string(c.winner == "p1" ? "星火" : "潮汐") + " 获胜");
  }
}

TEST(FoundationMatchView, ConcedingFollowsTheAllowanceAndTheConfirmationSetting) {
  struct Case {
    std::string name;
    ConnectionStatus connection;
    bool pending;
    std::function<void(FoundationProjection&)> change;
    room::ConcedeAllowance allowance;
  };
  const auto none = [](FoundationProjection&) {};
  // The reasons are not all those of the action list. A lost connection reads 断线只读 here, while the
  // items then say that the connection is being restored.
  const std::vector<Case> cases{
      {"allowed", ConnectionStatus::Connected, false, none, {true, ""}},
      {"reconnecting", ConnectionStatus::Reconnecting, false, none, {false, "断线只读"}},
      {"pending", ConnectionStatus::Connected, true, none, {false, "上一条命令确认中"}},
      {"stale",
       ConnectionStatus::Connected,
       false,
       [](FoundationProjection& p) { p.actionOptions->stateVersion = 3; },
       {false, "动作投影已过期"}},
      {"not offered",
       ConnectionStatus::Connected,
       false,
       [](FoundationProjection& p) { p.actionOptions->actions.pop_back(); },
       {false, "服务端未授权认输"}},
      {"blocked",
       ConnectionStatus::Connected,
       false,
       [](FoundationProjection& p) {
         // Concede is the last action, so back() is the one changed here, and pop_back() in the
         // case above removes it.
         p.actionOptions->actions.back().enabled = false;
         p.actionOptions->actions.back().blockedReason = "judge-required";
       },
       {false, "该能力需要裁决，暂不支持自动结算"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FoundationProjection p = ownTurn();
    c.change(p);
    const auto view = room::playableView(&p, "p1", c.connection, c.pending);
    const auto allowance = room::concedeAllowance(view);
    EXPECT_EQ(allowance.allowed, c.allowance.allowed);
    EXPECT_EQ(allowance.reason, c.allowance.reason);
  }
  // Without a view there is no game to leave, and the allowance says so instead of failing.
  EXPECT_EQ(room::concedeAllowance(std::nullopt).reason, "未进入对局");

  // With confirmation on, "认输" only asks; cancelling sends nothing, confirming concedes once.
  Table table(ownTurn());
  table.press("", "认输");
  EXPECT_TRUE(table.confirmationOpen);
  // The first press may open the question but must not concede yet.
  EXPECT_EQ(table.concessions, 0);
  EXPECT_NE(ui::findByRole(table.render(), "group", "认输确认"), nullptr);
  table.press("", "取消");
  EXPECT_FALSE(table.confirmationOpen);
  table.press("", "认输");
  table.press("", "确认认输");
  // Confirming concedes and closes the question in one press. The cancelled attempt before it has
  // added nothing, so the count is 1.
  EXPECT_EQ(table.concessions, 1);
  EXPECT_FALSE(table.confirmationOpen);
  // With it off, one press concedes.
  table.confirmConcede = false;
  table.press("", "认输");
  // The count goes from 1 to 2 with a single press, and the question stays closed.
  EXPECT_EQ(table.concessions, 2);
  EXPECT_FALSE(table.confirmationOpen);
}

}  // namespace
}  // namespace lumenfall::app
