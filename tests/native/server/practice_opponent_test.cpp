// The practice opponent: it plays seeded duels against a random player to their end, its choice does
// not depend on cards it cannot see, it answers every pending choice and payment, and it joins only a
// room whose player waits ready and alone.
#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "server/catalog/starter_decks.h"
#include "server/opponent/demo_opponent.h"
#include "server/opponent/duel_opponent.h"
#include "server/rooms/room_service.h"
#include "tests/native/server/duel_fixture.h"
#include "tests/native/server/duel_random_player.h"

namespace lumenfall::server::testing {
namespace {

namespace rules = ::lumenfall::server::duel;
using rules::ActionKind;
using rules::DuelFixture;

// Small searches keep the tests quick; no time budget, so every run decides the same way.
opponent::SearchSettings quickSearch(int samples = 2) {
  opponent::SearchSettings settings;
  settings.samplesPerCandidate = samples;
  settings.rolloutTurns = 1;
  settings.budget = std::chrono::milliseconds(0);
  return settings;
}

// Flattens a command into one string, so that two decisions can be compared with EXPECT_EQ and a
// refused one can be printed. windowId is left out, so equal strings say nothing about the window
// each command was made for.
std::string describe(const rules::DuelCommand& c) {
  std::string out = std::to_string(static_cast<int>(c.kind)) + "|" + c.uid + "|" + c.paymentId + "|" + c.choiceId +
                    "|" + c.abilityId + "|" + std::to_string(c.destination) + "|";
  // Entries end in a comma inside their group: two uids a and b give "a,b,", an answer gives
  // "prompt:id,", and 3 damage on a gives "a=3,".
  for (const auto& uid : c.uids) out += uid + ",";
  for (const auto& [prompt, picked] : c.answers) {
    out += prompt + ":";
    for (const auto& id : picked) out += id + ",";
  }
  for (const auto& [uid, amount] : c.assignments) out += uid + "=" + std::to_string(amount) + ",";
  return out;
}

// Finds who moves next from the offers alone. Disabled offers don't count, and seat 0 is asked
// first, so it is returned when both seats have an enabled offer.
std::optional<std::size_t> actorOf(const rules::PracticeDuel& duel) {
  for (std::size_t seat = 0; seat < 2; ++seat) {
    for (const auto& offer : duel.offersFor(seat)) {
      if (offer.enabled) return seat;
    }
  }
  // With no enabled offer on either side, the match tests fail, while positionsWithChoices merely
  // gives up on that seed.
  return std::nullopt;
}

TEST(PracticeOpponent, SeededMatchesAgainstARandomPlayerEnd) {
  for (std::uint64_t seed = 1; seed <= 4; ++seed) {
    SCOPED_TRACE(seed);
    // Odd seeds put the searching opponent in seat 1 and even seeds in seat 0, so the four matches
    // cover both seats twice.
    const std::size_t me = seed % 2;
    rules::PracticeDuel duel("m-opp", DuelFixture::starterSeats(), seed);
    std::mt19937_64 random(seed * 31);
    int commands = 0;
    // The cap turns a match that never finishes into a failed expectation below instead of a
    // hanging test.
    for (; !duel.ended() && commands < 6000; ++commands) {
      const auto actor = actorOf(duel);
      ASSERT_TRUE(actor) << "nobody can act at command " << commands;
      // Adding the command count gives each decision its own search seed, yet the same match seed
      // still replays the same sequence.
      const auto command = *actor == me ? opponent::chooseDuelCommand(duel, me, quickSearch(), seed + commands)
                                        : opponent::randomCommand(duel, *actor, random);
      ASSERT_TRUE(command) << "seat " << *actor << " has offers but no command";
      const auto outcome = duel.apply(*actor, *command);
      ASSERT_TRUE(outcome.ok) << "seat " << *actor << ": " << outcome.reason << " " << describe(*command);
    }
    EXPECT_TRUE(duel.ended()) << "after " << commands << " commands";
  }
}

// Mid-game positions from seeded random play where the seat to act has several real options.
std::vector<rules::PracticeDuel> positionsWithChoices() {
  // Gathers at most one position per seed and stops at four positions or after seed 39, whichever
  // comes first. Fewer than four can come back, so the caller checks the size.
  std::vector<rules::PracticeDuel> out;
  for (std::uint64_t seed = 1; out.size() < 4 && seed < 40; ++seed) {
    rules::PracticeDuel duel("m-hidden", DuelFixture::starterSeats(), seed);
    std::mt19937_64 random(seed);
    for (int step = 0; step < 4000 && !duel.ended(); ++step) {
      const auto actor = actorOf(duel);
      if (!actor) break;
      // Three candidates make the decision a real one, and a non-empty hand on the other side
      // gives the hand swaps something to replace. Positions in the middle of a payment are passed
      // over.
      if (duel.turnNumber() >= 4 && !duel.pendingPayment() && opponent::candidateCommands(duel, *actor).size() >= 3 &&
          !duel.seat(1 - *actor).hand.empty()) {
        // Stores a copy taken before the seat acts, so actorOf on the stored position still names
        // the seat that has the choice.
        out.push_back(duel);
        break;
      }
      const auto command = opponent::randomCommand(duel, *actor, random);
      // A missing or refused command ends only this seed's match; the outer loop goes on with the
      // next seed.
      if (!command || !duel.apply(*actor, *command).ok) break;
    }
  }
  return out;
}

// Everything the seat cannot see: the other hand, the other deck, and the order of both decks.
TEST(PracticeOpponent, NothingHiddenFromItsSeatChangesItsChoice) {
  // Tries each change on each position and compares the changed duel with the untouched one at
  // three levels: the sampled copy, the searched decision and the policy's pick.
  const auto positions = positionsWithChoices();
  // Without enough positions the loops below would have little or nothing to compare and the test
  // would pass without proving much.
  ASSERT_GE(positions.size(), 3u);
  struct Change {
    const char* name;
    // A plain function pointer is enough because the lambdas in the table capture nothing; the
    // duel and the seat arrive as arguments.
    void (*apply)(rules::PracticeDuel&, std::size_t me);
  };
  // The changes stay within what seat me cannot see, so a difference in the results can only come
  // from hidden cards having been read.
  const Change changes[] = {
      {"other hand: rockslide",
       [](rules::PracticeDuel& duel, std::size_t me) {
         for (std::size_t i = 0; i < duel.seat(1 - me).hand.size(); ++i)
           DuelFixture::swapHandCard(duel, 1 - me, i, "rockslide");
       }},
      {"other hand: sparkstrike",
       [](rules::PracticeDuel& duel, std::size_t me) {
         for (std::size_t i = 0; i < duel.seat(1 - me).hand.size(); ++i)
           DuelFixture::swapHandCard(duel, 1 - me, i, "sparkstrike");
       }},
      {"other hand: ember-drake",
       [](rules::PracticeDuel& duel, std::size_t me) {
         for (std::size_t i = 0; i < duel.seat(1 - me).hand.size(); ++i)
           DuelFixture::swapHandCard(duel, 1 - me, i, "ember-drake");
       }},
      {"other deck: flare-burst",
       [](rules::PracticeDuel& duel, std::size_t me) { DuelFixture::swapDeck(duel, 1 - me, "flare-burst"); }},
      {"other deck reversed",
       [](rules::PracticeDuel& duel, std::size_t me) { DuelFixture::reverseDeck(duel, 1 - me); }},
      {"own deck reversed", [](rules::PracticeDuel& duel, std::size_t me) { DuelFixture::reverseDeck(duel, me); }},
  };
  // Counts hand cards that really became different, over all positions and changes. The deck
  // changes add nothing to it.
  int handsChanged = 0;
  for (std::size_t p = 0; p < positions.size(); ++p) {
    SCOPED_TRACE(p);
    const rules::PracticeDuel& original = positions[p];
    // Dereferenced without a check because positionsWithChoices stores a duel only after actorOf
    // has found a seat in it.
    const std::size_t me = *actorOf(original);
    const std::size_t other = 1 - me;
    for (const auto& change : changes) {
      SCOPED_TRACE(change.name);
      // Each change starts from a fresh copy, so changes don't pile up and a failure points to the
      // one named in the trace.
      rules::PracticeDuel changed = original;
      change.apply(changed, me);
      for (std::size_t i = 0; i < changed.seat(other).hand.size(); ++i) {
        // A swap may put in the card that was already there, and such a swap tests nothing, so
        // only differing cards are counted.
        if (changed.seat(other).hand[i].card != original.seat(other).hand[i].card) ++handsChanged;
      }
      // What the opponent imagines is the same copy whatever the hidden cards are...
      const auto& guesses = opponent::guessedCards();
      // Both copies are drawn for the same seat with the same seed, 99, and the same guesses,
      // which leaves the hidden cards as the only difference between the two calls.
      const auto a = original.sampledFor(me, 99, guesses);
      const auto b = changed.sampledFor(me, 99, guesses);
      for (std::size_t i = 0; i < a.seat(other).hand.size(); ++i) {
        EXPECT_EQ(a.seat(other).hand[i].card, b.seat(other).hand[i].card);
      }
      // The own deck is compared by uid rather than by card, so two copies of one card that
      // changed places would still show up as a different order.
      for (std::size_t i = 0; i < a.seat(me).deck.size(); ++i)
        EXPECT_EQ(a.seat(me).deck[i].uid, b.seat(me).deck[i].uid);
      // ...and so is what it decides, and what its quick judgement picks without looking ahead.
      const auto first = opponent::chooseDuelCommand(original, me, quickSearch(3), 5);
      // Settings and seed are the same as for the first decision; with the time budget at zero, a
      // different answer can't be blamed on a slower run.
      const auto second = opponent::chooseDuelCommand(changed, me, quickSearch(3), 5);
      ASSERT_TRUE(first && second);
      EXPECT_EQ(describe(*first), describe(*second));
      // policyCommand takes neither settings nor a seed, so it is compared directly and checks the
      // judgement apart from the search.
      const auto judged = opponent::policyCommand(original, me);
      const auto judgedChanged = opponent::policyCommand(changed, me);
      ASSERT_TRUE(judged && judgedChanged);
      EXPECT_EQ(describe(*judged), describe(*judgedChanged));
    }
  }
  // Guards against a vacuous pass: at least one swap must have changed a card in the other hand.
  EXPECT_GT(handsChanged, 0);
}

// The commands a seat may send while it owes a payment: three that draw energy or power from runes
// and gold, and payPending, which the payment plan ends with.
bool answersPayment(ActionKind kind) {
  return kind == ActionKind::runeEnergy || kind == ActionKind::runePower || kind == ActionKind::goldPower ||
         kind == ActionKind::payPending;
}

// Walks one spell through its stages in order: playing it opens a target choice, answering that
// opens the payment, and finishing the payment leaves the spell on the chain.
TEST(PracticeOpponent, ATargetChoiceAndItsPaymentAreAnsweredToTheEnd) {
  rules::PracticeDuel duel = DuelFixture::playing();
  const std::string bolt = DuelFixture::give(duel, 0, "sparkstrike");
  DuelFixture::rune(duel, 0, "spark-rune");
  // The spell needs something to aim at; this unit on the other side is what the choice below can
  // pick.
  DuelFixture::unit(duel, 1, "reef-skimmer", rules::baseOf(1));
  rules::DuelCommand play;
  play.kind = ActionKind::playCard;
  play.uid = bolt;
  play.windowId = duel.windowId();
  ASSERT_TRUE(duel.apply(0, play).ok);
  ASSERT_TRUE(duel.pendingChoice());
  const auto answer = opponent::chooseDuelCommand(duel, 0, quickSearch(), 1);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->kind, ActionKind::answerChoice);
  ASSERT_TRUE(duel.apply(0, *answer).ok);
  ASSERT_TRUE(duel.pendingPayment());
  int steps = 0;
  // The payment is settled one command at a time, and the opponent is asked again after each. Ten
  // steps bound the loop, and the expectation after it catches a payment still open by then.
  while (duel.pendingPayment() && steps++ < 10) {
    const auto step = opponent::chooseDuelCommand(duel, 0, quickSearch(), 1);
    ASSERT_TRUE(step);
    EXPECT_TRUE(answersPayment(step->kind));
    ASSERT_TRUE(duel.apply(0, *step).ok) << describe(*step);
  }
  EXPECT_FALSE(duel.pendingPayment());
  EXPECT_EQ(duel.chain().size(), 1u) << "the paid spell waits on the chain";
}

// Random play drives the matches, and whenever the acting seat owes an answer the opponent is
// asked for one too. That brings up choices and payments in positions nobody set up by hand.
TEST(PracticeOpponent, EveryPendingChoiceAndPaymentInRandomMatchesIsAnswered) {
  std::map<std::string, int> seen;
  for (std::uint64_t seed = 1; seed <= 6; ++seed) {
    rules::PracticeDuel duel("m-answers", DuelFixture::starterSeats(), seed);
    std::mt19937_64 random(seed * 131);
    for (int step = 0; step < 3000 && !duel.ended(); ++step) {
      const auto actor = actorOf(duel);
      ASSERT_TRUE(actor);
      const auto& choice = duel.pendingChoice();
      const auto& payment = duel.pendingPayment();
      // The owner is checked as well, because a choice or payment may belong to the seat that is
      // not acting now.
      const bool owes = (choice && choice->owner == *actor) || (payment && payment->payer == *actor);
      if (owes) {
        const auto command = opponent::chooseDuelCommand(duel, *actor, quickSearch(1), seed);
        ASSERT_TRUE(command) << "seed " << seed << " step " << step;
        // Payment is looked at first, so when both are pending the answer is expected to be a
        // payment step.
        if (payment) {
          EXPECT_TRUE(answersPayment(command->kind));
          ++seen["payment"];
        } else {
          // Reading the choice is valid here: with no payment pending, owes can only have come
          // from a choice that exists.
          const bool allocation = choice->kind == rules::ChoiceKind::combatAllocation;
          EXPECT_EQ(command->kind, allocation ? ActionKind::assignDamage : ActionKind::answerChoice);
          ++seen[allocation ? "allocation" : "choice"];
        }
        // The opponent's answer is tried on a copy and then dropped. The real match goes on with
        // random commands only, so the path through it depends on the seed and not on what the
        // search decides.
        rules::PracticeDuel copy = duel;
        const auto outcome = copy.apply(*actor, *command);
        ASSERT_TRUE(outcome.ok) << "seed " << seed << " step " << step << ": " << outcome.reason;
      }
      const auto command = opponent::randomCommand(duel, *actor, random);
      ASSERT_TRUE(command);
      ASSERT_TRUE(duel.apply(*actor, *command).ok);
    }
  }
  // Reading a kind that never came up yields 0 from the map, so each of these fails if the random
  // matches didn't produce that kind.
  EXPECT_GT(seen["payment"], 0);
  EXPECT_GT(seen["choice"], 0);
  EXPECT_GT(seen["allocation"], 0);
}

// Searches from the newest message backwards, so callers see the latest state. When no such
// message has arrived the result is a null Json, which the projection check relies on.
Json lastOf(const std::vector<Json>& messages, const std::string& type) {
  for (auto it = messages.rbegin(); it != messages.rend(); ++it) {
    if (it->value("type", "") == type) return *it;
  }
  return Json();
}

Json starterDeck(std::size_t which) {
  const auto& catalog = DemoCatalog::instance();
  return Json::parse(deckWireJson(starterDeckPrintings(starterDecks(catalog).at(which), catalog)).dump());
}

// The room service without sockets: each connection keeps the messages it was sent.
struct RecordingLink : ClientLink {
  // Messages are parsed as they arrive and kept in the order sent. close does nothing, so they can
  // still be read after the service ends the connection.
  std::vector<Json> received;
  void send(Frame frame) override { received.push_back(Json::parse(*frame)); }
  void close() override {}
};

struct Client {
  // The link is shared with the service, so a Client returned by value still sees messages that
  // arrive later.
  std::shared_ptr<RecordingLink> link = std::make_shared<RecordingLink>();
  ConnectionId id = 0;
  int requests = 0;

