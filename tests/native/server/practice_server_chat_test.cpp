// Room chat over real sockets: sequence numbers, duplicates, synchronisation and capacity.
#include <gtest/gtest.h>

#include <map>

#include "tests/native/server/practice_server_harness.h"

namespace lumenfall::server::testing {
namespace {

// The request id is new on every call while the message id comes from the caller. Calling it twice
// with one message id therefore gives a resend, not an identical request.
Json chatSend(const std::string& messageId, const std::string& text) {
  return {
      {"type", "room-chat-send"}, {"requestId", nextRequestId("chat-send")}, {"messageId", messageId}, {"text", text}};
}

// The same n gives the same id, which lets a test repeat one on purpose. The number fills the last
// twelve digits, so 7 ends in 000000000007, and the 36 characters fit the buffer.
std::string uuid(int n) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "00000000-0000-4000-8000-%012d", n);
  return buffer;
}

// The chat messages a client has been sent, in arrival order, checked to be contiguous batches.
std::vector<Json> chatRecords(const std::vector<Json>& messages) {
  // Other message types are skipped. A batch from 1 to 3 must hold two records, numbers 2 and 3; a
  // mismatch is reported but the records are still collected.
  std::vector<Json> out;
  for (const auto& message : messages) {
    if (message["type"] != "room-chat") continue;
    EXPECT_EQ(message["messages"].size(),
              message["nextChatSeq"].get<std::size_t>() - message["afterChatSeq"].get<std::size_t>());
    for (const auto& record : message["messages"]) out.push_back(record);
  }
  return out;
}

class PracticeServerChat : public ::testing::Test {
 protected:
  // Draining the first seat removes the news of the second one joining, so that later reads start
  // with chat traffic.
  void seatBoth() {
    a = createRoom(server.port(), "Ada", "synthetic-demo");
    b = joinRoom(server.port(), "Bo", a.roomId);
    a.ws->drain();
  }

  // Declared before the seats, so it is destroyed after them and the connections close while the
  // server still exists.
  RunningServer server;
  Seat a;
  Seat b;
};

TEST_F(PracticeServerChat, SequenceNumbersAreContiguousFromOneForEveryMember) {
  seatBoth();
  const std::vector<std::pair<Seat*, std::string>> sends = {
      {&a, "hello"}, {&b, "hi"}, {&a, "ready?"}, {&a, "two\nlines"}, {&b, "go"}};
  int n = 0;
  std::vector<std::int64_t> accepted;
  std::map<Seat*, std::vector<Json>> heard;
  for (const auto& [seat, text] : sends) {
    // Waiting for the acceptance before the next send fixes the order across the two sockets.
    // Without it the server could number the messages differently from the table.
    seat->ws->send(chatSend(uuid(++n), text));
    const auto messages = seat->ws->until("room-chat-accepted");
    EXPECT_EQ(messages.back()["seq"], lastOfType(messages, "room-chat")["nextChatSeq"])
        << "members hear of the message before its acceptance";
    accepted.push_back(messages.back()["seq"]);
    // What was read while waiting has left the socket, so it is kept here; the later drain returns
    // just the rest.
    heard[seat].insert(heard[seat].end(), messages.begin(), messages.end());
  }
  EXPECT_EQ(accepted, (std::vector<std::int64_t>{1, 2, 3, 4, 5}));
  for (Seat* seat : {&a, &b}) {
    const auto rest = seat->ws->drain();
    heard[seat].insert(heard[seat].end(), rest.begin(), rest.end());
    const auto records = chatRecords(heard[seat]);
    ASSERT_EQ(records.size(), 5u);
    for (std::size_t i = 0; i < records.size(); ++i) EXPECT_EQ(records[i]["seq"], static_cast<std::int64_t>(i + 1));
  }
  // A fresh synchronisation gives both the same five messages in the same order.
  std::vector<std::vector<Json>> views;
  for (Seat* seat : {&a, &b}) {
    seat->ws->send({{"type", "room-chat-sync"}, {"requestId", nextRequestId("chat-sync")}, {"afterChatSeq", 0}});
    views.push_back(chatRecords(seat->ws->until("room-chat")));
  }
  ASSERT_EQ(views[0].size(), 5u);
  EXPECT_EQ(views[0], views[1]);
  // Position i must carry number i + 1 and match row i of the sends, which checks text and author
  // along with the order.
  for (std::size_t i = 0; i < views[0].size(); ++i) {
    EXPECT_EQ(views[0][i]["seq"], static_cast<std::int64_t>(i + 1));
    EXPECT_EQ(views[0][i]["text"], sends[i].second);
    EXPECT_EQ(views[0][i]["playerId"], sends[i].first->playerId);
  }
  EXPECT_EQ(views[0][1]["playerName"], "Bo");
}

