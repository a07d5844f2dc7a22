// The one long-lived object of the client application: it owns what every page reads, offers the
// operations pages may call, and tells the renderer when anything changed.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include <memory>

#include "client/app/decks/deck_builder_page.h"
#include "client/app/diagnostics/issue_report_page.h"
#include "client/app/profile/player_profile.h"
#include "client/app/profile/profile_editor.h"
#include "client/app/protocol_v2/v2_session_facts.h"
#include "client/app/protocol_v2/v2_table_page.h"
#include "client/app/replays/replay_page.h"
#include "client/app/room_protocol/chat_panel.h"
#include "client/app/room_protocol/connection_panel.h"
#include "client/app/room_protocol/room_operations.h"
#include "client/app/room_protocol/room_session_facts.h"
#include "client/app/settings/display_settings.h"
#include "client/app/shell/pages.h"
#include "client/app/shell/service_addresses.h"
#include "client/cards/card_catalog_client.h"
#include "client/cards/deck_library_actions.h"
#include "client/cards/deck_service.h"
#include "client/cards/image_prefetch.h"
#include "client/cards/match_catalog_loader.h"
#include "client/cards/ui_preferences.h"
#include "client/duel/duel_table.h"
#include "client/platform/platform.h"
#include "client/room/foundation_match_model.h"
#include "client/v2/match_access.h"
#include "client/v2/replay_capture.h"

namespace lumenfall::app {

inline constexpr std::string_view kExitFailedAlert = "客户端未能关闭，请使用窗口关闭按钮退出。";

class RoomSessionHolder;
class V2SessionHolder;

class ApplicationController {
 public:
  explicit ApplicationController(platform::Platform& platform);
  ~ApplicationController();
  ApplicationController(const ApplicationController&) = delete;
  ApplicationController& operator=(const ApplicationController&) = delete;

  // Runs after every change a view may show.
  void setOnChange(std::function<void()> onChange) { onChange_ = std::move(onChange); }

  PageId activePage() const { return activePage_; }
  void navigate(PageId page);
  // Leaves the room session, opens home and asks the host to close the program.
  void exit();
  const std::optional<std::string>& exitAlert() const { return exitAlert_; }

  bool protocolV2Chosen() const { return protocolV2Chosen_; }
  // Writes the new choice first; the choice changes only if the write succeeded.
  void toggleMatchInterface();

  // The protocol v2 session as the lobby and the table use it; every snapshot it publishes
  // re-renders the page.
  v2::V2MatchAccess& v2Match();
  const v2::V2MatchAccess& v2Match() const;
  // The address typed on the protocol v2 table; it comes before every other known address.
  const std::string& v2ServerAddress() const { return v2ServerAddress_; }
  void setV2ServerAddress(std::string address);
  // The v2 table's own state, and the catalogue address it loads its card names from.
  V2TablePage& v2Table() { return *v2Table_; }
  std::string v2CatalogueAddress() const;
  // The address the v2 lobby's field shows.
  std::string v2DisplayedAddress() const { return app::v2DisplayedAddress(addressSources()); }
  // After a v2 create or join: the name becomes the profile's name, saved when the profile check takes it.
  void adoptV2PlayerName(const std::string& name);
  // Forgets the stored seat, gives it up and shows the room page.
  void leaveV2Room();
  // Forgets the room-protocol room this client holds (its seat stays with the service until it times out).
  void leaveRoom();

  const PlayerProfile& profile() const { return profile_; }
  const ProfileEditor& profileEditor() const { return profileEditor_; }
  void editProfileName(std::string name);
  void editProfileAvatar(Avatar avatar);
  void editProfileBio(std::string bio);
  // Writes first; the profile in memory changes only when the write succeeded.
  bool saveProfile(const PlayerProfile& profile);
  void submitProfileForm();
  // Another page changed the player name (typing a nickname before joining a room).
  void setPlayerName(std::string name);

  // Derived facts shown by the frame and the home page.
  bool connected() const;
  bool inMatch() const;
  std::optional<std::string> currentRoom() const;
  std::size_t deckCount() const { return deckLibrary_.library.decks.size(); }
  const std::string& playerName() const { return profile_.name; }
  bool roomProtocolRoomOpen() const { return roomSession_.roomId.has_value(); }

