/*
 * Turns an error code from the room service into the sentence shown to the player. One code
 * depends on the payment state and is decided first; the others are looked up in a constant table,
 * with a general retry text as the fallback.
 */
#include "client/room/session_error_texts.h"

#include <array>
#include <utility>

namespace lumenfall::room {

std::string_view errorReportText(std::string_view code, bool paymentWait) {
  // The size is written out, so a new row needs a new count.
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 20> kTexts{{
      {"invalid-token", kRoomUnavailableText},
      {"room-not-found", kRoomUnavailableText},
      {"session-replaced", kSessionReplacedText},
      {"stale-version", kStaleVersionText},
      {"idempotency-conflict", "该操作与已发送的操作冲突，请重试。"},
      {"handshake-required", "连接尚未就绪，请重试。"},
      {"protocol-error", "客户端与服务端通信不兼容，请检查版本。"},
      {"room-full", "房间人数已满，无法加入。"},
      {"invalid-deck", "卡组未通过服务端校验，请调整后再提交。"},
      {"already-in-room", "当前连接已经进入房间。"},
      {"invalid_command", "当前操作不符合规则，请重试。"},
      {"not_your_turn", "尚未轮到你的回合。"},
      {"prompt_required", "请先响应当前选择。"},
      {"prompt_not_found", "该选择已失效，请等待牌桌更新。"},
      {"prompt_expired", "该选择已失效，请等待牌桌更新。"},
      {"invalid_prompt_answer", "当前选择无效，请重新选择。"},
      {"card_not_found", "该卡牌已不在手牌中。"},
      {"not_enough_mana", "资源不足，无法执行该操作。"},
      {"game_ended", "对局已经结束。"},
      {"capacity-exceeded", "服务端当前繁忙，请稍后重试。"},
  }};
  if (code == "command-rejected") return paymentWait ? kPaymentWaitText : "服务端未接受该操作，请重试。";
  for (const auto& [known, text] : kTexts) {
    if (known == code) return text;
  }
  // A code without a row ends here, for example judge_required.
  return "操作失败，请稍后重试。";
}

}  // namespace lumenfall::room
