// The practice opponent's duel search: candidates from the seat's own offers, playouts in guessed
// copies of the match, and a quick policy for both seats inside those playouts.
#include "server/opponent/duel_opponent.h"

#include <algorithm>

#include "server/catalog/starter_decks.h"

namespace lumenfall::server::opponent {
namespace {

using duel::ActionKind;
using duel::DuelCommand;
using duel::Offer;
using duel::PracticeDuel;

// candidateCommands uses this to keep payments out of the search. chooseDuelCommand has already
// given paymentStep its turn by then, so the steps of a payment are never weighed against each
// other by playouts.
bool isPaymentKind(ActionKind kind) {
  return kind == ActionKind::runeEnergy || kind == ActionKind::runePower || kind == ActionKind::goldPower ||
         kind == ActionKind::payPending;
}

DuelCommand windowed(const PracticeDuel& match, ActionKind kind) {
  DuelCommand command;
  command.kind = kind;
  command.windowId = match.windowId();
  return command;
}

DuelCommand answer(const duel::PendingChoice& choice, const std::string& optionId) {
  DuelCommand command;
  command.kind = ActionKind::answerChoice;
  command.choiceId = choice.choiceId;
  command.answers.push_back({choice.promptId, {optionId}});
  return command;
}

// Copies only the kind, window and uid. Offers that also need units, a destination, answers or a
// damage split must be completed by the caller.
DuelCommand fromOffer(const PracticeDuel& match, const Offer& offer) {
  DuelCommand command = windowed(match, offer.kind);
  command.uid = offer.uid;
  if (offer.kind == ActionKind::activateAbility) command.abilityId = "ping";
  return command;
}

DuelCommand move(const PracticeDuel& match, int destination, std::vector<std::string> units) {
  DuelCommand command = windowed(match, ActionKind::standardMove);
  command.destination = destination;
  command.uids = std::move(units);
  return command;
}

// The splitmix64 finalizer, whose unsigned arithmetic wraps by definition. Neighbouring inputs
// such as rounds 1 and 2 give unrelated seeds, and the first addition keeps an input of zero from
// staying zero.
std::uint64_t mix(std::uint64_t value) {
  value += 0x9e3779b97f4a7c15ULL;
  value = (value ^ (value >> 30)) * 0xbf58476d1ce4e5b9ULL;
  value = (value ^ (value >> 27)) * 0x94d049bb133111ebULL;
  return value ^ (value >> 31);
}

// Who acts next, read from the engine's turn state instead of building both seats' offers.
std::optional<std::size_t> actor(const PracticeDuel& match) {
  if (match.ended()) return std::nullopt;
  if (match.inSetup()) return match.mulliganOwner();
  return match.priorityPlayer();
}

}  // namespace

std::vector<DuelCommand> candidateCommands(const PracticeDuel& match, std::size_t seat) {
  std::vector<DuelCommand> out;
  // Drops a command already listed, comparing only the fields that can differ between commands
  // built from the same match. The order of uids counts, so the same group listed in another order
  // stays as a second candidate.
  const auto add = [&](DuelCommand command) {
    const bool known = std::any_of(out.begin(), out.end(), [&](const DuelCommand& seen) {
      return seen.kind == command.kind && seen.uid == command.uid && seen.destination == command.destination &&
             seen.uids == command.uids && seen.answers == command.answers;
    });
    if (!known) out.push_back(std::move(command));
  };
  // The quick judgement's own pick leads, so that it wins every tie.
  const auto judged = policyCommand(match, seat);
  // This is the only way an opening hand or a damage split enters the list, since the loop below
  // skips both kinds.
  if (judged && !isPaymentKind(judged->kind)) add(*judged);
  for (const Offer& offer : match.offersFor(seat)) {
    if (!offer.enabled || isPaymentKind(offer.kind)) continue;
    switch (offer.kind) {
      case ActionKind::mulligan:
      case ActionKind::assignDamage:
        // The quick judgement's split and opening hand are all there is to say.
        break;
      case ActionKind::answerChoice:
        // A look at the top card is known only in the real deck, never in a guessed copy.
        if (match.pendingChoice()->intent) {
          for (const auto& option : match.pendingChoice()->options) add(answer(*match.pendingChoice(), option.id));
        }
        break;
      case ActionKind::standardMove:
        for (const auto& destination : offer.destinations) {
          // Offers the whole group, then each unit alone. With units a, b and c that makes abc, a,
          // b and c; a pair is weighed only if the quick judgement picked it. A single unit is
          // already the whole group.
          add(move(match, destination.location, destination.units));
          if (destination.units.size() > 1) {
            for (const auto& uid : destination.units) add(move(match, destination.location, {uid}));
          }
        }
        break;
      default:
        add(fromOffer(match, offer));
        break;
    }
  }
  return out;
}

double scorePosition(const PracticeDuel& match, std::size_t seat) {
  // An earlier win scores higher, by one for each turn saved, while a loss costs the same whenever
  // it comes. An end without a winner counts as zero.
  if (match.ended()) {
    if (!match.winner()) return 0;
    return *match.winner() == seat ? 1000.0 + (duel::kTurnLimit - match.turnNumber()) : -1000.0;
  }
  const auto sign = [&](std::size_t owner) { return owner == seat ? 1.0 : -1.0; };
  double score = 0;
  for (std::size_t s = 0; s < 2; ++s) {
    const auto& state = match.seat(s);
    // Only the sizes of hand and runes count, not which cards they are. With 3 points, 4 cards and
    // 5 runes a seat has 120 + 6 + 10 = 136; against 2 points, 6 cards and 5 runes, worth 99, the
    // balance is 37.
    score += sign(s) * (40.0 * state.points + 1.5 * static_cast<double>(state.hand.size()) +
                        2.0 * static_cast<double>(state.runes.size()));
  }
  for (const auto& unit : match.units()) {
    // A unit counts for whoever controls it now. Four might on a battlefield is worth 3 + 4 + 2 =
    // 9.
    score += sign(unit.controller) * (3.0 + match.mightOf(unit) + (duel::isBattlefield(unit.location) ? 2.0 : 0.0));
  }
  for (const auto& field : match.battlefields()) {
    if (field.controller) score += sign(*field.controller) * 8.0;
  }
  return score;
}

const std::vector<const DemoCard*>& guessedCards() {
  // Built on the first call and kept for the life of the process. The entries point at cards found
  // through the shared catalog instance and are not owned here.
  static const std::vector<const DemoCard*> cards = [] {
    std::vector<const DemoCard*> out;
    const auto& catalog = DemoCatalog::instance();
    for (const auto& deck : starterDecks(catalog)) {
      const DeckWire wire = starterDeckPrintings(deck, catalog);
      for (const auto& entry : wire.zone(DeckZone::mainDeck)) {
        if (const DemoCard* card = catalog.find(entry.cardId)) {
          // One entry per copy, so a card's share of the list follows its quantity in the decks.
          // Ids the catalog does not know are skipped.
          for (std::int64_t n = 0; n < entry.quantity; ++n) out.push_back(card);
        }
      }
    }
    return out;
  }();
  return cards;
}

std::optional<DuelCommand> chooseDuelCommand(const PracticeDuel& match, std::size_t seat,
                                             const SearchSettings& settings, std::uint64_t seed, SearchReport* report) {
  // A pending payment is settled before any search, and the report is then left as the caller
  // passed it.
  if (auto pay = paymentStep(match, seat)) return pay;
  const auto candidates = candidateCommands(match, seat);
  if (report) *report = {candidates.size(), 0};
  if (candidates.empty()) return std::nullopt;
  if (candidates.size() == 1) return candidates.front();
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + settings.budget;
  const bool limited = settings.budget.count() > 0;
  // A playout runs until the seat's own turn has begun `rolloutTurns` times, its held fields scored.
  const int untilTurn = match.turnNumber() + 2 * settings.rolloutTurns - (match.turnPlayer() == seat ? 1 : 2);
  std::vector<double> total(candidates.size(), 0.0);
  // A refusal lasts for the rest of the search, so a candidate still in play at the end has a
  // score from every counted round. That is why plain totals can be compared without averaging.
  std::vector<bool> refused(candidates.size(), false);
  int rounds = 0;
  // Every candidate meets the same guesses in the same round, so that luck does not decide between them;
  // a round cut short by the budget counts only when it is the first.
  for (int round = 0; round < settings.samplesPerCandidate; ++round) {
    // The seed depends on the round and not on the candidate, which gives all of them the same
    // guess.
    const std::uint64_t sampleSeed = mix(seed ^ mix(static_cast<std::uint64_t>(round) + 1));
    const PracticeDuel guess = match.sampledFor(seat, sampleSeed, guessedCards());
    std::vector<std::optional<double>> scores(candidates.size());
    bool complete = true;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
      if (limited && Clock::now() >= deadline) {
        complete = false;
        break;
      }
      if (refused[i]) continue;
      // Each candidate plays on its own copy, leaving the round's guess untouched for the next
      // one.
      PracticeDuel line = guess;
      if (!line.apply(seat, candidates[i]).ok) {
        refused[i] = true;
        continue;
      }
      bool cut = false;
      // With two rollout turns, a search on the seat's own turn 7 has a limit of 7 + 4 - 1 = 10
      // and stops as turn 11 begins. If turn 7 is the other seat's, the limit is 9 and it stops as
      // turn 10 begins.
      for (int step = 0; step < settings.rolloutSteps && !line.ended() && line.turnNumber() <= untilTurn; ++step) {
        // A playout left unfinished at the deadline counts for nothing.
        if (limited && step % 16 == 15 && Clock::now() >= deadline) {
          cut = true;
          break;
        }
        const auto who = actor(line);
        // Having no one to act, or no command that applies, ends the playout early, but the
        // position reached is still scored.
        if (!who) break;
        const auto next = policyCommand(line, *who);
        if (!next || !line.apply(*who, *next).ok) break;
      }
      if (cut) {
        complete = false;
        break;
      }
      scores[i] = scorePosition(line, seat);
      if (report) ++report->playouts;
    }
    // In a first round cut short, candidates without a score are ruled out, as a total of zero
    // could otherwise beat a negative one that was really played. A later partial round is dropped
    // whole, because it would add to some totals and not to others.
    if (complete || rounds == 0) {
      for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (scores[i])
          total[i] += *scores[i];
        else
          refused[i] = true;
      }
      ++rounds;
    }
    if (!complete) break;
    // Every candidate ending the same in the first round: more guesses would not tell them apart either.
    const auto scored = std::find_if(scores.begin(), scores.end(), [](const auto& score) { return score.has_value(); });
    if (round == 0 && scored != scores.end() &&
        std::all_of(scores.begin(), scores.end(), [&](const auto& score) { return !score || *score == **scored; })) {
      break;
    }
  }
  std::optional<std::size_t> best;
  double bestScore = 0;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    if (refused[i] || rounds == 0) continue;
    // The strict comparison keeps the earlier candidate on a tie, which lets the quick judgement's
    // pick win. Totals can all be negative, so the first one is taken through the empty best and
    // not by beating zero.
    if (!best || total[i] > bestScore) {
      best = i;
      bestScore = total[i];
    }
  }
  // No best is left when the first playout was cut short or when the match copies refused every
  // candidate.
  if (best) return candidates[*best];
  // Nothing was played out in time: the quick judgement, which leads the candidates.
  return candidates.front();
}

