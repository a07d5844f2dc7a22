// Card images of the deck pages: the thumbnail, the art frame, the art panel and the art preview
// dialog. Every image falls back to a drawn placeholder, never to a broken image.
#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "client/cards/catalog_card.h"
#include "client/ui/node.h"

namespace lumenfall::app {

inline constexpr std::string_view kNoCardImage = "No card image";

// What the card images of one page remember between renders.
struct CardArtState {
  // Addresses whose image failed to load; a different address for the same element loads afresh.
  std::set<std::string, std::less<>> failedAddresses;
  std::optional<std::string> openPreview;     // the key of the preview whose dialog is open
  std::optional<std::string> focusedPreview;  // the preview button that gets the focus back on closing

  bool failed(const std::optional<std::string>& address) const {
    return address && failedAddresses.count(*address) > 0;
  }
};

struct CardArtActions {
  std::function<void(const std::string& address)> imageFailed;
  std::function<void(const std::string& key)> openPreview;
  std::function<void()> closePreview;
};

enum class ThumbnailStyle { Group, Preview };

ui::Node cardImagePlaceholder(int iconSize);
ui::Node cardThumbnail(const std::optional<std::string>& address, ThumbnailStyle style, const CardArtState& state,
                       const CardArtActions& actions);
ui::Node cardArtFrame(const std::optional<std::string>& address, std::string_view title, std::string_view printingLabel,
                      const CardArtState& state, const CardArtActions& actions);
ui::Node cardArtPanel(const std::optional<std::string>& address, std::string_view title, std::string_view printingLabel,
                      const cards::CatalogCard* card, const CardArtState& state, const CardArtActions& actions);
// The preview button, followed by its modal dialog while it is open. `key` tells previews apart.
ui::Node cardArtPreview(const std::string& key, const std::optional<std::string>& address, std::string_view title,
                        std::string_view printingLabel, const cards::CatalogCard& card, const CardArtState& state,
                        const CardArtActions& actions);

}  // namespace lumenfall::app
