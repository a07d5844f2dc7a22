// The resource pool: the seated viewer's energy and power, the rune and gold sources offered as
// buttons, and what an open payment costs. Every amount is the server's; the panel only adds up what
// it shows, with safe-integer checks, and never subtracts a cost itself.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "client/ui/node.h"

namespace lumenfall::duel {

struct PowerLine {
  std::string id;  // a domain name or "any"
  std::string label;
  double amount = 0;
};

struct SourceAction {
  std::string id;
  std::string label;
  bool enabled = false;
  std::optional<std::string> reason;
  std::optional<std::string> detail;  // "通用符能" for gold
};

struct PaymentSummaryLine {
  std::string label;
  std::int64_t amount = 0;
};

struct PaymentSummary {
  std::string title = "本次支付";
  std::int64_t energy = 0;
  std::vector<PaymentSummaryLine> lines;
};

enum class PoolStatus { Connected, Reconnecting, Disconnected, Waiting };

struct ResourcePoolInputs {
  double energy = 0;
  std::vector<PowerLine> powerLines;
  std::vector<SourceAction> sources;
  std::optional<PaymentSummary> paymentSummary;
  PoolStatus status = PoolStatus::Connected;
  bool commandPending = false;
  bool ended = false;
  bool readOnly = false;
  bool emphasised = false;  // shown as the payment panel
  std::function<void(const std::string& actionId)> onAction;
};

// The completeness messages of the shown numbers, in order; empty when they are complete.
std::vector<std::string> poolProblems(const ResourcePoolInputs& in);
std::optional<std::string> poolReadOnlyText(const ResourcePoolInputs& in);
std::string poolStatusLabel(const ResourcePoolInputs& in);

// The region "资源池".
ui::Node resourcePool(const ResourcePoolInputs& in);

}  // namespace lumenfall::duel