  // The room service's HTTP base address for this run (catalogue and /api requests by default).
  const std::string& roomServiceHttpBase() const { return roomServiceHttpBase_; }
  // The HTTP base that serves `/api/card-images/…`: the catalogue server, which need not be the room
  // service the match runs on (the images belong to the catalogue the cards came from).
  std::string cardImageServerBase() const;
  const cards::UiPreferences& uiPreferences() const { return uiPreferences_; }
  cards::DeckService& deckService() { return *deckService_; }
  const cards::DeckService& deckService() const { return *deckService_; }
  const cards::DeckLibraryPanel& deckLibrary() const { return deckLibrary_; }
  DeckBuilderPage& deckBuilder() { return *deckBuilder_; }
  const cards::CardImagePrefetchController& imagePrefetch() const { return *imagePrefetch_; }
  void pauseImagePrefetch();
  void resumeImagePrefetch();

  const DisplaySettings& displaySettings() const { return display_.settings(); }
  const std::optional<std::string>& displaySettingsError() const { return display_.error(); }
  void changeDisplaySettings(const DisplaySettings& next);

  // The room-protocol session and what the room pages keep beside it, to read; pages change it only
  // through the operations below, each of which re-renders.
  const RoomSessionHolder& sessionHolder() const { return *sessionHolder_; }
  void connectRoomService(const std::string& address);
  void createRoomProtocolRoom(const std::string& nickname, const std::string& rulesetId);
  void joinRoomProtocolRoom(const std::string& nickname, const std::string& roomId);
  void clearRoomError();
  bool sendRoomChat(const std::string& text);
  void syncRoomEvents();
  void playRoomCard(const std::string& instanceId);
  void passRoomTurn();
  bool submitDuelCommand(const core::Json& command);
  bool submitDuelPacket(const core::Json& packet);
  RoomFacts roomFacts() const;
  room::RoomGate roomGate() const;
  void submitCurrentDeck();
  void toggleReady();
  void selectLibraryDeck(const std::optional<std::string>& deckId);
  // Why a built-in starter deck cannot go into the working deck now; none when it can.
  std::optional<std::string> starterDeckBlockedReason() const;
  // Puts the starter deck, resolved against the loaded catalogue, into the working deck as the draft.
  void loadStarterDeck(std::string_view starterDeckId);
  ChatComposeState& chatCompose() { return chatCompose_; }
  ConnectionFormState& connectionForm() { return connectionForm_; }
  const std::optional<std::string>& selectedHandCard() const { return selectedHandCard_; }
  void selectHandCard(const std::string& instanceId);
  const std::optional<std::string>& pendingPromptOption() const { return pendingPromptOption_; }
  void respondToPrompt(const std::string& promptId, const std::string& optionId, std::int64_t stateVersion);
  // The foundation match view of the held projection, when the player is one of its players.
  std::optional<room::PlayableView> foundationView() const;
  const room::FoundationSelection& foundationSelection() const { return foundationSelection_; }
  // Kept consistent with the projection: what it no longer offers is dropped on the way in.
  void setFoundationSelection(room::FoundationSelection selection);
  void toggleFoundationTarget(const std::string& key);
  // Sends the command the selection stands for, if any, and starts the next choice from nothing.
  void submitFoundationSelection();
  room::ConcedeAllowance concedeAllowance() const;
  bool concedeAllowed() const { return concedeAllowance().allowed; }
  // The match controls and the table's own concede button each ask on their own.
  bool concedeConfirmationOpen() const { return concedeConfirmationOpen_; }
  void setConcedeConfirmationOpen(bool open);
  bool tableConcedeConfirmationOpen() const { return tableConcedeConfirmationOpen_; }
  void setTableConcedeConfirmationOpen(bool open);
  void concede();
  platform::HostBridge* hostBridge() const { return platform_.hostBridge.get(); }
  // The card names and art of the duel on screen, and what the duel table keeps between renders.
  cards::MatchCatalogLoader& matchCatalog() { return *matchCatalog_; }
  duel::DuelTableState& duelTable() { return duelTable_; }
  std::int64_t nowMs() const { return static_cast<std::int64_t>(platform_.timers.now()); }
  // Form fields changed: only a new render is needed.
  void rerender() { changed(); }