// The message id and the text decide together: the same pair is answered with the first number
// again, and the same id with new text is a conflict. The other member hears the message once.
TEST_F(PracticeServerChat, AMessageIdIsAcceptedOnce) {
  seatBoth();
  a.ws->send(chatSend(uuid(1), "once"));
  a.ws->until("room-chat-accepted");
  a.ws->send(chatSend(uuid(1), "once"));
  const Json again = a.ws->expect("room-chat-accepted");
  EXPECT_EQ(again["seq"], 1);
  EXPECT_EQ(again["duplicate"], true);
  a.ws->send(chatSend(uuid(1), "changed"));
  EXPECT_EQ(a.ws->expect("error")["code"], "idempotency-conflict");
  EXPECT_EQ(chatRecords(b.ws->drain()).size(), 1u);
}

TEST_F(PracticeServerChat, SyncAnswersFromTheGivenSequence) {
  seatBoth();
  for (int n = 1; n <= 3; ++n) {
    a.ws->send(chatSend(uuid(n), "m" + std::to_string(n)));
    a.ws->until("room-chat-accepted");
  }
  // Columns are the number asked for, then the start and end of the answer. Asking from 1 returns
  // messages 2 and 3; asking from 10, beyond the end, is brought back to 3 and gives an empty
  // batch.
  const std::vector<std::tuple<int, int, int>> cases = {{1, 1, 3}, {3, 3, 3}, {10, 3, 3}, {0, 0, 3}};
  for (const auto& [asked, after, next] : cases) {
    // Clears the live chat messages first, so that the next room-chat read is the answer to this
    // request.
    b.ws->drain();
    b.ws->send({{"type", "room-chat-sync"}, {"requestId", nextRequestId("chat-sync")}, {"afterChatSeq", asked}});
    const Json batch = b.ws->expect("room-chat");
    EXPECT_EQ(batch["afterChatSeq"], after) << asked;
    EXPECT_EQ(batch["nextChatSeq"], next) << asked;
    if (!batch["messages"].empty()) {
      EXPECT_EQ(batch["messages"][0]["seq"], after + 1);
    }
  }
}

TEST_F(PracticeServerChat, RefusedMessagesNameTheirRequest) {
  seatBoth();
  // A leading space, a text of 501 characters and a control character, each with its own message
  // id so that no case counts as a repeat.
  const std::vector<std::pair<Json, std::string>> cases = {
      {chatSend(uuid(7), " padded"), "protocol-error"},
      {chatSend(uuid(8), std::string(501, 'x')), "protocol-error"},
      {chatSend(uuid(9), "bell\a"), "protocol-error"},
  };
  for (const auto& [message, code] : cases) {
    a.ws->send(message);
    const Json error = a.ws->expect("error");
    EXPECT_EQ(error["code"], code);
    EXPECT_EQ(error["requestId"], message["requestId"]);
  }
}

// Uses its own server because the capacity has to be set before the start. The third message is
// refused; the server does not drop an older one to make room.
TEST(PracticeServerChatCapacity, AFullChatAnswersCapacityExceeded) {
  auto options = RunningServer::quietOptions();
  options.rooms.chatCapacity = 2;
  RunningServer server(options);
  Seat a = createRoom(server.port(), "Ada", "synthetic-demo");
  for (int n = 1; n <= 2; ++n) {
    a.ws->send(chatSend(uuid(n), "fits"));
    a.ws->until("room-chat-accepted");
  }
  const Json overflow = chatSend(uuid(3), "no room");
  a.ws->send(overflow);
  const Json error = a.ws->expect("error");
  EXPECT_EQ(error["code"], "capacity-exceeded");
  EXPECT_EQ(error["requestId"], overflow["requestId"]);
}

}  // namespace
}  // namespace lumenfall::server::testing
