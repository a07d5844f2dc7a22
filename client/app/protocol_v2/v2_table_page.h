// What the protocol v2 table keeps between renders: the lobby's typed fields, the table catalogue it
// loads once, the card preview and the half-made action selections. Views read it; handlers change it
// through these operations and then ask for a new render.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "client/cards/catalog_card.h"
#include "client/cards/match_catalog_loader.h"
#include "client/platform/http.h"
#include "client/v2/match_access.h"
#include "client/v2/object_names.h"

namespace lumenfall::app {

inline constexpr std::string_view kCommandFailedText = "命令未能提交。";

// Everything a new state version makes stale: reset together.
struct V2ActionSelections {
  std::vector<std::string> exchange;
  std::vector<std::string> choice;
  bool optionalAnswer = true;
  std::string numberText;
  std::optional<std::string> handCard;
  std::optional<std::string> candidate;
  std::map<std::string, std::vector<std::string>> targets;  // requirement id -> option keys in click order
  std::optional<std::string> mover;
  std::string destination;
  std::string placement;
  std::map<std::string, std::string> amounts;  // damage target id -> typed amount
  bool concedeOpen = false;
  std::optional<std::string> commandError;
};

class V2TablePage {
 public:
  V2TablePage(platform::HttpClient& http, std::function<void()> changed);
  ~V2TablePage();

  // Lobby fields. The player name starts as the profile's name until the player types one.
  std::string playerName(const std::string& profileName) const { return playerNameTyped_.value_or(profileName); }
  void typePlayerName(std::string name) { playerNameTyped_ = std::move(name); }
  const std::string& roomIdText() const { return roomIdText_; }
  void typeRoomId(std::string id) { roomIdText_ = std::move(id); }
  const std::optional<std::string>& addressText() const { return addressText_; }
  void typeAddress(std::string text) { addressText_ = std::move(text); }
  const std::string& starterDeckId() const { return starterDeckId_; }
  void chooseStarterDeck(std::string id) { starterDeckId_ = std::move(id); }
  const std::optional<std::string>& localError() const { return localError_; }
  void setLocalError(std::optional<std::string> error) { localError_ = std::move(error); }

  // Table catalogue: fetched once, the first time a room is held.
  void ensureCatalogue(const std::string& address);
  cards::CatalogLoadStatus catalogueStatus() const { return catalogueStatus_; }
  const std::vector<cards::CatalogCard>& catalogueCards() const { return cards_; }
  const v2::V2CardIndex& cardIndex() const { return index_; }
  // Image addresses are only known once the page knows how to build them.
  void setImageAddress(v2::V2ImageAddress imageAddress) { imageAddress_ = std::move(imageAddress); }

  // What the play mat's mats and hand read besides their handlers' targets, as one number: the
  // projection on screen (hashed once per projection) and the card index.
  std::uint64_t matInputs(const std::shared_ptr<const core::Json>& projection);

  const std::optional<std::string>& previewCardId() const { return previewCardId_; }
  void openPreview(std::optional<std::string> cardId) { previewCardId_ = std::move(cardId); }

  // Drops the selections when the match, the state version or the pending choice changed.
  void followState(const v2::V2SessionSnapshot& snapshot);
  V2ActionSelections& selections() { return selections_; }
  const V2ActionSelections& selections() const { return selections_; }

  // Sends through `access` and records the outcome in the command error.
  void send(v2::V2MatchAccess& access, const core::Json& command);

  // Lobby operations; failures land in the local error with their fallback text.
  void createRoom(v2::V2MatchAccess& access, const std::string& profileName,
                  const std::function<void(const std::string&)>& nameUsed);
  void joinRoom(v2::V2MatchAccess& access, const std::string& profileName,
                const std::function<void(const std::string&)>& nameUsed);
  void submitStarterDeck(v2::V2MatchAccess& access);
  void setReady(v2::V2MatchAccess& access);

 private:
  void changed() const {
    if (changed_) changed_();
  }

  platform::HttpClient& http_;
  std::function<void()> changed_;
  std::optional<std::string> playerNameTyped_;
  std::string roomIdText_;
  std::optional<std::string> addressText_;
  std::string starterDeckId_;
  std::optional<std::string> localError_;
  cards::CatalogLoadStatus catalogueStatus_ = cards::CatalogLoadStatus::Idle;
  std::vector<cards::CatalogCard> cards_;
  v2::V2CardIndex index_;
  std::uint64_t indexRevision_ = 0;  // moves on whenever `index_` is rebuilt
  v2::V2ImageAddress imageAddress_;
  // The projection last hashed, held so that its address cannot name another one meanwhile.
  std::shared_ptr<const core::Json> hashedProjection_;
  std::uint64_t projectionHash_ = 0;
  std::optional<std::string> previewCardId_;
  std::optional<std::string> selectionKey_;
  V2ActionSelections selections_;
  // Answers that arrive after the page is gone find this expired.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace lumenfall::app
