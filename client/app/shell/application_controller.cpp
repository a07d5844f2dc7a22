/*
 * Owns the client's services and pages and passes state between them. Views call its methods,
 * these act on a session, a page object or a stored record, and changed() then asks the registered
 * callback for a redraw. Reports come the other way: the room session's through sessionChanged,
 * the v2 session's through the callback given to its holder, the deck service's through
 * deckServiceChanged. Both sessions are reduced to small fact structs that answer questions such
 * as inMatch. Construction order matters, because callbacks capture `this` and may run while later
 * members are still null.
 */
#include "client/app/shell/application_controller.h"

#include "client/app/protocol_v2/v2_session_holder.h"
#include "client/app/room_protocol/room_session_holder.h"
#include "client/app/shell/match_interface.h"
#include "client/cards/card_image_address.h"
#include "client/cards/deck_library.h"
#include "client/cards/server_base_url.h"
#include "client/cards/starter_decks.h"
#include "client/core/client_log.h"
#include "client/core/iso_time.h"
#include "client/core/json_access.h"
#include "client/core/room_service_address.h"
#include "client/platform/client_log_capture.h"

namespace lumenfall::app {

ApplicationController::ApplicationController(platform::Platform& platform)
    : platform_(platform),
      removeLogCapture_(
          platform::installClientLogCapture(core::clientLog(), platform.diagnostics, &platform.localStorage)),
      protocolV2Chosen_(readProtocolV2Chosen(platform.localStorage)),
      profile_(loadPlayerProfile(platform.localStorage)),
      profileEditor_(profile_),
      roomServiceHttpBase_(core::roomServiceHttpBase(platform.locationOrigin)),
      uiPreferences_(cards::loadUiPreferences(&platform.localStorage)),
      catalogClient_(platform.http, platform.timers),
      display_(&platform.localStorage) {
  // Every persisted record is read once, here; the catalogue for the deck pages starts loading at once
  // and, once loaded, feeds the card image prefetch.
  deckService_ = std::make_unique<cards::DeckService>(
      &platform.localStorage, platform.timers, catalogClient_,
      cards::DeckServiceOptions{cards::catalogServer(uiPreferences_, roomServiceHttpBase_)});
  // Restoring the panel needs the working deck, so the deck service has to be built first.
  deckLibrary_ = cards::restoreDeckLibraryPanel(cards::loadDeckLibrary(&platform.localStorage), uiPreferences_,
                                                deckService_->deck());
  deckBuilder_ = std::make_unique<DeckBuilderPage>(
      DeckBuilderServices{platform.localStorage, platform.timers, platform.random, platform.hostBridge.get()},
      *deckService_, deckLibrary_, uiPreferences_, roomServiceHttpBase_, [this] { changed(); });
  // Starts with an empty list; deckServiceChanged supplies the items once a catalogue is there.
  imagePrefetch_ = std::make_unique<cards::CardImagePrefetchController>(
      platform.hostBridge.get(), std::vector<cards::PrefetchItem>{}, [this] { changed(); });
  deckService_->setOnChange([this] { deckServiceChanged(); });
  matchCatalog_ =
      std::make_unique<cards::MatchCatalogLoader>(catalogClient_, platform.timers, platform.hostBridge.get());
  matchCatalog_->setOnChange([this] { changed(); });
  // Called by hand to pick up a catalogue the service may have held before its callback was set.
  // Neither session holder exists yet, which is why updateMatchCatalog and syncV2Session return
  // early on null.
  deckServiceChanged();

  // These functions look up sessionHolder_ when they run, so they can be handed over before the
  // holder is built, but none of them may be called until it is.
  roomOperations_ = std::make_unique<RoomOperations>(
      RoomOperationsServices{[this](const cards::Deck& deck) { return sessionHolder_->submitDeck(deck); },
                             [this](bool ready) { return sessionHolder_->session().setReadyTracked(ready); },
                             [this](const std::string& deckId) {
                               auto services = libraryServices();
                               auto deck = cards::loadIntoWorkingDeck(deckLibrary_, deckId, services);
                               // A deck that could not be loaded leaves the working deck alone,
                               // and the false result reports it.
                               if (deck) deckService_->setDeckFromSnapshot(*deck);
                               return deck.has_value();
                             },
                             [this](const std::string& deckId, const cards::Deck& deck, const std::string& name) {
                               // Working deck, panel selection, name field and stored selection
                               // are set together. The fingerprint is taken from the same deck, so
                               // the stored selection matches what is now being edited.
                               deckService_->setDeckFromSnapshot(deck);
                               deckLibrary_.selectedDeckId = deckId;
                               deckLibrary_.nameField = name;
                               cards::selectDeck(&platform_.localStorage, deckId, cards::deckFingerprint(deck));
                             },
                             [this] {
                               auto services = libraryServices();
                               cards::chooseNoDeck(deckLibrary_, services);
                             },
                             [this](std::string notice) { deckLibrary_.notice = std::move(notice); }});
  // Worked out anew at each call, since the room can change between two edits. readyInRoom is
  // taken from the room's player list by our own player id and keeps its default outside a room.
  deckBuilder_->setDeckChangeGate([this] {
    const room::RoomGate gate = roomGate();
    DeckChangeGate result;
    if (gate.selectBlockedReason) result.forbiddenReason = std::string(*gate.selectBlockedReason);
    const RoomFacts facts = roomFacts();
    if (facts.roomView && facts.playerId) {
      for (const auto& player : facts.roomView->players) {
        if (player.id == *facts.playerId) result.readyInRoom = player.ready;
      }
    }
    return result;
  });
  issueReport_ = std::make_unique<IssueReportPage>(
      IssueReportServices{&platform.localStorage, platform.http, platform.timers, platform.random, core::clientLog(),
                          platform.environment, platform.hostBridge != nullptr},
      [this] { changed(); });
  // A change on the replay page can mean another recording or another frame, so the catalogue
  // inputs are brought up to date before the redraw.
  replays_ = std::make_unique<ReplayPage>(&platform.localStorage, platform.timers, [this] {
    updateReplayCatalog();
    changed();
  });
  // A loader of its own, so that viewing a recording does not replace the inputs of the running
  // match.
  replayCatalog_ =
      std::make_unique<cards::MatchCatalogLoader>(catalogClient_, platform.timers, platform.hostBridge.get());
  replayCatalog_->setOnChange([this] { changed(); });
  // While the holder is being built sessionHolder_ is still null, and sessionChanged ignores
  // reports. The call at the end of the constructor makes up for them.
  sessionHolder_ = std::make_unique<RoomSessionHolder>(platform, core::defaultRoomProtocolAddress(roomServiceHttpBase_),
                                                       [this] { sessionChanged(); });
  v2Table_ = std::make_unique<V2TablePage>(platform.http, [this] { changed(); });
  v2Table_->setImageAddress([this](const cards::CatalogCard& card) {
    return cards::cardImageAddress(platform_.hostBridge.get(), card.id, v2TableImageEndpoint(addressSources(), card.id),
                                   card.imageUrl);
  });
  v2::V2SessionOptions v2Defaults;
  v2Defaults.defaultServerUrl = core::defaultRoomProtocolAddress(roomServiceHttpBase_);
  v2Holder_ = std::make_unique<V2SessionHolder>(
      V2SessionHolderServices{platform.localStorage, platform.sockets, platform.timers}, std::move(v2Defaults),
      [this](const v2::V2SessionSnapshot& snapshot) {
        // The snapshot is boiled down to connection, room id and status name. Without a room the
        // last two stay empty, so leaving a v2 room also ends inMatch() for it.
        V2SessionFacts facts;
        facts.connected = snapshot.state.connectionStatus == v2::V2ConnectionStatus::Connected;
        if (snapshot.room) {
          facts.roomId = snapshot.room->roomId;
          facts.roomStatus = std::string(v2::roomStatusName(snapshot.room->status));
        }
        if (v2Table_) v2Table_->followState(snapshot);
        captureV2Frame(snapshot);
        // Comes last because it redraws; by then the table and the replay capture have taken in
        // the same snapshot.
        applyV2SessionFacts(std::move(facts));
      });
  sessionChanged();
}

ApplicationController::~ApplicationController() {
  // The v2 session stops before anything it reports to is gone.
  v2Holder_.reset();
  // Removed after the v2 session, so what that session logs while it stops is still captured.
  if (removeLogCapture_) removeLogCapture_();
}

v2::V2MatchAccess& ApplicationController::v2Match() {
  return *v2Holder_;
}

const v2::V2MatchAccess& ApplicationController::v2Match() const {
  return *v2Holder_;
}

void ApplicationController::setV2ServerAddress(std::string address) {
  if (address == v2ServerAddress_) {
    // The same address asked for again: connect anew if the session is not connected.
    v2Holder_->connect();
    changed();
    return;
  }
  // Stored before the sync, because syncV2Session reads it back through addressSources.
  v2ServerAddress_ = std::move(address);
  syncV2Session();
  changed();
}

// Called after anything that may alter the choice of interface or an address; it passes both on
// and leaves it to the holder what to do with them. Does nothing until the holder exists.
void ApplicationController::syncV2Session() {
  if (!v2Holder_) return;
  v2Holder_->configure(protocolV2Chosen_, v2SessionAddress(addressSources()));
}

std::string ApplicationController::v2CatalogueAddress() const {
  return v2TableCatalogueAddress(addressSources());
}

// Gathers every input that the address rules choose from, so callers share one picture of the
// current state. The null checks let it run during construction, when the holders or the deck
// service may not be there yet.
AddressSources ApplicationController::addressSources() const {
  AddressSources sources;
  sources.roomServiceHttpBase = roomServiceHttpBase_;
  sources.typedV2Address = v2ServerAddress_;
  if (sessionHolder_) sources.activeRoomAddress = sessionHolder_->session().activeServerUrl();
  // The deck service's own server wins when it is set; an empty one falls back to the server
  // derived from the preferences.
  sources.catalogueServer = deckService_ && !deckService_->options().serverAddress.empty()
                                ? deckService_->options().serverAddress
                                : cards::catalogServer(uiPreferences_, roomServiceHttpBase_);
  if (v2Holder_) sources.v2SessionAddress = v2Holder_->snapshot().reconnectUrl;
  sources.protocolV2Chosen = protocolV2Chosen_;
  return sources;
}

void ApplicationController::adoptV2PlayerName(const std::string& name) {
  const std::string trimmed(core::trimWhiteSpace(name));
  // A name of nothing but white space is ignored, and "  Ann " is adopted as "Ann".
  if (trimmed.empty()) return;
  PlayerProfile next = profile_;
  next.name = trimmed;
  const ProfileForm form{trimmed, std::string(avatarInfo(next.avatar).id), next.bio};
  // A name the profile refuses still names the player for this run.
  if (!validateProfileForm(form).profile || !saveProfile(next)) setPlayerName(trimmed);
}

// Unlike navigate, this sets the page directly and redraws even if the room page is already
// showing, since the room's content has changed.
void ApplicationController::leaveRoom() {
  leaveRoomSession();
  activePage_ = PageId::Room;
  changed();
}

void ApplicationController::leaveV2Room() {
  // The v2 facts are not cleared here; they are rewritten when the holder reports its next
  // snapshot.
  v2Holder_->leaveRoom();
  activePage_ = PageId::Room;
  changed();
}

IssueReportContext ApplicationController::issueReportContext() const {
  IssueReportContext context;
  context.serverAddress = issueReportAddress(addressSources());
  context.playerName = profile_.name;
  // Starts from the room session's values; the v2 branch below replaces them where it has
  // something better.
  context.roomId = currentRoom();
  if (const auto& session = sessionHolder_->session().state().session) context.playerId = session->playerId;
  context.inMatch = inMatch();
  if (protocolV2Chosen_) {
    // With the v2 interface the report names the v2 server, its room while a match runs and its seat.
    const auto& snapshot = v2Holder_->snapshot();
    // Outside a running v2 match the id from currentRoom() stays. With v2 room "B" at "playing"
    // the report names "B", even if the room session still holds room "A".
    if (v2Session_.roomStatus == "playing") context.roomId = v2Session_.roomId;
    if (snapshot.session) context.playerId = snapshot.session->playerId;
  }
  return context;
}

void ApplicationController::deckServiceChanged() {
  const cards::CatalogPtr& catalog = deckService_->catalog();
  // Compares pointers, so the prefetch list is rebuilt for a newly loaded catalogue and not on
  // each deck edit that also lands here.
  if (catalog && catalog != prefetchedCatalog_) {
    prefetchedCatalog_ = catalog;
    imagePrefetch_->setItems(cards::prefetchItemsFromCatalog(&catalog->cards));
    deckBuilder_->prepareSoon();
  }
  // The new catalogue may be reusable for the running match, and the catalogue server is among the
  // address sources, so both are refreshed before the redraw.
  updateMatchCatalog();
  syncV2Session();
  changed();
}

// The duel's catalogue follows the match (its server and catalogue version); a deck-page catalogue of
// the same version is reused. Card art comes from the catalogue server, which may differ from the
// room service.
void ApplicationController::updateMatchCatalog() {
  if (!matchCatalog_ || !sessionHolder_) return;
  const auto& duelProjection = sessionHolder_->session().state().duelProjection;
  // Without a duel the loader keeps its last inputs.
  if (!duelProjection) return;
  cards::MatchCatalogInputs inputs;
  inputs.serverAddress = sessionHolder_->session().activeServerUrl().value_or("");
  // The stamp names the exact catalogue the match was started with; the deck-page catalogue is
  // only offered as a candidate next to it.
  inputs.stamp = cards::CatalogStamp{duelProjection->match.dataVersion, duelProjection->match.catalogDigest};
  inputs.reusableCatalog = deckService_->catalog();
  inputs.imageServerBase = app::cardImageServerBase(addressSources());
  matchCatalog_->setInputs(std::move(inputs));
}

std::string ApplicationController::cardImageServerBase() const {
  return app::cardImageServerBase(addressSources());
}

void ApplicationController::pauseImagePrefetch() {
  imagePrefetch_->pause();
  changed();
}

void ApplicationController::resumeImagePrefetch() {
  imagePrefetch_->resume();
  changed();
}

void ApplicationController::changed() {
  // No callback may be registered yet, for example during construction; the state then changes
  // without a redraw.
  if (onChange_) onChange_();
}

void ApplicationController::navigate(PageId page) {
  // Choosing the page already shown is no change, so playback is not stopped and nothing is
  // redrawn.
  if (activePage_ == page) return;
  // Playback belongs to the replay page: it stops when the player goes elsewhere.
  if (activePage_ == PageId::Replays) replays_->pageClosed();
  activePage_ = page;
  changed();
}

void ApplicationController::leaveRoomSession() {
  // Leaving forgets the room: the facts mirrored from the session go with it.
  if (sessionHolder_) sessionHolder_->leave();
  // Cleared after leave(), since a report made while leaving would fill the facts again. Resetting
  // the key as well lets joining the same room again move the player to its page.
  roomSession_ = {};
  lastRoomKey_.reset();
}

void ApplicationController::exit() {
  // The room is left and the home page shown before the host is asked, so a refused exit finds the
  // client in a settled state.
  leaveRoomSession();
  activePage_ = PageId::Home;
  changed();
  platform::requestClientExit(platform_.hostBridge.get(), [this](platform::ExitRequest outcome, const std::string&) {
    // Other outcomes need no message; on failure the client keeps running and must say so.
    if (outcome != platform::ExitRequest::Failed) return;
    exitAlert_ = std::string(kExitFailedAlert);
    changed();
  });
}

void ApplicationController::toggleMatchInterface() {
  const bool next = !protocolV2Chosen_;
  // Written first: if the choice cannot be stored, the interface stays as it is and no redraw
  // follows.
  if (!writeProtocolV2Chosen(platform_.localStorage, next)) return;
  protocolV2Chosen_ = next;
  syncV2Session();
  changed();
}

bool ApplicationController::saveProfile(const PlayerProfile& profile) {
  // The profile is turned back into form text, with the avatar as its id, because saving and
  // validating both work on the form.
  const ProfileForm form{profile.name, std::string(avatarInfo(profile.avatar).id), profile.bio};
  if (!savePlayerProfile(platform_.localStorage, form)) return false;
  // Takes the profile as validation returns it, so memory holds the validated form of what was
  // saved; the argument is used if validation gives none.
  profile_ = validateProfileForm(form).profile.value_or(profile);
  changed();
  return true;
}

void ApplicationController::editProfileName(std::string name) {
  profileEditor_.editName(std::move(name));
  changed();
}

void ApplicationController::editProfileAvatar(Avatar avatar) {
  profileEditor_.editAvatar(avatar);
  changed();
}

void ApplicationController::editProfileBio(std::string bio) {
  profileEditor_.editBio(std::move(bio));
  changed();
}

void ApplicationController::submitProfileForm() {
  // The editor decides whether to call saveProfile. The redraw follows in either case, as a
  // refused form may have something to show.
  profileEditor_.submit([this](const PlayerProfile& profile) { return saveProfile(profile); });
  changed();
}

// Changes the name in memory without writing it to storage. The editor is reset to the new profile
// so that its form does not go on showing the old name.
void ApplicationController::setPlayerName(std::string name) {
  if (profile_.name == name) return;
  profile_.name = std::move(name);
  profileEditor_.reset(profile_);
  changed();
}

bool ApplicationController::connected() const {
  // Answers for the chosen interface alone; an open room session does not count while v2 is
  // chosen. The older protocol also needs its handshake, not just an open socket.
  if (protocolV2Chosen_) return v2Session_.connected;
  return roomSession_.socketConnected && roomSession_.handshakeComplete;
}

// Looks at both sessions whichever interface is chosen, so switching the interface does not hide a
// running match.
bool ApplicationController::inMatch() const {
  return roomSession_.duelProjectionHeld || roomSession_.roomStatus == "playing" || v2Session_.roomStatus == "playing";
}

std::optional<std::string> ApplicationController::currentRoom() const {
  // The room session has precedence when both hold a room.
  if (roomSession_.roomId) return roomSession_.roomId;
  return v2Session_.roomId;
}

void ApplicationController::applyRoomSessionFacts(RoomSessionFacts facts) {
  roomSession_ = std::move(facts);
  // The unit separator cannot occur in ids or statuses, so the joined key is unambiguous.
  const std::string key = roomSession_.roomId.value_or("") + '\x1f' + roomSession_.roomStatus.value_or("") + '\x1f' +
                          roomSession_.duelMatchId.value_or("");
  // The page follows the room when id, status or match changes, not on every report. Room "r1"
  // waiting gives "r1", "waiting" and an empty match; a chat message leaves that key as it was, so
  // a player who has gone to the settings stays there.
  if (key != lastRoomKey_) {
    lastRoomKey_ = key;
    // Without a room the key is recorded but the page is left alone.
    if (roomSession_.roomId) {
      // A held duel projection counts as playing even if the room status has not caught up.
      if (roomSession_.duelProjectionHeld || roomSession_.roomStatus == "playing") {
        activePage_ = PageId::GameTable;
      } else if (roomSession_.roomStatus == "waiting") {
        activePage_ = PageId::Room;
      }
    }
  }
  changed();
}

void ApplicationController::applyV2SessionFacts(V2SessionFacts facts) {
  v2Session_ = std::move(facts);
  // The catalogue is asked for as soon as a v2 room is known, so the table need not wait until it
  // is opened.
  if (v2Session_.roomId && v2Table_) v2Table_->ensureCatalogue(v2CatalogueAddress());
  changed();
}

cards::DeckLibraryServices ApplicationController::libraryServices() {
  return {&platform_.localStorage, &platform_.localStorage, platform_.timers, platform_.random};
}

void ApplicationController::changeDisplaySettings(const DisplaySettings& next) {
  // The result is not needed: after a failure the holder keeps the old settings and an error, and
  // the redraw shows both.
  display_.change(next);
  changed();
}

void ApplicationController::connectRoomService(const std::string& address) {
  sessionHolder_->connect(address);
  changed();
}

void ApplicationController::createRoomProtocolRoom(const std::string& nickname, const std::string& rulesetId) {
  sessionHolder_->createRoom(nickname, rulesetId, std::nullopt);
  changed();
}

void ApplicationController::joinRoomProtocolRoom(const std::string& nickname, const std::string& roomId) {
  sessionHolder_->joinRoom(nickname, roomId);
  changed();
}

void ApplicationController::clearRoomError() {
  sessionHolder_->clearLastError();
  changed();
}

bool ApplicationController::sendRoomChat(const std::string& text) {
  // The answer goes back to the caller, so the view can tell a message that was sent from one that
  // was not. The redraw happens either way.
  const bool sent = sessionHolder_->session().sendChat(text);
  changed();
  return sent;
}

void ApplicationController::syncRoomEvents() {
  sessionHolder_->session().syncEvents();
  changed();
}

void ApplicationController::playRoomCard(const std::string& instanceId) {
  sessionHolder_->session().playCard(instanceId);
  changed();
}

void ApplicationController::passRoomTurn() {
  sessionHolder_->session().pass();
  changed();
}

bool ApplicationController::submitDuelCommand(const core::Json& command) {
  const bool sent = sessionHolder_->session().submitDuelCommand(command);
  changed();
  return sent;
}

bool ApplicationController::submitDuelPacket(const core::Json& packet) {
  const bool sent = sessionHolder_->session().submitDuelCommandPacket(packet);
  changed();
  return sent;
}

// Collects what the room rules need from the session in one struct. Several members are pointers
// to the session's data, not copies, so take fresh facts for each decision and do not keep them
// across a session change.
RoomFacts ApplicationController::roomFacts() const {
  RoomFacts facts;
  const auto& state = sessionHolder_->session().state();
  // Both are needed: between connecting and the end of the handshake the room counts as neither
  // connected nor reconnecting.
  facts.connected = state.status == room::SessionStatus::Connected && state.handshakeReady;
  facts.reconnecting =
      state.status == room::SessionStatus::Connecting || state.status == room::SessionStatus::Reconnecting;
  facts.roomId = sessionHolder_->roomId();
  if (state.session) facts.playerId = state.session->playerId;
  facts.serverUrl = sessionHolder_->session().activeServerUrl();
  if (const auto& view = sessionHolder_->roomView()) facts.roomView = &*view;
  facts.roomRequestPending = sessionHolder_->roomRequestPending();
  if (const auto& receipt = sessionHolder_->lastRoomRequestReceipt()) facts.lastReceipt = &*receipt;
  if (const auto& failure = sessionHolder_->lastRoomRequestFailure()) facts.lastFailure = &*failure;
  facts.errorRevision = sessionHolder_->errorRevision();
  if (state.ownerDeckConfirmation) facts.ownerDeckConfirmation = &*state.ownerDeckConfirmation;
  return facts;
}

room::RoomGate ApplicationController::roomGate() const {
  // The verdict depends on the working deck as well as the room, so an edit to the deck can change
  // it without any message from the server.
  return roomOperations_->gate(roomFacts(), deckService_->deck());
}

void ApplicationController::submitCurrentDeck() {
  roomOperations_->submitCurrentDeck(roomFacts(), deckService_->deck());
  changed();
}

void ApplicationController::toggleReady() {
  roomOperations_->toggleReady(roomFacts(), deckService_->deck());
  changed();
}

void ApplicationController::selectLibraryDeck(const std::optional<std::string>& deckId) {
  std::optional<LibraryDeckRef> deck;
  if (deckId) {
    for (const auto& entry : deckLibrary_.library.decks) {
      // An id that is no longer in the library leaves `deck` empty while `deckId` is still passed
      // on, which keeps an unknown deck distinct from choosing none.
      if (entry.id == *deckId) deck = LibraryDeckRef{entry.id, entry.name, entry.deck};
    }
  }
  roomOperations_->selectDeck(roomFacts(), deckService_->deck(), deckId, deck);
  changed();
}

// Gives the first reason that applies, from the catalogue through the room's rules to the player's
// own ready state. No value means that a starter deck may be loaded.
std::optional<std::string> ApplicationController::starterDeckBlockedReason() const {
  if (deckService_->catalogStatus() != cards::CatalogStatus::Ready || !deckService_->catalog()) {
    return "卡牌目录加载完成后才能载入预组。";
  }
  const room::RoomGate gate = roomGate();
  if (gate.selectBlockedReason) return std::string(*gate.selectBlockedReason);
  const RoomFacts facts = roomFacts();
  if (facts.roomView && facts.playerId) {
    for (const auto& player : facts.roomView->players) {
      if (player.id == *facts.playerId && player.ready) return "已准备，取消准备后才能载入预组。";
    }
  }
  return std::nullopt;
}

void ApplicationController::loadStarterDeck(std::string_view starterDeckId) {
  // Checked again here because the state may have changed since the button was drawn. It also
  // guarantees the catalogue that the next line dereferences.
  if (starterDeckBlockedReason()) return;
  const auto resolution = cards::resolveStarterDeck(starterDeckId, deckService_->catalog()->cards);
  if (!resolution) return;
  // A deck with missing printings would be refused by the room anyway; never load part of one.
  if (!resolution->missing.empty()) {
    // With three printings missing the notice says 3, and the working deck and the selection stay
    // untouched.
    deckLibrary_.notice = "目录缺少 " + std::to_string(resolution->missing.size()) + " 个预组印刷，未载入。";
    changed();
    return;
  }
  cards::Deck deck;
  for (const cards::DeckZone zone : cards::kDeckZones)
    deck.zone(zone) = cards::zoneFromEntries(resolution->deck.zone(zone));
  auto services = libraryServices();
  // A starter deck is not a library entry, so the library selection is dropped before the new deck
  // is put in place. Name field and notice are written last, so they describe the deck just
  // loaded.
  cards::chooseNoDeck(deckLibrary_, services);
  deckService_->setDeckFromSnapshot(deck);
  deckLibrary_.nameField = std::string(starterDeckId);
  deckLibrary_.notice = "已载入预组 " + std::string(starterDeckId) + "。";
  changed();
}

void ApplicationController::selectHandCard(const std::string& instanceId) {
  selectedHandCard_ = instanceId;
  changed();
}

void ApplicationController::respondToPrompt(const std::string& promptId, const std::string& optionId,
                                            std::int64_t stateVersion) {
  // One answer at a time: a second click is dropped while the first is pending. sessionChanged
  // releases the lock when the prompt is gone or a new error arrives.
  if (pendingPromptOption_) return;
  pendingPromptOption_ = optionId;
  sessionHolder_->session().respondPrompt(promptId, optionId, stateVersion);
  changed();
}

std::optional<room::PlayableView> ApplicationController::foundationView() const {
  const auto& projection = sessionHolder_->projection();
  const auto& session = sessionHolder_->session();
  // Both are required, because the view is drawn from the side of the session's own player.
  if (!projection || !session.state().session) return std::nullopt;
  return room::playableView(&*projection, session.state().session->playerId, session.connectionStatus(),
                            sessionHolder_->commandPending());
}

// A selection is not stored as given: keepSelectionValid first checks it against the current
// projection and view, so a choice the state no longer allows does not linger.
void ApplicationController::setFoundationSelection(room::FoundationSelection selection) {
  const auto& projection = sessionHolder_->projection();
  foundationSelection_ =
      room::keepSelectionValid(projection ? &*projection : nullptr, foundationView(), std::move(selection));
  changed();
}

void ApplicationController::toggleFoundationTarget(const std::string& key) {
  const auto view = foundationView();
  if (!view) return;
  // Goes through the setter so the toggled selection is checked in the same way, and the redraw
  // comes from there.
  setFoundationSelection(room::toggleTarget(*view, foundationSelection_, key));
}

void ApplicationController::submitFoundationSelection() {
  const auto view = foundationView();
  if (!view) return;
  const auto command = room::buildCommand(*view, foundationSelection_);
  if (!command) return;
  // The selection is emptied once the session has taken the command; if it did not, the player's
  // choice stays for another try.
  if (sessionHolder_->session().submitPlayerCommand(*command)) foundationSelection_ = {};
  changed();
}

room::ConcedeAllowance ApplicationController::concedeAllowance() const {
  // When the foundation view exists its rule decides alone, even if it refuses.
  if (auto view = foundationView()) return room::concedeAllowance(view);
  // The room match panels of a projection the foundation view cannot show keep their own, looser rule.
  const auto& projection = sessionHolder_->projection();
  const RoomFacts facts = roomFacts();
  // Needs a ready connection, a match that has not ended, our own seat in it and no command still
  // under way. If one fails, for example when the phase is "ended", the reason text is set;
  // otherwise it is empty.
  const bool allowed = facts.connected && projection && projection->phase != "ended" && facts.playerId &&
                       projection->player(*facts.playerId) && !sessionHolder_->commandPending();
  return {allowed, allowed ? std::string() : std::string(room::kConcedeNoMatch)};
}

void ApplicationController::setConcedeConfirmationOpen(bool open) {
  concedeConfirmationOpen_ = open;
  changed();
}

void ApplicationController::setTableConcedeConfirmationOpen(bool open) {
  tableConcedeConfirmationOpen_ = open;
  changed();
}

void ApplicationController::concede() {
  // Asked again at the moment of conceding, since the match may have ended while a confirmation
  // was open.
  if (!concedeAllowed()) return;
  sessionHolder_->session().concede();
  changed();
}

void ApplicationController::sessionChanged() {
  // The holder reports while it is being built; everything below reads it.
  if (!sessionHolder_) return;
  // Room operations look at the new facts first, before the forms and pages below are brought up
  // to date.
  roomOperations_->evaluate(roomFacts());

  const auto& projection = sessionHolder_->projection();
  // The selected card must still be in our own hand. Once it is played, or the projection or
  // session is gone, nothing matches and the selection is dropped.
  if (selectedHandCard_) {
    bool inHand = false;
    const auto& state = sessionHolder_->session().state();
    if (projection && state.session) {
      if (const auto* self = projection->player(state.session->playerId)) {
        for (const auto& card : self->hand) inHand = inHand || card.instanceId == *selectedHandCard_;
      }
    }
    if (!inHand) selectedHandCard_.reset();
  }
  // With no prompt left there is nothing to wait for, so the next one can be answered.
  if (!projection || !projection->prompt) pendingPromptOption_.reset();
  foundationSelection_ =
      room::keepSelectionValid(projection ? &*projection : nullptr, foundationView(), std::move(foundationSelection_));
  // Compares a revision and not the text, so the same error occurring twice is logged twice, while
  // a report without a new error logs nothing.
  if (sessionHolder_->errorRevision() != seenErrorRevision_) {
    seenErrorRevision_ = sessionHolder_->errorRevision();
    // What the player was told goes to the client log too, for an issue report.
    if (const auto& error = sessionHolder_->lastError()) core::logWarning("room-session", *error);
    // An error may mean that the answer was refused, so the player can choose again.
    pendingPromptOption_.reset();
  }
  // The forms follow the session here, never while a view is built: a render only reads.
  chatCompose_.follow(sessionHolder_->roomId());
  ConnectionPanelInputs connection;
  connection.activeServerUrl = sessionHolder_->session().activeServerUrl();
  connection.storedSession = sessionHolder_->storedSession();
  connection.defaultAddress = core::webSocketBase(roomServiceHttpBase_);
  syncConnectionForm(connectionForm_, connection);
  updateMatchCatalog();
  captureLegacyFrame();
  syncV2Session();
  // Comes last because it may switch the page and redraws; the table then opens on forms,
  // selection and catalogue inputs that already match the session.
  applyRoomSessionFacts(roomSessionFacts(*sessionHolder_));
}

// --- replays ------------------------------------------------------------------------------------------

// Every duel projection the room session accepted, as it was received.
void ApplicationController::captureLegacyFrame() {
  const auto& state = sessionHolder_->session().state();
  std::optional<std::string> roomId;
  if (state.duelProjectionContext) roomId = state.duelProjectionContext->roomId;
  // Counted before the capture is moved away, so that the comparison below can tell whether a
  // frame was added.
  const std::size_t before = legacyCapture_.frames.size();
  v2::LegacyCaptureStep step =
      v2::legacyCaptureStep(std::move(legacyCapture_), state.duelProjectionReceived.get(), roomId);
  legacyCapture_ = std::move(step.capture);
  // Kept after the room is left, because saving the recording later still needs the id.
  if (state.duelProjectionReceived && roomId) legacyCaptureRoomId_ = roomId;
  // Passes on a notice that differs from the one shown, so an unchanged notice does not touch the
  // replay page at each report.
  if (step.notice && step.notice != replays_->notice()) replays_->setNotice(step.notice);
  if (legacyCapture_.frames.size() != before) changed();
}

void ApplicationController::captureV2Frame(const v2::V2SessionSnapshot& snapshot) {
  std::optional<std::string> roomId, playerId;
  if (snapshot.room) roomId = snapshot.room->roomId;
  if (snapshot.session) {
    // Without a room snapshot the session's own room id is used, so a capture can still be tied to
    // its room.
    if (!roomId) roomId = snapshot.session->roomId;
    playerId = snapshot.session->playerId;
  }
  const std::size_t before = v2Capture_ ? v2Capture_->frames.size() : 0;
  // The step takes over the old capture and returns the one to continue with, which has to be
  // stored back before anything reads it again.
  v2::V2CaptureStep step = v2::v2CaptureStep(std::move(v2Capture_), roomId, playerId, snapshot.state.projection.get(),
                                             snapshot.state.events);
  v2Capture_ = std::move(step.capture);
  if (step.notice && step.notice != replays_->notice()) replays_->setNotice(step.notice);
  if ((v2Capture_ ? v2Capture_->frames.size() : 0) != before) changed();
}

// The two kinds have different rules: a v2 capture must be finished, while an older one needs at
// least one frame and a known room id and may be saved in mid-match.
bool ApplicationController::canSaveCurrentReplay() const {
  if (protocolV2Chosen_) return v2Capture_ && v2::isFinished(*v2Capture_);
  return !legacyCapture_.frames.empty() && legacyCaptureRoomId_.has_value();
}

void ApplicationController::saveCurrentReplay() {
  // Also guards the two dereferences below, as a true answer means that the capture or room id in
  // question is present.
  if (!canSaveCurrentReplay()) return;
  const std::string savedAt = core::isoTime(platform_.timers.now());
  replays_->save(protocolV2Chosen_ ? v2::v2Recording(*v2Capture_, savedAt)
                                   : v2::legacyRecording(legacyCapture_, *legacyCaptureRoomId_, savedAt));
}

// The replay page's duel table resolves its cards from the catalogue of the recorded match.
void ApplicationController::updateReplayCatalog() {
  // The replay page can report before the session holder is built; there is nothing to resolve
  // then.
  if (!replayCatalog_ || !sessionHolder_) return;
  const v2::ReplayRecording* recording = replays_->selectedRecording();
  // The inputs set here serve recordings of the older duel; a v2 recording leaves the loader as it
  // was.
  if (!recording || recording->isV2()) return;
  // The match data is read from the frame now shown. An index without a frame keeps the previous
  // inputs.
  const core::Json* frame = recording->frameAt(replays_->currentIndex());
  if (!frame) return;
  const core::Json& match = core::member(*frame, "match");
  cards::MatchCatalogInputs inputs;
  const AddressSources sources = addressSources();
  inputs.serverAddress = matchCatalogueAddress(sources);
  // Version and digest come from the recording itself, so an old match asks for the catalogue it
  // was played with, even when the deck pages hold a newer one.
  inputs.stamp = cards::CatalogStamp{std::string(core::textOf(core::member(match, "dataVersion"))),
                                     std::string(core::textOf(core::member(match, "catalogDigest")))};
  inputs.reusableCatalog = deckService_->catalog();
  inputs.imageServerBase = app::cardImageServerBase(sources);
  replayCatalog_->setInputs(std::move(inputs));
}

}  // namespace lumenfall::app
