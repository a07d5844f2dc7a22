/*
 * Holds the client's long-lived state and decides which page is on screen. The constructor reads
 * the stored records and then builds the deck service, library panel, builder page and image
 * prefetch in that order, since the later ones take the earlier ones as arguments. Public
 * operations change a member and then call changed(), which runs the owner's callback. Facts about
 * the two kinds of session are pushed in from outside and copied whole, and connected(), inMatch()
 * and currentRoom() answer from those copies.
 */
#include "client/app/application_controller.h"

#include "client/app/match_interface.h"
#include "client/cards/deck_library.h"
#include "client/room/room_service_address.h"

namespace lumenfall::app {

ApplicationController::ApplicationController(platform::Platform& platform)
    : platform_(platform),
      protocolV2Chosen_(readProtocolV2Chosen(platform.localStorage)),
      profile_(loadPlayerProfile(platform.localStorage)),
      profileEditor_(profile_),
      roomServiceHttpBase_(room::roomServiceHttpBase(platform.locationOrigin)),
      uiPreferences_(loadUiPreferences(&platform.localStorage)),
      catalogClient_(platform.http, platform.timers) {
  // Every persisted record is read once, here; the catalogue for the deck pages starts loading at once
  // and, once loaded, feeds the card image prefetch.
  deckService_ = std::make_unique<cards::DeckService>(
      &platform.localStorage, platform.timers, catalogClient_,
      cards::DeckServiceOptions{catalogServer(uiPreferences_, roomServiceHttpBase_)});
  // Restoring needs the working deck, so the deck service must exist by now. The builder page
  // below keeps a reference to deckLibrary_, so both see the same panel.
  deckLibrary_ = cards::restoreDeckLibraryPanel(cards::loadDeckLibrary(&platform.localStorage), uiPreferences_,
                                                deckService_->deck());
  deckBuilder_ = std::make_unique<DeckBuilderPage>(
      DeckBuilderServices{platform.localStorage, platform.timers, platform.random, platform.hostBridge.get()},
      *deckService_, deckLibrary_, uiPreferences_, roomServiceHttpBase_, [this] { changed(); });
  // The list starts empty; deckServiceChanged() fills it when a catalogue is there.
  imagePrefetch_ = std::make_unique<cards::CardImagePrefetchController>(
      platform.hostBridge.get(), std::vector<cards::PrefetchItem>{}, [this] { changed(); });
  // The handler uses imagePrefetch_, so it is installed only after that is built. The direct call
  // picks up a catalogue the service may already hold.
  deckService_->setOnChange([this] { deckServiceChanged(); });
  deckServiceChanged();
}

ApplicationController::~ApplicationController() = default;

void ApplicationController::deckServiceChanged() {
  const cards::CatalogPtr& catalog = deckService_->catalog();
  // Comparing the pointers means repeated notifications about one catalogue do not hand the same
  // list to the prefetch again. A null catalogue leaves the last list in place.
  if (catalog && catalog != prefetchedCatalog_) {
    prefetchedCatalog_ = catalog;
    imagePrefetch_->setItems(cards::prefetchItemsFromCatalog(&catalog->cards));
  }
  changed();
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
  if (onChange_) onChange_();
}

void ApplicationController::navigate(PageId page) {
  if (activePage_ == page) return;
  activePage_ = page;
  changed();
}

// Does not notify; the caller does, as exit() shows. With lastRoomKey_ empty, the next facts count
// as new even if they name the same room and status.
void ApplicationController::leaveRoomSession() {
  // Leaving forgets the room: the facts mirrored from the session go with it.
  roomSession_ = {};
  lastRoomKey_.reset();
}

void ApplicationController::exit() {
  leaveRoomSession();
  activePage_ = PageId::Home;
  changed();
  // The player is already back on the home page when the host is asked to close, so only a failed
  // request needs an alert.
  platform::requestClientExit(platform_.hostBridge.get(), [this](platform::ExitRequest outcome, const std::string&) {
    if (outcome != platform::ExitRequest::Failed) return;
    exitAlert_ = std::string(kExitFailedAlert);
    changed();
  });
}

void ApplicationController::toggleMatchInterface() {
  const bool next = !protocolV2Chosen_;
  // Stored first: if the write fails, the choice in memory stays equal to the stored one.
  if (!writeProtocolV2Chosen(platform_.localStorage, next)) return;
  protocolV2Chosen_ = next;
  changed();
}

bool ApplicationController::saveProfile(const PlayerProfile& profile) {
  const ProfileForm form{profile.name, std::string(avatarInfo(profile.avatar).id), profile.bio};
  if (!savePlayerProfile(platform_.localStorage, form)) return false;
  // Memory takes the validator's version of the form, and the argument only if validation yields
  // no profile. A failed save above leaves profile_ untouched.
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
  profileEditor_.submit([this](const PlayerProfile& profile) { return saveProfile(profile); });
  // Also covers a submit that stored nothing, for which saveProfile() sends no notification.
  changed();
}

// Changes the name in memory only; nothing is written to storage here.
void ApplicationController::setPlayerName(std::string name) {
  if (profile_.name == name) return;
  profile_.name = std::move(name);
  profileEditor_.reset(profile_);
  changed();
}

bool ApplicationController::connected() const {
  if (protocolV2Chosen_) return v2Session_.connected;
  // An open socket is not enough for this protocol: the handshake must be complete too.
  return roomSession_.socketConnected && roomSession_.handshakeComplete;
}

// Looks at both sessions whichever protocol is chosen, unlike connected().
bool ApplicationController::inMatch() const {
  return roomSession_.duelProjectionHeld || roomSession_.roomStatus == "playing" || v2Session_.roomStatus == "playing";
}

std::optional<std::string> ApplicationController::currentRoom() const {
  if (roomSession_.roomId) return roomSession_.roomId;
  return v2Session_.roomId;
}

void ApplicationController::applyRoomSessionFacts(RoomSessionFacts facts) {
  roomSession_ = std::move(facts);
  // The unit separator cannot occur in ids or statuses, so the joined key is unambiguous.
  const std::string key = roomSession_.roomId.value_or("") + '\x1f' + roomSession_.roomStatus.value_or("") + '\x1f' +
                          roomSession_.duelMatchId.value_or("");
  // The page moves only when room, status or duel changes, so a player who has navigated elsewhere
  // is not pulled back by each update. Room "r1" going from "waiting" to "playing" changes the key
  // and opens the game table; the same facts sent again change nothing.
  if (key != lastRoomKey_) {
    lastRoomKey_ = key;
    if (roomSession_.roomId) {
      // A held duel wins over the status, so it leads to the table even while the status says
      // "waiting". Other statuses leave the page alone.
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
  changed();
}

}  // namespace lumenfall::app