  Json last(const std::string& type) const { return lastOf(link->received, type); }
  // Numbers run r-1, r-2 and so on within one client and serve as both request and command ids, so
  // each use takes a new one.
  std::string nextId() { return "r-" + std::to_string(++requests); }
};

// Runs the room service on a hand-moved clock: now is passed to both receive and tick, so time
// passes only when a test adds to it, and the service acts on that time when ticked. Tests need no
// sleeping, and the delay can be checked to the millisecond.
class PracticeOpponentRoom : public ::testing::Test {
 protected:
  using Clock = RoomService::Clock;
  static constexpr std::chrono::milliseconds kDelay{2000};

  static RoomServiceLimits limits() {
    RoomServiceLimits limits;
    limits.opponent.enabled = true;
    limits.opponent.joinDelay = kDelay;
    // The match loops below move the clock by this same 100 ms per tick, so the opponent has had
    // its thinking time by the next one.
    limits.opponent.thinkDelay = std::chrono::milliseconds(100);
    limits.opponent.search = quickSearch(1);
    return limits;
  }

  Client connect(const std::string& protocolVersion = "0.2.1") {
    Client client;
    // The id must be set before hello is sent, since sendFrom addresses the service by it.
    client.id = service.connect(client.link);
    sendFrom(client, {{"type", "hello"}, {"protocolVersion", protocolVersion}});
    return client;
  }
  void sendFrom(Client& client, const Json& message) { service.receive(client.id, message.dump(), now); }
  // Taken from the newest room message. Requests name the version they expect, so it is read again
  // before each one instead of being kept.
  std::int64_t roomVersion(const Client& client) const { return client.last("room")["room"]["roomVersion"]; }