std::optional<DuelCommand> randomCommand(const PracticeDuel& match, std::size_t seat, std::mt19937_64& random) {
  const auto offers = match.offersFor(seat);
  std::vector<const Offer*> enabled;
  for (const auto& offer : offers) {
    if (offer.enabled) enabled.push_back(&offer);
  }
  if (enabled.empty()) return std::nullopt;
  const Offer* offer = enabled[random() % enabled.size()];
  // Ending the turn is drawn again three times in four, and the second draw may land on it too.
  // With four enabled offers its chance falls from 1/4 to 7/64.
  if (offer->kind == ActionKind::endTurn && enabled.size() > 1 && random() % 4 != 0) {
    offer = enabled[random() % enabled.size()];
  }
  DuelCommand command = fromOffer(match, *offer);
  switch (offer->kind) {
    case ActionKind::mulligan:
      command.uids.clear();
      for (const auto& uid : offer->selectable) {
        if (command.uids.size() < duel::kMaxMulligan && random() % 3 == 0) command.uids.push_back(uid);
      }
      break;
    case ActionKind::runeEnergy:
    case ActionKind::runePower:
    case ActionKind::goldPower:
      // Payment steps go out without a window id, just as the policy's resourceStep builds them.
      command.windowId.clear();
      break;
    case ActionKind::payPending:
      command.windowId.clear();
      command.paymentId = offer->uid;
      break;
    case ActionKind::standardMove: {
      const auto& destination = offer->destinations[random() % offer->destinations.size()];
      command.destination = destination.location;
      for (const auto& uid : destination.units) {
        // The first unit is always taken, so a destination with units never yields an empty move;
        // each further unit joins half the time.
        if (command.uids.empty() || random() % 2 == 0) command.uids.push_back(uid);
      }
      break;
    }
    case ActionKind::answerChoice: {
      const auto& options = match.pendingChoice()->options;
      return answer(*match.pendingChoice(), options[random() % options.size()].id);
    }
    case ActionKind::assignDamage: {
      const auto& choice = *match.pendingChoice();
      DuelCommand split;
      split.kind = ActionKind::assignDamage;
      split.choiceId = choice.choiceId;
      // Every target starts with one point and the rest is dealt out point by point. A budget of 5
      // over two targets starts as 1 and 1, then 3 more land at random, so the split adds up to
      // the budget whenever that covers one point each.
      std::vector<std::int64_t> amounts(choice.targets.size(), 1);
      std::int64_t left = choice.budget - static_cast<std::int64_t>(choice.targets.size());
      while (left-- > 0 && !amounts.empty()) amounts[random() % amounts.size()] += 1;
      for (std::size_t i = 0; i < amounts.size(); ++i)
        split.assignments.emplace_back(choice.targets[i].first, amounts[i]);
      return split;
    }
    default:
      break;
  }
  return command;
}

}  // namespace lumenfall::server::opponent
