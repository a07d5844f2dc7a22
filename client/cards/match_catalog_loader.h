// Card names and images for a match whose catalogue version the server fixed (duel table, replays):
// reuses the deck pages' catalogue when it is the same version, else loads it from the match's server.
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
#include "client/platform/host_bridge.h"
#include "client/platform/timers.h"

namespace lumenfall::cards {

inline constexpr double kMatchCatalogTimeoutMs = 15'000;
inline constexpr std::string_view kMatchServerUnknownMessage =
    "无法确定当前对局服务的地址，暂时无法加载卡牌名称与图片。";
inline constexpr std::string_view kMatchCatalogTimeoutMessage = "加载对局卡牌目录超时，请重试。";
inline constexpr std::string_view kMatchCatalogVersionMessage =
    "对局卡牌目录与当前对局的版本不一致，已停止使用该目录。";
inline constexpr std::string_view kMatchCatalogFailedMessage = "无法从当前对局服务加载卡牌目录。";

// The catalogue version a match was started with.
struct CatalogStamp {
  std::string dataVersion;
  std::string catalogDigest;

  bool operator==(const CatalogStamp&) const = default;
};

struct MatchCatalogInputs {
  std::string serverAddress;  // the active match server's address, as the room session holds it
  std::optional<CatalogStamp> stamp;
  CatalogPtr reusableCatalog;
  // Where card art is fetched from (the catalogue server's HTTP base); the match server when empty.
  std::string imageServerBase;
  double timeoutMs = kMatchCatalogTimeoutMs;
};

enum class CatalogLoadStatus { Idle, Loading, Ready, Error };
enum class CatalogSource { Loaded, Reused };
std::string_view catalogLoadStatusName(CatalogLoadStatus status);  // "idle", "loading", "ready", "error"
std::string_view catalogSourceName(CatalogSource source);          // "loaded", "reused"

struct MatchCatalogState {
  CatalogLoadStatus status = CatalogLoadStatus::Idle;
  std::optional<std::string> error;
  std::optional<std::string> serverUrl;
  std::optional<CatalogSource> source;
  CatalogPtr catalog;  // set when ready
};

struct ResolvedCard {
  std::string title;  // the Chinese name (else English) and subtitle, joined by " · "
  std::optional<std::string> imageUrl;
  std::vector<std::string> domains;
};

// The match server's HTTP base: ws(s) addresses become http(s), path, query and fragment dropped.
std::optional<std::string> matchServerBase(std::string_view serverAddress);
// `dataVersion`, NUL, `catalogDigest`; none without a stamp or when either part is blank.
std::optional<std::string> stampKey(const std::optional<CatalogStamp>& stamp);

class MatchCatalogLoader {
 public:
  MatchCatalogLoader(CardCatalogClient& client, platform::Timers& timers, platform::HostBridge* bridge);

  // Runs after every change of `state()` that did not come from a call of the owner.
  void setOnChange(std::function<void()> onChange) { onChange_ = std::move(onChange); }

  // Takes the current inputs; starts a load when what it depends on changed and one is needed.
  void setInputs(MatchCatalogInputs inputs);
  void retry();

  MatchCatalogState state() const;
  std::optional<ResolvedCard> resolveCard(std::string_view cardId) const;
  // Changes whenever `resolveCard` may answer differently (another catalogue or image server); never 0.
  std::uint64_t resolutionKey() const;

 private:
  struct Target {
    std::optional<std::string> serverBase;
    std::optional<std::string> stampKey;
    bool operator==(const Target&) const = default;
  };
  struct LoadResult {
    Target target;
    MatchCatalogState state;
  };

  Target currentTarget() const { return {serverBase_, stampKey_}; }
  bool reusableMatches() const;
  void startLoadIfNeeded();
  void applyLoad(std::uint64_t generation, const Target& target, Outcome<CatalogPtr> outcome);

  CardCatalogClient& client_;
  platform::Timers& timers_;
  platform::HostBridge* bridge_;
  std::function<void()> onChange_;
  MatchCatalogInputs inputs_;
  std::optional<std::string> serverBase_;
  std::optional<std::string> stampKey_;
  std::uint64_t retryCounter_ = 0;
  std::uint64_t generation_ = 0;
  bool started_ = false;
  std::optional<LoadResult> lastResult_;
  mutable std::shared_ptr<const CatalogIndex> index_;
  // Answers that arrive after the loader is gone find this expired.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace lumenfall::cards
