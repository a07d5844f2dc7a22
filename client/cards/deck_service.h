// The deck pages' service: the catalogue for the chosen server and event region, the working deck
// (written through to storage on every change) and server-side validation of that deck.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/cards/card_catalog.h"
#include "client/cards/card_catalog_client.h"
#include "client/cards/deck.h"
#include "client/cards/deck_validation_result.h"
#include "client/cards/event_region.h"
#include "client/platform/storage.h"
#include "client/platform/timers.h"

namespace lumenfall::cards {

inline constexpr double kDeckCatalogTimeoutMs = 15'000;
inline constexpr std::string_view kDeckCatalogTimeoutMessage = "仓库服务连接超时，请检查服务后重试。";
inline constexpr std::string_view kDeckCatalogFailedMessage = "无法加载仓库，请稍后重试。";
inline constexpr std::string_view kDeckValidationFailedMessage = "无法校验卡组，请稍后重试。";

enum class CatalogStatus { Loading, Ready, Error };
enum class ValidationStatus { Idle, Pending, Done, Error };
std::string_view catalogStatusName(CatalogStatus status);        // "loading", "ready", "error"
std::string_view validationStatusName(ValidationStatus status);  // "idle", "pending", "done", "error"

struct DeckServiceOptions {
  // The catalogue server; empty text stands for the client's default server.
  std::string serverAddress;
  // Changed by the page to ask for a reload.
  std::uint64_t retryToken = 0;
  double timeoutMs = kDeckCatalogTimeoutMs;
  std::optional<EventRegion> region;  // the room's constructed region
};

class DeckService {
 public:
  // Reads the working deck from `storage` and starts loading the catalogue.
  DeckService(platform::Storage* storage, platform::Timers& timers, CardCatalogClient& client,
              DeckServiceOptions options = {});

  // Runs after every change that did not come from a call of the owner (answers, time-outs).
  void setOnChange(std::function<void()> onChange) { onChange_ = std::move(onChange); }
  // Reloads the catalogue when the server, region, retry token or time-out changed.
  void setOptions(DeckServiceOptions options);
  const DeckServiceOptions& options() const { return options_; }

  const CatalogPtr& catalog() const { return catalog_; }
  CatalogStatus catalogStatus() const { return catalogStatus_; }
  const std::optional<std::string>& catalogError() const { return catalogError_; }
  void retryCatalog();

  const Deck& deck() const { return deck_; }
  void setZoneFromEntries(DeckZone zone, const std::vector<DeckEntry>& entries);
  void setDeckFromSnapshot(const Deck& deck);

  const std::optional<DeckValidationResult>& validation() const { return validation_; }
  ValidationStatus validationStatus() const { return validationStatus_; }
  const std::optional<std::string>& validationError() const { return validationError_; }
  void validateDeck();

 private:
  // What a validation answer must still match to be applied.
  struct ValidationTarget {
    std::string fingerprint;
    std::string serverAddress;
    std::optional<EventRegion> region;
    bool operator==(const ValidationTarget&) const = default;
  };

  void loadCatalog();
  void resetValidation();
  void deckChanged();
  ValidationTarget validationTarget() const;
  void notify();

  platform::Storage* storage_;
  platform::Timers& timers_;
  CardCatalogClient& client_;
  DeckServiceOptions options_;
  std::function<void()> onChange_;

  CatalogPtr catalog_;
  CatalogStatus catalogStatus_ = CatalogStatus::Loading;
  std::optional<std::string> catalogError_;
  std::uint64_t loadGeneration_ = 0;
  std::uint64_t retryCounter_ = 0;

  Deck deck_;
  std::optional<DeckValidationResult> validation_;
  ValidationStatus validationStatus_ = ValidationStatus::Idle;
  std::optional<std::string> validationError_;
  std::uint64_t validationGeneration_ = 0;

  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace lumenfall::cards
