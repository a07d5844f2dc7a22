// One player-name rule: the profile, the room request and the practice service's reader agree on every
// name, and both name fields let the player type any name the rule accepts.
#include <gtest/gtest.h>

#include "client/app/profile/player_profile.h"
#include "client/app/room_protocol/connection_panel.h"
#include "client/core/player_name.h"
#include "client/ui/query.h"
#include "server/protocol/client_messages.h"
#include "tests/native/room/session_harness.h"
#include "tests/native/v2/session_rig.h"

namespace lumenfall::app {
namespace {

// Counts whole pieces, not bytes, so a multi-byte character is never cut. A count of zero gives an
// empty string.
std::string repeat(std::string_view piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

using PlayerNameRule = room::testing::SessionTest;

// Sends each name through the profile form, the shared check, the client's room request and the
// server's reader. A refused name ends at the client, with an error and no message to read.
TEST_F(PlayerNameRule, ProfileRequestAndServiceAgree) {
  struct Case {
    std::string name;
    bool accepted;
  };
  // The limit is 24 code points, whatever their encoded size: 24 emoji take 48 UTF-16 units and
  // pass, while 25 名 take 25 units and fail. Blank names fail too, also when the blank is a tab or
  // the wide space U+3000.
  const Case cases[] = {
      {"Alice", true},          {"  晨星旅人 ", true},    {repeat("😀", 20), true},  // 40 UTF-16 units
      {repeat("😀", 24), true},  {repeat("名", 24), true}, {repeat("名", 25), false},
      {repeat("n", 25), false}, {" \t\u3000 ", false},    {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(validateProfileForm({c.name, "rune", ""}).profile.has_value(), c.accepted);
    EXPECT_EQ(core::checkedPlayerName(c.name).has_value(), c.accepted);

    // Each case starts with make() and an empty error list, because the check below compares the
    // whole list with a single message.
    make();
    errors.clear();
    ASSERT_TRUE(client->connect(room::testing::kServer));
    // The socket opens and the welcome arrives before the request, so a refusal can be put down to
    // the name and not to an unfinished connection.
    socket().pushOpen();
    deliver(room::testing::welcomeJson());
    EXPECT_EQ(client->createRoom(c.name), c.accepted);
    if (!c.accepted) {
      EXPECT_EQ(errors, std::vector<std::string>{"昵称无效，请重新输入。"});
      continue;
    }
    const core::Json sent = lastSent();
    ASSERT_EQ(sent["type"], "create-room");
    // The request carries the checked form of the name, which may differ from the typed text. The
    // dereference is sound because refused names have already left the loop.
    EXPECT_EQ(sent["playerName"], *core::checkedPlayerName(c.name));
    const auto read = server::readClientMessage(sent.dump());
    EXPECT_TRUE(read.message.has_value()) << read.rejection.message;
  }
}

// Protocol v2 sends the same names; a blank one still stands for the default name.
TEST(PlayerNameRuleTest, ProtocolV2RequestsFollowTheRule) {
  // An empty second value means that the name is refused and nothing may be sent.
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {repeat("😀", 20), repeat("😀", 20)},
      {" 晨星 ", "晨星"},
      {"   ", "玩家"},
      {repeat("名", 25), std::nullopt},
  };
  for (const auto& [typed, sent] : cases) {
    SCOPED_TRACE(typed);
    v2::testing::SessionRig rig;
    rig.connect(std::nullopt);
    // Taken after connecting, so messages belonging to the connection itself do not count as room
    // requests.
    const std::size_t sentBefore = rig.sent().size();
    v2::testing::Outcome<v2::V2Room> created;
    v2::testing::Outcome<v2::V2Room> joined;
    rig.session->createRoom(typed, created.callback());
    if (!sent) {
      rig.session->joinRoom("room-1", typed, joined.callback());
      EXPECT_EQ(created.failure(), "昵称无效，请重新输入。");
      EXPECT_EQ(joined.failure(), "昵称无效，请重新输入。");
      EXPECT_EQ(rig.sent().size(), sentBefore);
      continue;
    }
    EXPECT_EQ(rig.lastSent()["type"], "create-room");
    EXPECT_EQ(rig.lastSent()["playerName"], *sent);
    // No reply from the service has been delivered, so the callback must still be waiting.
    EXPECT_EQ(created.calls, 0);
  }
}

// A name from the service passes with at most 32 UTF-16 units or at most 24 code points. 24 emoji
// exceed the first limit but meet the second; 16 emoji and 9 letters make 41 units and 25 code
// points, so they miss both. Padding is refused here rather than trimmed.
TEST(PlayerNameRuleTest, NamesFromTheServiceFitTheProtocolOrTheRule) {
  struct Case {
    core::Json name;
    bool accepted;
  };
  const Case cases[] = {
      {std::string(32, 'n'), true},
      {std::string(33, 'n'), false},
      {repeat("😀", 24), true},                    // 48 units, 24 code points
      {repeat("😀", 16) + repeat("n", 9), false},  // 41 units, 25 code points
      {" padded", false},
      {"tab\there", false},
      {7, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(core::isPlayerNameValue(c.name), c.accepted) << c.name.dump();
  }
}

// The room-protocol nickname field must let the longest accepted name in: 24 emoji are 48 UTF-16 units.
TEST(PlayerNameRuleTest, NicknameFieldTakesEveryAcceptedName) {
  ConnectionPanelInputs in;
  in.nickname = repeat("😀", 24);
  in.connect = [](const std::string&) {};
  in.createRoom = [](const std::string&, const std::string&) {};
  in.joinRoom = [](const std::string&, const std::string&) {};
  in.nicknameChanged = [](const std::string&) {};
  in.clearError = [] {};
  ConnectionFormState form;
  syncConnectionForm(form, in);
  const ui::Node panel = connectionPanel(in, form, [] {});
  const ui::Node* field = ui::findByRole(panel, "textbox", "昵称");
  ASSERT_NE(field, nullptr);
  ASSERT_TRUE(field->attr("maxlength"));
  // Browsers count maxlength in UTF-16 units, so a limit of 24 would stop the player after 12
  // emoji.
  EXPECT_EQ(std::stoul(*field->attr("maxlength")), core::utf16Length(in.nickname));
}

}  // namespace
}  // namespace lumenfall::app
