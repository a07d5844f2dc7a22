// The v2 table's own state: lobby operations, the table catalogue and the action selections.
#include "client/app/protocol_v2/v2_table_page.h"

#include "client/cards/starter_decks.h"
#include "client/core/json_access.h"
#include "client/core/service_address.h"
#include "client/ui/memo.h"

namespace lumenfall::app {

using core::Json;

namespace {

constexpr std::string_view kCreateFailed = "建房失败。";
constexpr std::string_view kJoinFailed = "加入失败。";
constexpr std::string_view kSubmitFailed = "牌组提交失败。";
constexpr std::string_view kReadyFailed = "准备失败。";
constexpr std::string_view kCatalogueInvalid = "卡牌目录响应无效。";
constexpr std::string_view kCatalogueFailed = "无法加载卡牌目录。";

// Whitespace-only text counts as no reason, so " " yields the fallback. Any other text is returned
// untrimmed.
std::string failureText(const std::string& failure, std::string_view fallback) {
  return core::trimWhiteSpace(failure).empty() ? std::string(fallback) : failure;
}

}  // namespace

// The first starter deck is preselected, so the starter list must not be empty when a page is
// built.
V2TablePage::V2TablePage(platform::HttpClient& http, std::function<void()> changed)
    : http_(http), changed_(std::move(changed)), starterDeckId_(cards::starterDecks().front().id) {}

// Callbacks capture a raw this and can outlive the page. Clearing the shared flag makes those that
// arrive later return before they touch a member.
V2TablePage::~V2TablePage() {
  *alive_ = false;
}

void V2TablePage::ensureCatalogue(const std::string& address) {
  // Only Idle passes, so repeated calls start at most one request. Once the status is Error, this
  // method does not try again.
  if (catalogueStatus_ != cards::CatalogLoadStatus::Idle) return;
  // The same server's HTTP API, however the player typed its address ("host:port", a socket address).
  const auto service = core::ServiceAddress::parse(address, "ws");
  if (!service) {
    catalogueStatus_ = cards::CatalogLoadStatus::Error;
    localError_ = std::string(kCatalogueFailed);
    return;
  }
  // Set before fetch, so a response delivered inside that call has its Ready or Error kept, not
  // overwritten by Loading.
  catalogueStatus_ = cards::CatalogLoadStatus::Loading;
  platform::HttpRequest request;
  request.url = service->httpBase() + "/api/cards";
  http_.fetch(std::move(request), [this, alive = std::weak_ptr<bool>(alive_)](const platform::HttpResponse& response) {
    // Either a failed lock or a false flag means the page is gone. This test has to come before
    // any member access.
    const auto live = alive.lock();
    if (!live || !*live) return;
    std::optional<std::string> error;
    if (!response.received) {
      // The transport's own reason is English and meant for the log; the player reads one sentence.
      error = std::string(kCatalogueFailed);
    } else if (!response.isSuccess()) {
      // A reply with status 503, for example, shows as "卡牌目录返回 503".
      error = "卡牌目录返回 " + std::to_string(response.status);
    } else {
      // With exceptions turned off, malformed text gives a discarded value instead of throwing,
      // and the record check below turns it into the invalid-catalogue message.
      const Json body = Json::parse(response.body, nullptr, false);
      const Json& list = core::member(body, "cards");
      if (!core::isRecord(body) || !list.is_array()) {
        error = std::string(kCatalogueInvalid);
      } else {
        for (const Json& record : list) {
          // A record that cannot be read is skipped and does not fail the load, so Ready can mean
          // a shorter list than the server sent.
          if (auto card = cards::readCatalogCard(record)) cards_.push_back(std::move(*card));
        }
        index_ = v2::buildCardIndex(cards_, imageAddress_);
        // Changes the result of matInputs even when the projection is the same, so work memoized
        // before the cards arrived is redone.
        ++indexRevision_;
      }
    }
    if (error) {
      catalogueStatus_ = cards::CatalogLoadStatus::Error;
      localError_ = error;
    } else {
      catalogueStatus_ = cards::CatalogLoadStatus::Ready;
    }
    changed();
  });
}

// Hashing a whole projection is costly, so it happens only when the pointer changes. Holding the
// shared pointer also keeps the old document alive, so a new one cannot reuse its address and pass
// for it. A null projection hashes as 0.
std::uint64_t V2TablePage::matInputs(const std::shared_ptr<const Json>& projection) {
  if (projection != hashedProjection_) {
    hashedProjection_ = projection;
    projectionHash_ = projection ? std::hash<Json>{}(*projection) : 0;
  }
  return ui::memoInputs(projectionHash_, indexRevision_);
}

// Drops the selections once the match, state version or pending choice differs from the last call.
// Going from version 12 to 13 clears them; a repeat of the same snapshot keeps them. Without a
// projection the key is empty, so losing the projection clears them too.
void V2TablePage::followState(const v2::V2SessionSnapshot& snapshot) {
  std::optional<std::string> key;
  if (const Json* projection = snapshot.state.projection.get()) {
    const Json& choice = core::member(*projection, "pendingChoice");
    // The separator keeps the parts apart: version 1 with choice "23" must not equal version 12
    // with choice "3".
    key = std::string(core::textOf(core::member(*projection, "matchId"))) + '\x1f' +
          std::to_string(core::countOf(core::member(*projection, "stateVersion"))) + '\x1f' +
          std::string(core::textOf(core::member(choice, "choiceId")));
  }
  if (key == selectionKey_) return;
  selectionKey_ = std::move(key);
  selections_ = {};
}

// The failure goes into selections_, not localError_, so followState discards it together with the
// selections when the state moves on.
void V2TablePage::send(v2::V2MatchAccess& access, const Json& command) {
  access.sendCommand(command, [this, alive = std::weak_ptr<bool>(alive_)](const auto& outcome) {
    const auto live = alive.lock();
    if (!live || !*live) return;
    // The pointer is null on success, so error() is read only from a failed outcome.
    if (const std::string* failure = outcome.ok() ? nullptr : &outcome.error()) {
      selections_.commandError = failureText(*failure, kCommandFailedText);
    } else {
      selections_.commandError.reset();
    }
    changed();
  });
}

void V2TablePage::createRoom(v2::V2MatchAccess& access, const std::string& profileName,
                             const std::function<void(const std::string&)>& nameUsed) {
  localError_.reset();
  const std::string name(core::trimWhiteSpace(playerName(profileName)));
  // The trimmed name is captured by value because the reply may come after this call returns.
  // nameUsed receives that same text, and only on success; an empty function is skipped.
  access.createRoom(name, [this, name, nameUsed, alive = std::weak_ptr<bool>(alive_)](const auto& outcome) {
    const auto live = alive.lock();
    if (!live || !*live) return;
    if (const std::string* failure = outcome.ok() ? nullptr : &outcome.error()) {
      localError_ = failureText(*failure, kCreateFailed);
    } else if (nameUsed) {
      nameUsed(name);
    }
    changed();
  });
}

void V2TablePage::joinRoom(v2::V2MatchAccess& access, const std::string& profileName,
                           const std::function<void(const std::string&)>& nameUsed) {
  localError_.reset();
  const std::string name(core::trimWhiteSpace(playerName(profileName)));
  // Trimmed so that spaces pasted around the room id are not sent.
  const std::string roomId(core::trimWhiteSpace(roomIdText_));
  access.joinRoom(roomId, name, [this, name, nameUsed, alive = std::weak_ptr<bool>(alive_)](const auto& outcome) {
    const auto live = alive.lock();
    if (!live || !*live) return;
    if (const std::string* failure = outcome.ok() ? nullptr : &outcome.error()) {
      localError_ = failureText(*failure, kJoinFailed);
    } else if (nameUsed) {
      nameUsed(name);
    }
    changed();
  });
}

// Resolves the chosen deck against the loaded cards and submits only if every printing is found.
// With three missing, the player reads the count 3 and no request goes out.
void V2TablePage::submitStarterDeck(v2::V2MatchAccess& access) {
  const auto resolution = cards::resolveStarterDeck(starterDeckId_, cards_);
  if (!resolution) return;
  if (!resolution->missing.empty()) {
    localError_ = "目录缺少 " + std::to_string(resolution->missing.size()) + " 个预组印刷，未提交。";
    return;
  }
  // Cleared only after the local checks pass, so an old message does not sit beside the new
  // submission.
  localError_.reset();
  access.submitDeck(resolution->deck, [this, alive = std::weak_ptr<bool>(alive_)](const auto& outcome) {
    const auto live = alive.lock();
    if (!live || !*live) return;
    if (const std::string* failure = outcome.ok() ? nullptr : &outcome.error())
      localError_ = failureText(*failure, kSubmitFailed);
    changed();
  });
}

// Sends true only; this page has no path here for withdrawing readiness.
void V2TablePage::setReady(v2::V2MatchAccess& access) {
  access.setReady(true, [this, alive = std::weak_ptr<bool>(alive_)](const auto& outcome) {
    const auto live = alive.lock();
    if (!live || !*live) return;
    if (const std::string* failure = outcome.ok() ? nullptr : &outcome.error())
      localError_ = failureText(*failure, kReadyFailed);
    changed();
  });
}

}  // namespace lumenfall::app
