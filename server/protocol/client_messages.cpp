/*
 * Parses one text frame into a typed message, or into a rejection with a sentence the client can
 * show. readClientMessage checks the JSON and its type field first, then gives the object to one
 * FieldReader and runs the branch for that type. A branch names the keys it accepts, reads the
 * fields it has and ends in finish, which turns a recorded failure into the rejection. Since the
 * reader keeps the first failure and later reads return empty values, a branch can read straight
 * through, and a half-filled record never leaves this code.
 */
#include "server/protocol/client_messages.h"

#include <algorithm>
#include <initializer_list>

#include "server/protocol/error_codes.h"

namespace lumenfall::server {
namespace {

// A protocol v2 client shows the message to its player: one Chinese sentence, with what was wrong.
std::string malformed(const std::string& problem) {
  // The problem may quote a key, type or ruleset id the client sent, so this sentence has no fixed
  // text or length; programs should match on the code instead.
  return "客户端发送的消息格式无效（" + problem + "），请更新客户端后重试。";
}

// Leaves the message empty, which is what marks the result as a refusal. Refusals raised before
// the request id has been read carry none.
ClientMessageRead refused(const std::string& problem, const std::optional<std::string>& requestId = std::nullopt) {
  return {std::nullopt, {std::string(codes::kProtocolError), malformed(problem), requestId}};
}

// Reads the fields of one message; the first failure is kept and later reads become no-ops.
class FieldReader {
 public:
  // Keeps a reference to the object, not a copy, so the parsed JSON must outlive the reader.
  FieldReader(const Json& object, std::string type) : object_(object), type_(std::move(type)) {}

  // An empty error can stand for success because fail() always writes at least the separator, even
  // for an empty type.
  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }

  // Refuses unknown keys instead of ignoring them, so a misspelt optional field is reported rather
  // than silently read as absent.
  void onlyKeys(std::initializer_list<std::string_view> allowed) {
    if (!ok()) return;
    for (const auto& [key, value] : object_.items()) {
      if (std::find(allowed.begin(), allowed.end(), key) == allowed.end()) {
        fail("多余的字段 " + key);
        return;
      }
    }
  }

  // Null means the key is absent. A field sent as JSON null is still found, so an optional field
  // holding null goes through its type check instead of counting as left out.
  const Json* find(const char* key) const {
    const auto it = object_.find(key);
    return it == object_.end() ? nullptr : &*it;
  }

  // An absent key and an unacceptable value fail alike, which makes this the reader for required
  // fields; the empty string it then returns must not be used.
  std::string token(const char* key, std::size_t max) {
    const Json* value = find(key);
    if (!ok()) return {};
    if (!value || !isCleanToken(*value, max)) {
      fail("字段 " + std::string(key) + " 须为 1 到 " + std::to_string(max) + " 个字符、首尾无空白的文本");
      return {};
    }
    return value->get<std::string>();
  }

  std::string playerName() {
    const Json* value = find("playerName");
    if (!ok()) return {};
    if (!value || !isPlayerName(*value)) {
      fail("玩家名须为 1 到 24 个字、首尾无空白");
      return {};
    }
    return value->get<std::string>();
  }

  // Only an absent key gives nullopt. A bad value gives an engaged optional holding an empty
  // string with the error set, so the value means nothing until ok() has been checked.
  std::optional<std::string> optionalToken(const char* key, std::size_t max) {
    if (!find(key)) return std::nullopt;
    return token(key, max);
  }

  std::int64_t count(const char* key) {
    const Json* value = find(key);
    if (!ok()) return 0;
    if (!value || !isCount(*value)) {
      fail("字段 " + std::string(key) + " 须为非负整数");
      return 0;
    }
    // Dereferencing is allowed only because isCount accepted the value just above; keep the two
    // checks in this order.
    return *safeInteger(*value);
  }

  // Keeps an explicit 0 apart from an absent field, which a plain count could not do.
  std::optional<std::int64_t> optionalCount(const char* key) {
    if (!find(key)) return std::nullopt;
    return count(key);
  }

  bool boolean(const char* key) {
    const Json* value = find(key);
    if (!ok()) return false;
    if (!value || !value->is_boolean()) {
      fail("字段 " + std::string(key) + " 须为布尔值");
      return false;
    }
    return value->get<bool>();
  }

  void fail(std::string why) {
    // The first failure wins: a set-ready message with a bad requestId and no ready field reports
    // only the requestId.
    if (ok()) error_ = type_ + "：" + std::move(why);
  }

