/*
 * Maps the duel's enums to the words shown on the table by indexing fixed arrays with the enum
 * value, so the order of each array must follow its enumerators; the name and list variants go
 * through domainLabel.
 */
#include "client/duel/table_labels.h"

#include <array>

namespace lumenfall::duel {

namespace {
constexpr std::array<std::string_view, 10> kPhaseLabels = {"等待回合开始", "觉醒",   "开始", "计分", "引导",
                                                           "抽牌",         "主阶段", "结束", "失效", "已结束"};
constexpr std::array<std::string_view, 6> kDomainLabels = {"余烬", "潮汐", "星火", "磐石", "风暴", "王冠"};
}  // namespace

std::string_view phaseLabel(Phase phase) {
  // The index is unchecked, so the value must lie between 0 and 9.
  return kPhaseLabels[static_cast<std::size_t>(phase)];
}

std::string_view domainLabel(Domain domain) {
  return kDomainLabels[static_cast<std::size_t>(domain)];
}

std::string_view domainLabelNamed(std::string_view name) {
  const auto domain = enumNamed<Domain>(name, kDomainNames);
  return domain ? domainLabel(*domain) : std::string_view{};
}

std::string_view legendReadinessLabel(LegendReadiness readiness) {
  switch (readiness) {
    case LegendReadiness::Ready:
      return "就绪";
    case LegendReadiness::Exhausted:
      return "已横置";
    default:
      return "未建立";
  }
}

std::string domainsLabel(const std::vector<Domain>& domains) {
  std::string out;
  for (const Domain domain : domains) {
    // Values 0 and 1 give "余烬/潮汐"; an empty list gives an empty string.
    if (!out.empty()) out += "/";
    out += domainLabel(domain);
  }
  return out;
}

}  // namespace lumenfall::duel