  // The replay library and page; the captures of the match being watched feed "保存回放".
  ReplayPage& replays() { return *replays_; }
  cards::MatchCatalogLoader& replayCatalog() { return *replayCatalog_; }
  duel::DuelTableState& replayTable() { return replayTable_; }
  bool canSaveCurrentReplay() const;
  void saveCurrentReplay();

  // The issue report page and what it is given: the server in use, the player, the room and match.
  IssueReportPage& issueReport() { return *issueReport_; }
  IssueReportContext issueReportContext() const;

  // The sessions' notifications arrive here; moves the player when the room or match changes.
  void applyRoomSessionFacts(RoomSessionFacts facts);
  void applyV2SessionFacts(V2SessionFacts facts);

 private:
  void changed();
  void leaveRoomSession();
  void deckServiceChanged();
  void sessionChanged();
  void updateMatchCatalog();
  cards::DeckLibraryServices libraryServices();
  // Gives the protocol v2 holder the switch and the preferred address as they are now.
  void syncV2Session();
  // What every address preference is chosen from, as it is now.
  AddressSources addressSources() const;
  void captureLegacyFrame();
  void captureV2Frame(const v2::V2SessionSnapshot& snapshot);
  void updateReplayCatalog();

  platform::Platform& platform_;
  // Installed before anything else is read or shown, so the log holds every problem of the start.
  std::function<void()> removeLogCapture_;
  std::function<void()> onChange_;
  PageId activePage_ = PageId::Home;
  std::optional<std::string> exitAlert_;
  bool protocolV2Chosen_;
  PlayerProfile profile_;
  ProfileEditor profileEditor_;
  RoomSessionFacts roomSession_;
  V2SessionFacts v2Session_;
  std::string roomServiceHttpBase_;
  cards::UiPreferences uiPreferences_;
  cards::CardCatalogClient catalogClient_;
  std::unique_ptr<cards::DeckService> deckService_;
  cards::DeckLibraryPanel deckLibrary_;
  std::unique_ptr<DeckBuilderPage> deckBuilder_;
  std::unique_ptr<cards::CardImagePrefetchController> imagePrefetch_;
  DisplaySettingsHolder display_;
  std::unique_ptr<RoomOperations> roomOperations_;
  std::unique_ptr<IssueReportPage> issueReport_;
  ChatComposeState chatCompose_;
  ConnectionFormState connectionForm_;
  std::optional<std::string> selectedHandCard_;
  std::optional<std::string> pendingPromptOption_;
  std::uint64_t seenErrorRevision_ = 0;
  bool concedeConfirmationOpen_ = false;
  bool tableConcedeConfirmationOpen_ = false;
  room::FoundationSelection foundationSelection_;
  std::unique_ptr<cards::MatchCatalogLoader> matchCatalog_;
  duel::DuelTableState duelTable_;
  // Before the sessions: their first reports may already be captured.
  std::unique_ptr<ReplayPage> replays_;
  std::unique_ptr<cards::MatchCatalogLoader> replayCatalog_;
  duel::DuelTableState replayTable_;
  v2::LegacyCapture legacyCapture_;
  std::optional<std::string> legacyCaptureRoomId_;
  std::optional<v2::V2Capture> v2Capture_;
  // Created last: it may resume a stored session and report while being built.
  std::unique_ptr<RoomSessionHolder> sessionHolder_;
  std::string v2ServerAddress_;
  // Before the v2 session: its first snapshot may already ask for the table catalogue.
  std::unique_ptr<V2TablePage> v2Table_;
  // Created after the room session, whose address it may use.
  std::unique_ptr<V2SessionHolder> v2Holder_;
  // The catalogue the image prefetch was last given, so a reload of the same one starts nothing new.
  cards::CatalogPtr prefetchedCatalog_;
  // Room id, room status and duel match id as last seen: automatic navigation acts on changes only.
  std::optional<std::string> lastRoomKey_;
};

}  // namespace lumenfall::app
