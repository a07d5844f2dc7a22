// The room-protocol pages: the connection panel or the lobby on the room page, the room match panels
// on the game table, and the settings page, composed from the controller's state.
#include "client/app/protocol_v2/v2_table_view.h"
#include "client/app/room_protocol/chat_panel.h"
#include "client/app/room_protocol/connection_panel.h"
#include "client/app/room_protocol/current_deck_panel.h"
#include "client/app/room_protocol/foundation_match_view.h"
#include "client/app/room_protocol/room_lobby_view.h"
#include "client/app/room_protocol/room_match_view.h"
#include "client/app/room_protocol/room_session_holder.h"
#include "client/app/settings/card_image_panel.h"
#include "client/app/settings/display_settings_view.h"
#include "client/app/shell/duel_match_page.h"
#include "client/app/shell/match_announcer.h"
#include "client/app/shell/views.h"
#include "client/cards/card_image_address.h"
#include "client/cards/server_base_url.h"
#include "client/core/room_service_address.h"

namespace lumenfall::app {

using namespace ui;

namespace {

// The settings page and the match controls both take this binding, so they show the same settings
// and error and send changes down the same route.
DisplaySettingsBinding displayBinding(ApplicationController& controller) {
  return {controller.displaySettings(), controller.displaySettingsError(),
          [&controller](const DisplaySettings& next) { controller.changeDisplaySettings(next); }};
}

// Builds the chat panel for the lobby and the match pages alike. The message list is passed as a
// pointer into the session holder, not as a copy, so it must stay in place while the panel is
// built.
Node chatFor(ApplicationController& controller) {
  auto& holder = controller.sessionHolder();
  const auto& state = holder.session().state();
  ChatPanelInputs in;
  in.messages = &holder.chatMessages();
  if (state.session) in.viewerId = state.session->playerId;
  // An open connection is not enough for chat: the handshake must be done and a room joined.
  // Connected with the handshake still pending therefore counts as not connected here.
  in.connected = state.status == room::SessionStatus::Connected && state.handshakeReady && holder.roomId();
  in.pending = holder.chatPending();
  in.error = holder.chatError();
  in.send = [&controller](const std::string& text) { return controller.sendRoomChat(text); };
  return chatPanel(in, controller.chatCompose(), [&controller] { controller.rerender(); });
}

// Gathers the session state and the callbacks for the connection form. It serves both as the whole
// room page, when no room is held, and inside connectionLostPanel, where the stored session and
// the active address describe the room being reconnected to.
Node connectionPanelFor(ApplicationController& controller) {
  auto& holder = controller.sessionHolder();
  const auto& state = holder.session().state();
  ConnectionPanelInputs in;
  in.status = state.status;
  in.handshakeReady = state.handshakeReady;
  in.roomId = holder.roomId();
  in.storedSession = holder.storedSession();
  in.activeServerUrl = holder.session().activeServerUrl();
  // The suggested address is derived from the configured HTTP base of the room service, so the two
  // cannot drift apart.
  in.defaultAddress = core::webSocketBase(controller.roomServiceHttpBase());
  in.nickname = controller.playerName();
  in.lastError = holder.lastError();
  in.connect = [&controller](const std::string& address) { controller.connectRoomService(address); };
  in.createRoom = [&controller](const std::string& nickname, const std::string& ruleset) {
    controller.createRoomProtocolRoom(nickname, ruleset);
  };
  in.joinRoom = [&controller](const std::string& nickname, const std::string& roomId) {
    controller.joinRoomProtocolRoom(nickname, roomId);
  };
  in.nicknameChanged = [&controller](const std::string& name) { controller.setPlayerName(name); };
  in.clearError = [&controller] { controller.clearRoomError(); };
  return connectionPanel(in, controller.connectionForm(), [&controller] { controller.rerender(); });
}

// Needs a room view in the session holder, since it is dereferenced below without a test.
// roomPageContent checks for one before either of its calls.
Node lobbyFor(ApplicationController& controller) {
  auto& holder = controller.sessionHolder();
  const auto& state = holder.session().state();
  // The gate is taken once and handed to both the lobby and the deck panel, so within one render
  // they cannot disagree about what is allowed.
  const room::RoomGate gate = controller.roomGate();
  CurrentDeckPanelEvents events;
  events.selectDeck = [&controller](const std::optional<std::string>& id) { controller.selectLibraryDeck(id); };
  events.saveAsNamed = [&controller] { controller.deckBuilder().saveAsNamed(); };
  events.updateSelected = [&controller] { controller.deckBuilder().updateSelected(); };
  events.deleteSelected = [&controller] { controller.deckBuilder().deleteSelected(); };
  events.editDeck = [&controller] { controller.navigate(PageId::DeckBuilder); };
  events.draftNameChanged = [&controller](std::string name) { controller.deckBuilder().editDeckName(std::move(name)); };
  events.loadStarterDeck = [&controller](const std::string& id) { controller.loadStarterDeck(id); };

  RoomLobbyInputs in;
  // This points at the holder's own room view, so it is valid for building the lobby in this call
  // and must not be kept for a later event.
  in.room = &*holder.roomView();
  if (state.session) in.viewerId = state.session->playerId;
  in.gate = gate;
  in.syncEvents = [&controller] { controller.syncRoomEvents(); };
  in.enterMatch = [&controller] { controller.navigate(PageId::GameTable); };
  in.submitDeck = [&controller] { controller.submitCurrentDeck(); };
  in.toggleReady = [&controller] { controller.toggleReady(); };
  return roomLobby(in,
                   currentDeckPanel(controller.deckLibrary(), controller.deckService().deck(), gate,
                                    StarterDeckOffer{controller.starterDeckBlockedReason()}, events),
                   chatFor(controller));
}

// The last replay notice stays under the controls until the next one, so "已保存" is read where it was asked.
Node replayNotice(ApplicationController& controller) {
  const auto& notice = controller.replays().notice();
  return el("p", {role("status"), cls("replay-notice")}, {text(notice.value_or(""))});
}

// The sentence the match announcer speaks for whatever match the room session holds now.
std::string announcementFor(ApplicationController& controller) {
  // A duel projection takes precedence over a room match projection, the same order
  // gameTableContent uses to pick the table. With neither, the empty sentence keeps the live
  // region in the page but silent.
  auto& holder = controller.sessionHolder();
  const auto& state = holder.session().state();
  if (state.duelProjection) return duelAnnouncement(*state.duelProjection);
  const auto& projection = holder.projection();
  if (!projection) return "";
  return roomMatchAnnouncement(*projection, state.session ? state.session->playerId : std::string());
}

// The end of a room match, told where both players look first: the winner hears it, the loser too.
std::optional<Node> matchOutcome(const RoomMatchInputs& in) {
  // The text comes from the announcer's own function, so what is shown and what is spoken agree.
  // Any phase other than "ended" gives no node.
  if (!in.projection || in.projection->phase != "ended") return std::nullopt;
  return el("section", {cls("match-outcome"), ariaLabel("对局结果")},
            {el("p", {}, {text(roomMatchAnnouncement(*in.projection, in.viewerId))})});
}

// Builds the rail shared by all match pages: controls, the interface switch, replay saving and the
// live region. The announcer lives only here, so a match page without this rail would announce
// nothing.
Node matchControlsFor(ApplicationController& controller, bool offerConcede) {
  // The values are matched to the binding's fields by position, so their order must follow its
  // declaration. The empty braces are the concede callback, filled in below only when the caller
  // offers conceding; the allowed flag beside it is passed either way.
  MatchControlsBinding controls{displayBinding(controller),
                                [&controller] { controller.navigate(PageId::Home); },
                                [&controller] { controller.navigate(PageId::Room); },
                                [&controller] { controller.navigate(PageId::IssueReport); },
                                {},
                                controller.concedeAllowed(),
                                controller.concedeConfirmationOpen(),
                                [&controller](bool open) { controller.setConcedeConfirmationOpen(open); }};
  if (offerConcede) controls.concede = [&controller] { controller.concede(); };
  // The button names the interface it leads to, not the one in use: with v2 chosen it offers the
  // old one.
  const bool v2 = controller.protocolV2Chosen();
  return el("div", {cls("match-controls-rail")},
            {el("button", {attr("type", "button"), cls("secondary"), onClick([&controller](const Event&) {
                             controller.toggleMatchInterface();
                           })},
                {text(v2 ? "切换回旧对局界面" : "使用协议 v2 对局界面")}),
             matchControls(controls), saveReplayButton(controller), replayNotice(controller),
             matchAnnouncer(announcementFor(controller))});
}

// The foundation match view with its side rail: match controls, chat while in a room, and the event log.
Node foundationTable(ApplicationController& controller, const room::PlayableView& view, const RoomMatchInputs& in) {
  // The callbacks below capture this raw pointer by value, so the catalogue must outlive them. The
  // image resolver is copied out of `in` for the same reason: they must not refer back to the
  // caller's local inputs.
  const cards::CardCatalog* catalog = in.catalog;
  FoundationMatchInputs table;
  table.view = &view;
  table.selection = controller.foundationSelection();
  table.title = [catalog](std::string_view cardId) {
    // A card the catalogue cannot describe is titled with its raw id, so it still has a label on
    // the table.
    const auto info = room::cardInfo(room::findCard(catalog, cardId));
    return info ? info->title : std::string(cardId);
  };
  table.imageAddress = [catalog,
                        imageAddress = in.imageAddress](std::string_view cardId) -> std::optional<std::string> {
    // An unknown card has no address; returning early also keeps a null card from being
    // dereferenced by the resolver.
    const cards::CatalogCard* card = room::findCard(catalog, cardId);
    if (!card) return std::nullopt;
    return imageAddress(*card);
  };
  table.concede = controller.concedeAllowance();
  // One disconnected player other than the viewer is enough to mark the opponent as away. The
  // viewer is skipped, so their own lost connection does not set the flag, and without a room view
  // it keeps its default.
  if (const auto& roomView = controller.sessionHolder().roomView()) {
    for (const auto& player : roomView->players) {
      if (player.id != view.viewer && !player.connected) table.opponentAway = true;
    }
  }
  table.confirmConcede = controller.displaySettings().confirmConcede;
  // The table's concede confirmation is read and set through its own pair of controller calls,
  // apart from the pair used by the match controls in the rail, because both can be on the page
  // together.
  table.concedeConfirmationOpen = controller.tableConcedeConfirmationOpen();
  table.select = [&controller](room::FoundationSelection selection) {
    controller.setFoundationSelection(std::move(selection));
  };
  table.toggleTarget = [&controller](const std::string& key) { controller.toggleFoundationTarget(key); };
  table.submit = [&controller] { controller.submitFoundationSelection(); };
  table.concedeNow = [&controller] { controller.concede(); };
  table.setConcedeConfirmationOpen = [&controller](bool open) { controller.setTableConcedeConfirmationOpen(open); };

  // A refused or unconfirmed command is said here, so the player knows why the table did not move.
  std::vector<Node> main;
  if (const auto& error = controller.sessionHolder().lastError()) {
    main.push_back(el("div", {role("alert"), cls("match-error")},
                      {text(*error), el("button",
                                        {attr("type", "button"), cls("secondary"), ariaLabel("关闭对局提示"),
                                         onClick([&controller](const Event&) { controller.clearRoomError(); })},
                                        {text("关闭")})}));
  }
  appendIf(main, matchOutcome(in));
  main.push_back(foundationMatchView(table));
  std::vector<Node> side{matchControlsFor(controller, true)};
  // Chat needs a room, so a match held without a room id shows the rail and the event log alone.
  if (controller.sessionHolder().roomId()) side.push_back(chatFor(controller));
  side.push_back(eventLog(in));
  return el("div", {cls("match-page")},
            {el("div", {cls("match-main")}, std::move(main)), el("aside", {cls("match-side")}, std::move(side))});
}

// The v2 table, on the room page bare and on the match page with the page controls and the open
// room-protocol room's chat.
Node v2TableFor(ApplicationController& controller, bool matchPage) {
  // The page state and the match access belong to the controller and are passed as pointers, so
  // what the table keeps between renders is not lost when this function builds its inputs again.
  V2TablePage& page = controller.v2Table();
  v2::V2MatchAccess& access = controller.v2Match();
  const auto& snapshot = access.snapshot();
  V2TableInputs in;
  in.access = &access;
  in.page = &page;
  in.profileName = controller.playerName();
  in.serverAddress = controller.v2DisplayedAddress();
  in.changeAddress = [&controller](std::string address) { controller.setV2ServerAddress(std::move(address)); };
  if (matchPage) {
    // The match controls carry "保存回放" and the replay notice, as on every match page.
    in.pageControls = matchControlsFor(controller, false);
    // The chat belongs to the room protocol, not to v2, so it is added only while a room of that
    // protocol is open.
    if (controller.roomProtocolRoomOpen()) in.chat = chatFor(controller);
  }
  in.nameUsed = [&controller](const std::string& name) { controller.adoptV2PlayerName(name); };
  // Leaving is offered for a session even without a room, so a player who holds just one of the
  // two still has a way out. With neither, the callback stays unset.
  if (snapshot.room || snapshot.session) in.leave = [&controller] { controller.leaveV2Room(); };
  in.rerender = [&controller] { controller.rerender(); };
  return v2Table(in);
}

}  // namespace

// The room protocol has no way to leave a room, and reconnection never gives up: a lobby whose service
// went away (or was never the right one) would hold the player for good. While the connection is down
// the lobby offers another address and leaving the room on this client.
Node connectionLostPanel(ApplicationController& controller) {
  return el("section", {cls("connection-lost"), ariaLabel("连接中断")},
            {el("p", {role("status")},
                {text("与房间服务的连接已中断，正在重连。可以改用其他服务地址连接，或离开这个房间。")}),
             el("button", {attr("type", "button"), onClick([&controller](const Event&) { controller.leaveRoom(); })},
                {text("离开房间")}),
             connectionPanelFor(controller)});
}

// The v2 choice is tested first and hides any room-protocol room. After that, holding a room
// decides between lobby and connection form, not the connection state, so a dropped connection
// does not take the lobby away.
Node roomPageContent(ApplicationController& controller) {
  if (controller.protocolV2Chosen()) return v2TableFor(controller, false);
  if (controller.sessionHolder().roomView()) {
    const auto& state = controller.sessionHolder().session().state();
    // Both conditions must hold for the plain lobby. After a reconnect there is a stretch where
    // the status is Connected but the handshake is not ready, and the connection panel stays above
    // the lobby until it is.
    if (state.status == room::SessionStatus::Connected && state.handshakeReady) return lobbyFor(controller);
    return el("div", {cls("room-page-stack")}, {connectionLostPanel(controller), lobbyFor(controller)});
  }
  return connectionPanelFor(controller);
}

// Picks the table in a fixed order: v2 if chosen, then a duel projection, then a foundation view,
// and last the general room panels. The inputs gathered halfway down serve both of the last two,
// so they must be complete before the foundation view is tried.
Node gameTableContent(ApplicationController& controller) {
  if (controller.protocolV2Chosen()) return v2TableFor(controller, true);
  auto& holder = controller.sessionHolder();
  const auto& state = holder.session().state();
  if (state.duelProjection) {
    // A duel match offers no concede at all.
    return duelMatchContent(controller, matchControlsFor(controller, false),
                            holder.roomId() ? std::optional<Node>(chatFor(controller)) : std::nullopt);
  }
  const auto& projection = holder.projection();
  RoomMatchInputs in;
  // The projection may be absent, and a null pointer then tells the panels so; matchOutcome, for
  // one, tests for it.
  in.projection = projection ? &*projection : nullptr;
  in.events = room::mergeEvents(nullptr, holder.events());
  if (state.session) in.viewerId = state.session->playerId;
  in.connected = state.status == room::SessionStatus::Connected && state.handshakeReady;
  in.commandPending = holder.commandPending();
  // Only a raw pointer goes into the inputs and may be null. The deck service's shared pointer
  // keeps the catalogue alive, so replacing it there calls for a new render.
  const cards::CatalogPtr& catalog = controller.deckService().catalog();
  in.catalog = catalog.get();
  // The server base is read once per render and copied into the resolver, so all cards of one
  // render use the same server, while the endpoint is still built per card.
  const std::string imageBase = controller.cardImageServerBase();
  in.imageAddress = [&controller, imageBase](const cards::CatalogCard& card) -> std::optional<std::string> {
    return cards::cardImageAddress(controller.hostBridge(), card.id, cards::cardImageEndpoint(imageBase, card.id),
                                   card.imageUrl);
  };
  in.selectedInstanceId = controller.selectedHandCard();
  in.pendingPromptOptionId = controller.pendingPromptOption();
  in.selectCard = [&controller](const std::string& id) { controller.selectHandCard(id); };
  in.playCard = [&controller](const std::string& id) { controller.playRoomCard(id); };
  in.pass = [&controller] { controller.passRoomTurn(); };
  // The version arrives from the panel together with the two ids, so the answer carries the
  // version the panel supplied and not one looked up at the time of the click.
  in.respond = [&controller](const std::string& promptId, const std::string& optionId, std::int64_t version) {
    controller.respondToPrompt(promptId, optionId, version);
  };

  // The ruleset can be foundation while there is no foundation view to draw. The general boards
  // then stand in, and this flag keeps out the action bar and the prompt panel.
  const bool foundation = projection && projection->rulesetId == room::kFoundationRuleset;
  // The view is a local of this block, and foundationTable passes its address on, so it must live
  // until the whole table has been built.
  if (const auto view = controller.foundationView()) {
    return foundationTable(controller, *view, in);
  }
  std::vector<Node> main;
  appendIf(main, matchOutcome(in));
  main.push_back(playerBoard(in, false));
  main.push_back(statusPanel(in));
  main.push_back(playerBoard(in, true));
  if (!foundation) main.push_back(actionBar(in));
  // Conceding is offered only once a projection exists; before that there is no match to give up.
  std::vector<Node> side{matchControlsFor(controller, projection.has_value())};
  if (holder.roomId()) side.push_back(chatFor(controller));
  if (!foundation) side.push_back(promptPanel(in));
  side.push_back(eventLog(in));
  return el("div", {cls("match-page")},
            {el("div", {cls("match-main")}, std::move(main)), el("aside", {cls("match-side")}, std::move(side))});
}

// The image panel receives the prefetch state and two callbacks, so pausing and resuming are all
// it can ask of the controller.
Node settingsPageContent(ApplicationController& controller) {
  return settingsPage(displayBinding(controller),
                      cardImagePanel(
                          controller.imagePrefetch(), [&controller] { controller.pauseImagePrefetch(); },
                          [&controller] { controller.resumeImagePrefetch(); }));
}

}  // namespace lumenfall::app