 private:
  const Json& object_;
  std::string type_;
  std::string error_;
};

std::optional<EventRegion> readRegion(const Json& value, FieldReader& fields) {
  // Size 2 together with both names proves there are no other keys. It must come before the
  // lookups below, because the JSON library's operator[] on a const object requires the key to
  // exist.
  if (!value.is_object() || value.size() != 2 || !value.contains("regionCode") || !value.contains("eventDate")) {
    fields.fail("字段 constructedRegion 须恰好包含 regionCode 与 eventDate");
    return std::nullopt;
  }
  if (!isRegionCode(value["regionCode"]) || !isCalendarDate(value["eventDate"])) {
    fields.fail("字段 constructedRegion 须为地区代码（如 CN 或 EU-WEST）与日期");
    return std::nullopt;
  }
  return EventRegion{value["regionCode"].get<std::string>(), value["eventDate"].get<std::string>()};
}

// The one exit of every known type. The record is moved out only when no read failed; otherwise it
// is dropped and the kept error is answered.
template <typename T>
ClientMessageRead finish(FieldReader& fields, T message, const std::optional<std::string>& requestId) {
  if (!fields.ok()) return refused(fields.error(), requestId);
  return {ClientMessage{std::move(message)}, {}};
}

}  // namespace

ClientMessageRead readClientMessage(std::string_view frame) {
  // With exceptions turned off, bad JSON comes back as a discarded value, so broken input is an
  // ordinary refusal and not a throw.
  const Json value = Json::parse(frame, nullptr, false);
  if (value.is_discarded()) return refused("消息不是 JSON");
  if (!value.is_object()) return refused("消息不是 JSON 对象");
  const auto typeIt = value.find("type");
  if (typeIt == value.end() || !typeIt->is_string()) {
    return refused("消息缺少文本字段 type");
  }
  const std::string type = typeIt->get<std::string>();
  // The request id is echoed in errors whenever it can be read, even when other fields are wrong.
  std::optional<std::string> requestId;
  // An unusable id is skipped here without an error; the branches that require one report it
  // themselves. Hello and ping do not accept the key at all, yet their refusal still echoes it.
  if (const auto it = value.find("requestId"); it != value.end() && isCleanToken(*it, 128)) {
    requestId = it->get<std::string>();
  }
  FieldReader fields(value, type);

  if (type == "hello") {
    fields.onlyKeys({"type", "protocolVersion", "roomId", "resumeToken", "afterEventSeq", "afterRoomEventSeq"});
    HelloMessage hello;
    const Json* version = fields.find("protocolVersion");
    // Only the form of the version is checked; its value is not compared with kProtocolVersion
    // here. The ok() test on the next line also guarantees that the pointer is not null.
    if (!version || !isBoundedText(*version, 32)) fields.fail("字段 protocolVersion 须为文本");
    if (fields.ok()) hello.protocolVersion = version->get<std::string>();
    hello.roomId = fields.optionalToken("roomId", 64);
    hello.resumeToken = fields.optionalToken("resumeToken", 128);
    // A room without its token, or a token without its room, cannot name a seat to resume; leaving
    // out both is a valid hello.
    if (hello.roomId.has_value() != hello.resumeToken.has_value()) {
      fields.fail("roomId 与 resumeToken 须同时给出");
    }
    hello.afterEventSeq = fields.optionalCount("afterEventSeq");
    hello.afterRoomEventSeq = fields.optionalCount("afterRoomEventSeq");
    return finish(fields, std::move(hello), requestId);
  }
  if (type == "ping") {
    fields.onlyKeys({"type"});
    return finish(fields, PingMessage{}, requestId);
  }
  if (type == "create-room") {
    fields.onlyKeys({"type", "requestId", "playerName", "rulesetId", "constructedRegion"});
    CreateRoomMessage create;
    create.requestId = fields.token("requestId", 128);
    create.playerName = fields.playerName();
    create.rulesetId = fields.token("rulesetId", 64);
    if (fields.ok() && create.rulesetId != kSyntheticDemo && create.rulesetId != kFoundation &&
        create.rulesetId != kDuel) {
      fields.fail("未知的规则 " + create.rulesetId);
    }
    // The region is optional. In a room of another ruleset the ruleset complaint is recorded
    // first, so whatever readRegion then finds cannot replace it.
    if (const Json* region = fields.find("constructedRegion"); region && fields.ok()) {
      if (create.rulesetId != kDuel) fields.fail("只有 lumenfall-duel 房间接受 constructedRegion");
      create.constructedRegion = readRegion(*region, fields);
    }
    return finish(fields, std::move(create), requestId);
  }
  if (type == "join-room") {
    fields.onlyKeys({"type", "requestId", "roomId", "playerName"});
    JoinRoomMessage join;
    join.requestId = fields.token("requestId", 128);
    join.roomId = fields.token("roomId", 64);
    join.playerName = fields.playerName();
    return finish(fields, std::move(join), requestId);
  }
  if (type == "submit-deck") {
    fields.onlyKeys({"type", "requestId", "expectedRoomVersion", "deck"});
    SubmitDeckMessage submit;
    submit.requestId = fields.token("requestId", 128);
    submit.expectedRoomVersion = fields.count("expectedRoomVersion");
    // The condition tests ok(), not the pointer, so a missing deck still enters the block and gets
    // its own error.
    if (const Json* deck = fields.find("deck"); fields.ok()) {
      if (!deck) {
        fields.fail("缺少字段 deck");
      } else {
        auto read = readDeckWire(*deck);
        if (!read.deck) fields.fail("卡组格式无效");
        if (read.deck) submit.deck = std::move(*read.deck);
      }
    }
    return finish(fields, std::move(submit), requestId);
  }
  if (type == "set-ready") {
    fields.onlyKeys({"type", "requestId", "expectedRoomVersion", "ready"});
    SetReadyMessage ready;
    ready.requestId = fields.token("requestId", 128);
    ready.expectedRoomVersion = fields.count("expectedRoomVersion");
    ready.ready = fields.boolean("ready");
    return finish(fields, std::move(ready), requestId);
  }
  if (type == "sync-events") {
    fields.onlyKeys({"type", "requestId", "afterEventSeq", "afterRoomEventSeq"});
    SyncEventsMessage sync;
    sync.requestId = fields.token("requestId", 128);
    // Each cursor is optional by itself, so a client may send one, both or neither.
    sync.afterEventSeq = fields.optionalCount("afterEventSeq");
    sync.afterRoomEventSeq = fields.optionalCount("afterRoomEventSeq");
    return finish(fields, std::move(sync), requestId);
  }
  if (type == "room-chat-send") {
    fields.onlyKeys({"type", "requestId", "messageId", "text"});
    ChatSendMessage chat;
    chat.requestId = fields.token("requestId", 128);
    chat.messageId = fields.token("messageId", 128);
    // Tests ok() again after the check, so the text is read only once it is known to be present
    // and well formed.
    if (const Json* text = fields.find("text"); fields.ok()) {
      if (!text || !isChatText(*text)) fields.fail("聊天内容须为 1 到 500 个字符、首尾无空白");
      if (fields.ok()) chat.text = text->get<std::string>();
    }
    return finish(fields, std::move(chat), requestId);
  }
  if (type == "room-chat-sync") {
    fields.onlyKeys({"type", "requestId", "afterChatSeq"});
    ChatSyncMessage sync;
    sync.requestId = fields.token("requestId", 128);
    // Unlike the cursors of sync-events this one is required; a client with no chat yet can send
    // 0.
    sync.afterChatSeq = fields.count("afterChatSeq");
    return finish(fields, std::move(sync), requestId);
  }
  if (type == "command") {
    fields.onlyKeys({"type", "requestId", "commandId", "expectedVersion", "command"});
    CommandMessage command;
    command.requestId = fields.token("requestId", 128);
    command.commandId = fields.token("commandId", 128);
    command.expectedVersion = fields.count("expectedVersion");
    // Only the outer shape is checked: any JSON object passes, even an empty one. It is copied
    // into the record because the parsed frame is gone when this function returns.
    if (const Json* payload = fields.find("command"); fields.ok()) {
      if (!payload || !payload->is_object()) fields.fail("字段 command 须为 JSON 对象");
      if (fields.ok()) command.command = *payload;
    }
    return finish(fields, std::move(command), requestId);
  }
  if (type == "duel-command") {
    fields.onlyKeys({"type", "commandProfile", "requestId", "commandId", "expectedVersion", "command"});
    DuelCommandMessage duel;
    duel.requestId = fields.token("requestId", 128);
    duel.commandId = fields.token("commandId", 128);
    // A missing profile is accepted and stays nullopt, so it can be told apart from a named one.
    duel.commandProfile = fields.optionalToken("commandProfile", 64);
    duel.expectedVersion = fields.count("expectedVersion");
    if (const Json* payload = fields.find("command"); fields.ok()) {
      if (!payload || !payload->is_object()) fields.fail("字段 command 须为 JSON 对象");
      if (fields.ok()) duel.command = *payload;
    }
    return finish(fields, std::move(duel), requestId);
  }
  // Reached only when no branch matched; the type is quoted back and the request id is still
  // echoed.
  return refused("未知的消息类型 " + type, requestId);
}

}  // namespace lumenfall::server