  // Brings a room to the state the opponent waits for: one player, deck submitted, ready. The
  // order matters, because the later requests need the room version that the earlier replies
  // carry.
  Client readyAlone(const std::string& ruleset, const std::string& protocolVersion = "0.2.1") {
    Client creator = connect(protocolVersion);
    sendFrom(creator,
             {{"type", "create-room"}, {"requestId", creator.nextId()}, {"playerName", "Ada"}, {"rulesetId", ruleset}});
    sendFrom(creator, {{"type", "submit-deck"},
                       {"requestId", creator.nextId()},
                       {"expectedRoomVersion", roomVersion(creator)},
                       {"deck", starterDeck(0)}});
    sendFrom(creator, {{"type", "set-ready"},
                       {"requestId", creator.nextId()},
                       {"expectedRoomVersion", roomVersion(creator)},
                       {"ready", true}});
    return creator;
  }

  // Joins the records of the chat messages received into "name:text" in order of arrival, without
  // removing repeats. The front is therefore the first line the client was sent and the back the
  // latest.
  std::vector<std::string> chatTexts(const Client& client) const {
    std::vector<std::string> out;
    for (const auto& message : client.link->received) {
      if (message.value("type", "") != "room-chat") continue;
      for (const auto& record : message["messages"]) {
        out.push_back(record.value("playerName", "") + ":" + record.value("text", ""));
      }
    }
    return out;
  }

