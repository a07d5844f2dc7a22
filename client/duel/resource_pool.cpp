/*
 * Builds the resource panel as a ui node tree, together with the read-only notice and the status
 * chip text shown in it. The amounts, the notice and the chip all depend on totalsOf, so one
 * invalid amount turns the displayed balances into dashes and locks the source buttons. The notice
 * and the chip test the same conditions in the same priority: incomplete numbers, replay, ended
 * match, connection, pending command. Nothing here changes a balance; a button press only hands
 * the id of its source to onAction.
 */
#include "client/duel/resource_pool.h"

#include <cmath>

#include "client/core/value_checks.h"

namespace lumenfall::duel {

using namespace ui;

namespace {

// 2^53 - 1. Up to this value a double holds each integer exactly, so neither the whole-number test
// nor the later cast to an integer loses anything.
constexpr double kMaxSafe = 9007199254740991.0;

// Accepts 0 and whole numbers up to the limit. NaN, infinity, 2.5 and -1 are refused.
bool validAmount(double value) {
  return std::isfinite(value) && std::floor(value) == value && value >= 0 && value <= kMaxSafe;
}

// `power` stays 0 whenever `problems` is non-empty, so a reader has to look at `problems` before
// using the sum.
struct Totals {
  std::vector<std::string> problems;
  double power = 0;
};

// Works in two passes. The first reports each invalid amount, so the player sees the full list at
// once; the sum is tried only when that list is empty. Energy is validated here but is not part of
// the power sum.
Totals totalsOf(const ResourcePoolInputs& in) {
  Totals totals;
  if (!validAmount(in.energy)) totals.problems.push_back("能量数值无效（投影不完整）");
  for (const PowerLine& line : in.powerLines) {
    if (!validAmount(line.amount)) totals.problems.push_back("符能「" + line.label + "」数值无效（投影不完整）");
  }
  if (!totals.problems.empty()) return totals;
  double sum = 0;
  for (const PowerLine& line : in.powerLines) {
    // Amounts that are valid one by one can still add up past the limit, for example kMaxSafe and
    // 1, so the check is made at each addition.
    if (!core::addSafely(sum, line.amount)) {
      totals.problems.push_back("符能合计超出安全整数范围（投影不完整）");
      return totals;
    }
  }
  totals.power = sum;
  return totals;
}

// One bad amount hides the valid ones too: with energy 3 and a broken power line, energy also
// shows as a dash. The validity test keeps the cast below defined, since converting NaN or an
// out-of-range double to an integer is undefined behaviour.
std::string shown(bool complete, double value) {
  if (!complete || !validAmount(value)) return "—";
  return std::to_string(static_cast<long long>(value));
}

}  // namespace

std::vector<std::string> poolProblems(const ResourcePoolInputs& in) {
  return totalsOf(in).problems;
}

// The first condition that holds gives the text, so an ended match on a lost connection reports
// the end. An empty result means the sources may be used.
std::optional<std::string> poolReadOnlyText(const ResourcePoolInputs& in) {
  if (!poolProblems(in).empty()) return "资源数据不完整，本区只读";
  if (in.readOnly) return "回放视角，本区只读";
  if (in.ended) return "对局已结束，本区只读";
  switch (in.status) {
    case PoolStatus::Disconnected:
      return "连接已断开，本区只读";
    case PoolStatus::Reconnecting:
      return "正在重连，本区只读";
    case PoolStatus::Waiting:
      return "等待其他玩家，本区只读";
    default:
      break;
  }
  if (in.commandPending) return "指令处理中，本区只读";
  return std::nullopt;
}

// Keep the precedence in step with poolReadOnlyText, or the chip and the notice would name
// different reasons. The connected label is reached exactly when that function returns nothing.
std::string poolStatusLabel(const ResourcePoolInputs& in) {
  if (!poolProblems(in).empty()) return "数据异常";
  if (in.readOnly) return "回放只读";
  if (in.ended) return "已结束";
  switch (in.status) {
    case PoolStatus::Reconnecting:
      return "重连中";
    case PoolStatus::Disconnected:
      return "已断开";
    case PoolStatus::Waiting:
      return "等待中";
    default:
      break;
  }
  if (in.commandPending) return "处理中";
  return "已连接";
}

Node resourcePool(const ResourcePoolInputs& in) {
  const Totals totals = totalsOf(in);
  const bool complete = totals.problems.empty();
  const std::optional<std::string> readOnly = poolReadOnlyText(in);
  const std::string status = poolStatusLabel(in);

  std::vector<Node> details{el("summary", {}, {text("查看详情")})};
  if (readOnly) details.push_back(el("p", {role("status"), cls("notice")}, {text(*readOnly)}));
  if (!complete) {
    std::vector<Node> items;
    for (const std::string& problem : totals.problems) items.push_back(el("li", {}, {text(problem)}));
    details.push_back(el("ul", {ariaLabel("资源投影问题"), cls("pool-problems")}, std::move(items)));
  }
  std::vector<Node> chips;
  for (const PowerLine& line : in.powerLines) {
    chips.push_back(el("li", {key(line.id), cls("power-chip"), ariaLabel("当前" + line.label + "符能")},
                       {el("span", {}, {text(line.label)}), el("strong", {}, {text(shown(complete, line.amount))})}));
  }
  details.push_back(el("ul", {ariaLabel("符能分类"), cls("power-chips")}, std::move(chips)));
  if (in.paymentSummary) {
    std::vector<Node> lines{el("h4", {}, {text(in.paymentSummary->title)}),
                            el("p", {}, {text("能量 " + std::to_string(in.paymentSummary->energy))})};
    for (const PaymentSummaryLine& line : in.paymentSummary->lines) {
      lines.push_back(el("p", {}, {text(line.label + " " + std::to_string(line.amount))}));
    }
    lines.push_back(el("p", {cls("hint")}, {text("仅展示，不会自动扣减")}));
    lines.push_back(el("p", {cls("hint")}, {text("连锁/支付阶段：余额与待付费用以服务器数据为准。")}));
    details.push_back(el("div", {role("group"), ariaLabel("待支付摘要"), cls("payment-due")}, std::move(lines)));
  }
  std::vector<Node> sourceChildren{el("h4", {}, {text("获取资源（符文 / 金币）")})};
  if (in.sources.empty()) {
    sourceChildren.push_back(el("p", {cls("hint")}, {text("暂无可用来源")}));
  } else {
    std::vector<Node> buttons;
    for (const SourceAction& source : in.sources) {
      // A panel-wide reason takes precedence over the source's own. A disabled source without a
      // reason gets a general text, so a blocked button still carries an explanation.
      std::optional<std::string> blocking = readOnly;
      if (!blocking && !source.enabled) blocking = source.reason.value_or("该操作当前不可用");
      std::vector<Node> content{el("span", {cls("source-label")}, {text(source.label)})};
      if (source.detail) content.push_back(el("span", {cls("source-detail")}, {text(*source.detail)}));
      if (blocking) content.push_back(el("span", {cls("source-blocked")}, {text(*blocking)}));
      // Falls back from the blocking reason to the detail and then to the label, so a source
      // without a detail still has a tooltip.
      const std::string tooltip = blocking ? *blocking : source.detail.value_or(source.label);
      buttons.push_back(el("button",
                           {attr("type", "button"), key(source.id), cls("source-button"), ariaLabel(source.label),
                            disabled(blocking.has_value()), title(tooltip), onClick([in, id = source.id](const Event&) {
                              // Checked again at the press: the state may have changed since the render.
                              if (poolReadOnlyText(in)) return;
                              for (const SourceAction& candidate : in.sources) {
                                // The first source with this id decides, and the search ends there
                                // even if that source is disabled. An empty onAction makes the
                                // press do nothing, where calling it would throw
                                // std::bad_function_call.
                                if (candidate.id == id) {
                                  if (candidate.enabled && in.onAction) in.onAction(id);
                                  return;
                                }
                              }
                            })},
                           std::move(content)));
    }
    sourceChildren.push_back(el("div", {cls("source-buttons")}, std::move(buttons)));
  }
  details.push_back(el("div", {role("group"), ariaLabel("获取资源"), cls("pool-sources")}, std::move(sourceChildren)));
  details.push_back(
      el("p", {cls("hint"), title("主阶段开始时同样清空资源池。")}, {text("余额在本回合保留，回合结束时清空")}));

  const std::string statusName = "资源状态：" + status + (readOnly ? "；" + *readOnly : std::string());
  // A present payment summary makes the details start open, so the due cost can be read without a
  // click. `emphasised` changes only the class of the section.
  return el(
      "section", {cls(in.emphasised ? "resource-pool payment" : "resource-pool"), ariaLabel("资源池")},
      {el("header", {cls("pool-head")},
          {el("h3", {}, {text("资源")}), el("span", {cls("chip"), ariaLabel(statusName)}, {text(status)})}),
       el("div", {cls("pool-totals"), ariaLabel("资源池计数器：能量与符能合计")},
          {el("span", {}, {text("能量")}), el("strong", {ariaLabel("能量总额")}, {text(shown(complete, in.energy))}),
           el("span", {}, {text("符能")}),
           el("strong", {ariaLabel("符能合计")}, {text(complete ? shown(true, totals.power) : std::string("—"))})}),
       el("details", {cls("pool-details"), when(in.paymentSummary.has_value(), attr("open", ""))},
          std::move(details))});
}

}  // namespace lumenfall::duel
