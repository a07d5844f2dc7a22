#pragma once
// The `message` of every `error` the service sends. A protocol v2 client shows it to the player as it
// stands, so each is one Chinese sentence saying what to do; the `code` beside it is what programs read.
#include <string_view>

namespace lumenfall::server::texts {

// Connection and handshake.
inline constexpr std::string_view kHelloFirst = "连接尚未完成握手，请重新连接后再试。";
inline constexpr std::string_view kHelloRepeated = "此连接已经完成握手，无需再次握手。";
inline constexpr std::string_view kResumeRoomGone = "原房间已不存在，请创建或加入新的房间。";
inline constexpr std::string_view kResumeTokenInvalid = "恢复凭据与该房间不符，请重新加入房间。";
inline constexpr std::string_view kSeatResumedElsewhere = "你的座位已在另一个连接上恢复，请在新的连接中继续。";
inline constexpr std::string_view kTextFramesOnly = "服务端只接受文本消息，请更新客户端后重试。";
inline constexpr std::string_view kMalformedCommand = "命令格式无效，请更新客户端后重试。";
inline constexpr std::string_view kNotThisProtocol = "当前连接的协议不支持该消息，请更新客户端后重试。";
inline constexpr std::string_view kRequestRefused = "请求未被接受，请重试。";

// Rooms.
inline constexpr std::string_view kSeatFirst = "请先创建或加入房间。";
inline constexpr std::string_view kAlreadyInRoom = "你已经在房间中，请先离开当前房间。";
inline constexpr std::string_view kNoRoomSpace = "练习服务的房间数量已满，请稍后再试。";
inline constexpr std::string_view kNoSuchRoom = "没有这个房间号的房间，请检查房间号。";
inline constexpr std::string_view kRoomFull = "房间已满或对局已开始，请加入其他房间。";
inline constexpr std::string_view kDuelRoomsOnly = "该房间不是 1v1 对局房间，请创建或加入 1v1 对局房间。";
inline constexpr std::string_view kRoomStale = "房间状态已更新，请重试。";
inline constexpr std::string_view kDeckAfterStart = "对局已经开始，不能再提交卡组。";
inline constexpr std::string_view kReadyAfterStart = "对局已经开始，不能再更改准备状态。";
inline constexpr std::string_view kDeckBeforeReady = "请先提交卡组，再准备开局。";
inline constexpr std::string_view kDeckInvalid = "卡组未通过校验，请修正卡组后重新提交。";

// Chat.
inline constexpr std::string_view kChatFull = "房间聊天记录已满，无法再发送消息。";
inline constexpr std::string_view kChatIdReused = "这条消息的标识已被另一条消息使用，请重新发送。";

// Matches.
inline constexpr std::string_view kMatchNotStarted = "对局尚未开始，请等待双方准备。";
inline constexpr std::string_view kMatchEnded = "对局已经结束。";
inline constexpr std::string_view kMatchStale = "对局状态已更新，请重新选择操作。";
inline constexpr std::string_view kCommandIdReused = "这个命令标识已被另一条命令使用，请重新操作。";
inline constexpr std::string_view kCommandUnknown = "客户端发送了该房间不接受的命令，请更新客户端后重试。";
inline constexpr std::string_view kActionUnavailable = "该操作当前不可用，请按牌桌上提供的操作重试。";

}  // namespace lumenfall::server::texts
