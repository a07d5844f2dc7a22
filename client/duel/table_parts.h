// The regions of the duel table and what one render of them reads. Internal to the table.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "client/duel/card_interaction.h"
#include "client/duel/duel_table.h"
#include "client/duel/timing_hint.h"

namespace lumenfall::duel::table {

// The two send routes, copied so that handlers stay valid after the render.
struct TableSender {
  std::function<bool(const DuelCommand&)> sendCommand;
  std::function<bool(const CommandPacket&)> sendPacket;
  std::function<std::int64_t()> nowMs;
  std::optional<std::string> readOnlyText;

  bool sendPayment(const OfferedAction& action, const std::vector<std::string>& marks) const;
  bool sendWindow(const CommandPacket& packet) const;
  PacketIds packetIds() const;
};

struct TableContext {
  const DuelTableInputs& in;
  DuelTableState& state;
  std::function<void()> changed;
  const DuelProjection& projection;
  std::size_t bottom = 0;
  std::size_t top = 1;
  bool seated = false;
  std::optional<std::string> readOnly;
  std::unordered_set<std::string> inspectable;
  std::unordered_map<std::string, std::string> names;
  std::string scene;
  std::optional<TimingHint> hint;
  bool interactive = false;
  std::optional<CardActions> cardActions;
  std::shared_ptr<const TableSender> sender;

  std::string name(const std::string& playerId) const;
  std::string title(const std::string& cardId) const;
  bool isInspectable(const std::string& cardId) const { return inspectable.count(cardId) != 0; }
  bool actionable(const std::string& uid) const;
  bool isDropTarget(DropKind kind, const std::string& locationId) const;
  ActionGate gate() const;
};

enum class FaceShape { Portrait, Landscape };

struct FaceOptions {
  FaceShape shape = FaceShape::Portrait;
  std::string uid;  // the card's uid when it may be actionable
  std::optional<CardZone> zone;
  std::string label;  // the accessible name instead of "查看大图：{title}" (runes)
  std::string tooltip;
};

// A card face, or nothing when the card is not inspectable.
std::optional<ui::Node> cardFace(const TableContext& context, const std::string& cardId,
                                 const FaceOptions& options = {});
ui::Node cardBack();
// The domains of the seat's legend card, in catalogue order, unknown names and repeats dropped.
std::vector<Domain> legendDomains(const TableContext& context, std::size_t seat);

ui::Node tableHeader(const TableContext& context);
ui::Node scoreTrack(const TableContext& context);
ui::Node seatMat(const TableContext& context, std::size_t seat, bool opponent);
ui::Node setupSeat(const TableContext& context, std::size_t seat, bool opponent);
ui::Node hiddenHand(const TableContext& context, std::size_t seat, std::string_view region, bool spectatorNote);
ui::Node viewerHand(const TableContext& context);
ui::Node centralArea(const TableContext& context);
ui::Node actionArea(const TableContext& context);
ui::Node resourceArea(const TableContext& context);
std::optional<ui::Node> previewDialog(const TableContext& context);
std::optional<ui::Node> cardPopover(const TableContext& context);
std::optional<ui::Node> dragLabel(const TableContext& context);
// Handlers of an actionable card.
std::vector<ui::Prop> cardControlProps(const TableContext& context, const std::string& uid,
                                       const std::optional<std::string>& cardId, CardZone zone);
// Opens the pending choice's popover once per scene and choice.
void autoOpenChoicePopover(const TableContext& context);

}  // namespace lumenfall::duel::table
