/*
 * Supplies a match with the card catalogue its stamp names, and resolves card ids against it.
 * Inputs are reduced to a server base and a stamp key; a catalogue already held is reused when its
 * key matches, otherwise one is loaded and accepted only if its key matches. `state` is worked out
 * on demand from the inputs and the last result, so a result for another target is never shown.
 * Call `setInputs` first: until there is a stamp key the state stays idle.
 */
#include "client/cards/match_catalog_loader.h"

#include <functional>

#include "client/cards/card_image_address.h"
#include "client/cards/server_base_url.h"
#include "client/cards/timeout_race.h"
#include "client/core/service_address.h"
#include "client/core/url.h"

namespace lumenfall::cards {

std::string_view catalogLoadStatusName(CatalogLoadStatus status) {
  switch (status) {
    case CatalogLoadStatus::Idle:
      return "idle";
    case CatalogLoadStatus::Loading:
      return "loading";
    case CatalogLoadStatus::Ready:
      return "ready";
    case CatalogLoadStatus::Error:
      return "error";
  }
  return "idle";
}

std::string_view catalogSourceName(CatalogSource source) {
  return source == CatalogSource::Loaded ? "loaded" : "reused";
}

std::optional<std::string> matchServerBase(std::string_view serverAddress) {
  // Blank or unparsable text gives no base, which `state` reports as an unknown server once there
  // is a stamp key.
  if (core::trimWhiteSpace(serverAddress).empty()) return std::nullopt;
  auto address = core::ServiceAddress::parse(serverAddress, "ws");
  if (!address) return std::nullopt;
  return normalizeServerBaseUrl(address->httpOrigin());
}

std::optional<std::string> stampKey(const std::optional<CatalogStamp>& stamp) {
  if (!stamp || core::trimWhiteSpace(stamp->dataVersion).empty() ||
      core::trimWhiteSpace(stamp->catalogDigest).empty()) {
    return std::nullopt;
  }
  std::string key = stamp->dataVersion;
  // The NUL keeps the two parts apart: "1" with "23" and "12" with "3" would otherwise both give
  // "123". The parts go in untrimmed; trimming only tests for blanks.
  key += '\0';
  key += stamp->catalogDigest;
  return key;
}

MatchCatalogLoader::MatchCatalogLoader(CardCatalogClient& client, platform::Timers& timers,
                                       platform::HostBridge* bridge)
    : client_(client), timers_(timers), bridge_(bridge) {}

void MatchCatalogLoader::setInputs(MatchCatalogInputs inputs) {
  auto serverBase = matchServerBase(inputs.serverAddress);
  auto key = stampKey(inputs.stamp);
  // The first call counts as a change even when the inputs equal the defaults. The reusable
  // catalogue is compared by pointer, not by content.
  const bool changed = !started_ || serverBase != serverBase_ || key != stampKey_ ||
                       inputs.reusableCatalog != inputs_.reusableCatalog || inputs.timeoutMs != inputs_.timeoutMs;
  inputs_ = std::move(inputs);
  serverBase_ = std::move(serverBase);
  stampKey_ = std::move(key);
  started_ = true;
  if (changed) startLoadIfNeeded();
}

void MatchCatalogLoader::retry() {
  ++retryCounter_;
  startLoadIfNeeded();
}

bool MatchCatalogLoader::reusableMatches() const {
  return inputs_.reusableCatalog && stampKey_ && catalogKey(*inputs_.reusableCatalog) == *stampKey_;
}

void MatchCatalogLoader::startLoadIfNeeded() {
  // Raised before the early return, so a load still running for old inputs is dropped even when no
  // new one is needed.
  const std::uint64_t generation = ++generation_;
  if (!serverBase_ || !stampKey_ || reusableMatches()) return;
  const Target target = currentTarget();
  // A fresh run shows "loading" again rather than the outcome of the run it replaces.
  lastResult_.reset();
  std::weak_ptr<bool> alive = alive_;
  auto deliver = raceAgainstTimeout<Outcome<CatalogPtr>>(
      timers_, inputs_.timeoutMs, catalogFailure(CatalogErrorKind::Network, kMatchCatalogTimeoutMessage),
      [this, alive, generation, target](Outcome<CatalogPtr> outcome) {
        if (alive.expired()) return;
        applyLoad(generation, target, std::move(outcome));
      });
  client_.loadCatalog(*serverBase_, std::nullopt, std::move(deliver));
}

void MatchCatalogLoader::applyLoad(std::uint64_t generation, const Target& target, Outcome<CatalogPtr> outcome) {
  // A newer start or another target makes this answer stale. The generation goes first, so
  // `currentTarget` is not reached after the base or key has gone.
  if (generation != generation_ || target != currentTarget()) return;
  MatchCatalogState state;
  state.serverUrl = target.serverBase;
  if (!outcome.ok()) {
    state.status = CatalogLoadStatus::Error;
    state.error = outcome.error().message.empty() ? std::string(kMatchCatalogFailedMessage) : outcome.error().message;
  } else if (catalogKey(*outcome.value()) != target.stampKey) {
    // The server answered, but with a catalogue whose key differs from the match's stamp; it is
    // refused, not used as a near match.
    state.status = CatalogLoadStatus::Error;
    state.error = std::string(kMatchCatalogVersionMessage);
  } else {
    state.status = CatalogLoadStatus::Ready;
    state.source = CatalogSource::Loaded;
    state.catalog = std::move(outcome.value());
  }
  lastResult_ = LoadResult{target, std::move(state)};
  if (onChange_) onChange_();
}

MatchCatalogState MatchCatalogLoader::state() const {
  MatchCatalogState state;
  if (!stampKey_) return state;
  if (!serverBase_) {
    state.status = CatalogLoadStatus::Error;
    state.error = std::string(kMatchServerUnknownMessage);
    return state;
  }
  if (reusableMatches()) {
    state.status = CatalogLoadStatus::Ready;
    state.serverUrl = serverBase_;
    state.source = CatalogSource::Reused;
    state.catalog = inputs_.reusableCatalog;
    return state;
  }
  // A result for a former target counts as no result, so the state falls through to loading.
  if (lastResult_ && lastResult_->target == currentTarget()) return lastResult_->state;
  state.status = CatalogLoadStatus::Loading;
  state.serverUrl = serverBase_;
  return state;
}

std::uint64_t MatchCatalogLoader::resolutionKey() const {
  const MatchCatalogState current = state();
  // FNV-style mixing of what the answers are made of; the catalogue is held, so its address is its identity.
  std::uint64_t key = std::hash<const void*>{}(current.catalog.get());
  key = (key * 1099511628211ULL) ^ std::hash<std::string>{}(inputs_.imageServerBase);
  key = (key * 1099511628211ULL) ^ std::hash<std::string>{}(serverBase_.value_or(""));
  // Setting the low bit keeps the key from being 0: a mix of 0 gives 1, and 6 gives 7.
  return key | 1U;
}

std::optional<ResolvedCard> MatchCatalogLoader::resolveCard(std::string_view cardId) const {
  const MatchCatalogState current = state();
  if (!current.catalog || cardId.empty()) return std::nullopt;
  // The index is rebuilt only when the catalogue object changes, so repeated lookups share it.
  if (!index_ || index_->catalog() != current.catalog.get()) {
    index_ = std::make_shared<const CatalogIndex>(current.catalog);
  }
  // A printing's own id wins; the canonical id is tried only when no printing has that id.
  const CatalogCard* card = index_->byId(cardId);
  if (!card) card = index_->byCanonicalId(cardId);
  if (!card) return std::nullopt;

  ResolvedCard resolved;
  // Both names and both subtitles are non-empty whenever present, so the join never doubles a separator.
  resolved.title = card->localizedName ? *card->localizedName : card->name;
  const auto& subtitle = card->localizedSubtitle ? card->localizedSubtitle : card->subtitle;
  if (subtitle) resolved.title += " · " + *subtitle;

  std::optional<std::string> fallback;
  // An explicit image server wins over the match server; without a usable endpoint, the
  // catalogue's own address takes over.
  const std::string imageBase = inputs_.imageServerBase.empty() ? serverBase_.value_or("") : inputs_.imageServerBase;
  if (std::string endpoint = cardImageEndpoint(imageBase, card->id); !endpoint.empty()) {
    fallback = std::move(endpoint);
  } else {
    fallback = card->imageUrl;
  }
  resolved.imageUrl = cardImageAddress(bridge_, card->id, std::move(fallback), card->imageUrl);
  resolved.domains = card->domains;
  return resolved;
}

}  // namespace lumenfall::cards
