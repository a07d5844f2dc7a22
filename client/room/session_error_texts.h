// What the player is told for each error code the room service may answer with.
#pragma once

#include <string_view>

namespace lumenfall::room {

inline constexpr std::string_view kRoomUnavailableText = "原房间已不可用，正在准备新的房间连接。";
inline constexpr std::string_view kSessionReplacedText = "当前连接已被新的会话替换，已停止自动重连。";
inline constexpr std::string_view kStaleVersionText = "牌桌状态已更新，请重试刚才的操作。";
inline constexpr std::string_view kPaymentWaitText = "请获取资源并支付当前施放费用，完成后进入响应时点。";
// The server's message that marks a play-card command still waiting for its payment.
inline constexpr std::string_view kPaymentWaitServerMessage = "法术付款仍在等待资源";
inline constexpr std::string_view kChatFullText = "房间聊天记录已满。";
inline constexpr std::string_view kChatRefusedText = "聊天消息未被接受，请检查内容后重试。";
inline constexpr std::string_view kUnreadableDataText = "服务端返回了无法识别的数据。";
inline constexpr std::string_view kUnrecognisedMessageText = "服务端返回了无法识别的消息。";
inline constexpr std::string_view kChatMismatchText = "聊天记录校验失败，请重新连接。";
inline constexpr std::string_view kDowngradeText = "服务端牌桌版本与当前画面不一致，已暂停操作并请求重新同步。";

// The report for `code`; `paymentWait` selects the payment text of `command-rejected`.
std::string_view errorReportText(std::string_view code, bool paymentWait);

}  // namespace lumenfall::room