  // Starts an hour past the clock's zero point, so it can't be mistaken for a default-constructed
  // time.
  Clock::time_point now = Clock::time_point{} + std::chrono::hours(1);
  RoomService service{limits()};
};

TEST_F(PracticeOpponentRoom, APlayerReadyAloneGetsTheOpponentAfterTheDelayInEveryRuleset) {
  const std::vector<std::pair<std::string, std::string>> cases = {{"synthetic-demo", "0.2.1"},
                                                                  {"lumenfall-foundation", "0.2.1"},
                                                                  {"lumenfall-duel", "0.2.1"},
                                                                  {"lumenfall-duel", "2.0.0"}};
  for (const auto& [ruleset, protocolVersion] : cases) {
    SCOPED_TRACE(std::string(ruleset).append(" over ").append(protocolVersion));
    Client creator = readyAlone(ruleset, protocolVersion);
    // Ticks fall at 0, 1999 and 2000 ms after the creator became ready: the middle one must leave
    // the player alone and the last must seat the opponent.
    service.tick(now);
    now += kDelay - std::chrono::milliseconds(1);
    service.tick(now);
    EXPECT_EQ(creator.last("room")["room"]["players"].size(), 1u) << "not before the delay";
    now += std::chrono::milliseconds(1);
    service.tick(now);
    const Json room = creator.last("room")["room"];
    ASSERT_EQ(room["players"].size(), 2u);
    EXPECT_EQ(room["players"][1]["name"], "练习对手");
    EXPECT_EQ(room["players"][1]["ready"], true);
    EXPECT_EQ(room["players"][1]["deckSubmitted"], true);
    EXPECT_EQ(room["status"], "playing");
    // Room chat belongs to the room protocol: a protocol v2 player is never sent the greeting.
    const auto chat = chatTexts(creator);
    if (protocolVersion == "2.0.0") {
      EXPECT_TRUE(chat.empty());
    } else {
      ASSERT_FALSE(chat.empty());
      // rfind with position 0 can match only at the start, so this is a prefix test and the rest
      // of the greeting is free to change.
      EXPECT_EQ(chat.front().rfind("练习对手:你好", 0), 0u) << chat.front();
    }
    // The duel ruleset has its own projection message only over the room protocol; over 2.0.0 its
    // state comes as a plain projection, like the other rulesets.
    const bool roomDuel = ruleset == "lumenfall-duel" && protocolVersion != "2.0.0";
    EXPECT_FALSE(creator.last(roomDuel ? "duel-projection" : "projection").is_null());
  }
}

TEST_F(PracticeOpponentRoom, ADemoMatchIsPlayedToItsEndAndTheOpponentSaysGoodGame) {
  for (const std::string ruleset : {"synthetic-demo", "lumenfall-foundation"}) {
    SCOPED_TRACE(ruleset);
    Client creator = readyAlone(ruleset);
    service.tick(now);
    now += kDelay;
    service.tick(now);
    // The player's own id tells chooseDemoCommand whose side of the projection to decide for.
    const std::string me = creator.last("welcome")["session"]["playerId"];
    for (int step = 0; step < 2000 && creator.last("room")["room"]["status"] == "playing"; ++step) {
      const Json projection = creator.last("projection")["projection"];
      // The player here skips its prompts and passes, so that the opponent's own play decides.
      auto command = opponent::chooseDemoCommand(projection, me);
      if (command && (*command)["type"] != "respond-to-prompt") command = Json{{"type", "pass"}};
      // The line above may just have turned the command into a pass, so the type is read again
      // here. A prompt answer keeps its other fields and only has its option replaced by skip.
      if (command && (*command)["type"] == "respond-to-prompt") (*command)["optionId"] = "skip";
      if (command) {
        sendFrom(creator, {{"type", "command"},
                           {"requestId", creator.nextId()},
                           {"commandId", creator.nextId()},
                           {"expectedVersion", projection["version"]},
                           {"command", *command}});
      }
      // Time moves on even when the player had nothing to send, since the opponent acts from tick.
      now += std::chrono::milliseconds(100);
      service.tick(now);
    }
    const Json room = creator.last("room")["room"];
    ASSERT_EQ(room["status"], "ended");
    const Json projection = creator.last("projection")["projection"];
    EXPECT_EQ(projection["winnerPlayerId"], room["players"][1]["id"]) << "a player that only passes loses";
    // The farewell is looked for after one more think delay and tick, not in the step that ended
    // the match.
    now += std::chrono::milliseconds(100);
    service.tick(now);
    const auto chat = chatTexts(creator);
    ASSERT_GE(chat.size(), 2u);
    EXPECT_EQ(chat.back().rfind("练习对手:打得好", 0), 0u) << chat.back();
  }
}

TEST_F(PracticeOpponentRoom, ADuelIsPlayedToItsEndAgainstAPlayerOfRandomOfferedActions) {
  namespace cd = ::lumenfall::duel;
  Client creator = readyAlone("lumenfall-duel");
  service.tick(now);
  now += kDelay;
  service.tick(now);
  // A fixed seed makes the player's picks repeat from run to run.
  std::mt19937_64 random(11);
  int sent = 0;
  for (int step = 0; step < 20000 && creator.last("room")["room"]["status"] == "playing"; ++step) {
    const Json view = creator.last("duel-projection")["projection"];
    const auto projection = cd::readDuelProjection(view);
    // The projection must be readable by the client's own reader at each step, so a state it can't
    // parse fails here with the full text.
    ASSERT_TRUE(projection) << view.dump();
    const auto pick = pickRandomCommand(*projection, random);
    if (pick && pick->command) {
      sendFrom(creator, {{"type", "duel-command"},
                         {"commandProfile", "duel-command-v3-actions-1"},
                         {"requestId", creator.nextId()},
                         {"commandId", creator.nextId()},
                         {"expectedVersion", view["match"]["stateVersion"]},
                         {"command", cd::toJson(*pick->command)}});
      ++sent;
      // The clock stands still while the player has commands to send; it advances only once there
      // is nothing to pick, which gives the opponent its turn.
      continue;
    }
    now += std::chrono::milliseconds(100);
    service.tick(now);
  }
  // Shows that the player really took part, so the match didn't end through the opponent's moves
  // alone.
  EXPECT_GT(sent, 0);
  ASSERT_EQ(creator.last("room")["room"]["status"], "ended");
  now += std::chrono::milliseconds(100);
  service.tick(now);
  const auto chat = chatTexts(creator);
  ASSERT_GE(chat.size(), 2u);
  EXPECT_EQ(chat.back().rfind("练习对手:打得好", 0), 0u) << chat.back();
}

TEST_F(PracticeOpponentRoom, NoOpponentJoinsWhenAPlayerJoinsOrTheCreatorIsNotReady) {
  Client creator = readyAlone("lumenfall-duel");
  service.tick(now);
  // The guest arrives 1000 ms into the 2000 ms wait. The tick comes 4000 ms after that, well past
  // the delay, and must find the second seat taken by Bo.
  now += kDelay / 2;
  Client guest = connect();
  sendFrom(guest, {{"type", "join-room"},
                   {"requestId", guest.nextId()},
                   {"roomId", creator.last("room")["room"]["roomId"]},
                   {"playerName", "Bo"}});
  now += kDelay * 2;
  service.tick(now);
  Json players = creator.last("room")["room"]["players"];
  ASSERT_EQ(players.size(), 2u);
  EXPECT_EQ(players[1]["name"], "Bo");

  // A creator that is not ready is not waiting for anyone; the wait starts over once it is.
  Client other = readyAlone("lumenfall-duel");
  service.tick(now);
  sendFrom(other, {{"type", "set-ready"},
                   {"requestId", other.nextId()},
                   {"expectedRoomVersion", roomVersion(other)},
                   {"ready", false}});
  // Twice the delay passes while the player is not ready, so a wait still running from the first
  // ready would end here.
  now += kDelay * 2;
  service.tick(now);
  EXPECT_EQ(other.last("room")["room"]["players"].size(), 1u);
  sendFrom(other, {{"type", "set-ready"},
                   {"requestId", other.nextId()},
                   {"expectedRoomVersion", roomVersion(other)},
                   {"ready", true}});
  // More than 4000 ms have gone by since the first ready, yet this tick must seat nobody: the wait
  // counts from the new ready, and only a full delay later does the opponent join.
  service.tick(now);
  EXPECT_EQ(other.last("room")["room"]["players"].size(), 1u);
  now += kDelay;
  service.tick(now);
  EXPECT_EQ(other.last("room")["room"]["players"].size(), 2u);
}

}  // namespace
}  // namespace lumenfall::server::testing
