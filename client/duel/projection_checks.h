// The record-family checks a duel projection check is composed of. Each takes the raw JSON under
// test and answers yes or no; none copies what it tests.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "client/core/value_checks.h"
#include "client/duel/duel_match.h"
#include "client/duel/duel_vocabulary.h"

namespace lumenfall::duel::detail {

using core::Json;

// The two roster ids in seat order and where the viewer sits. Every per-player pair of the match
// is tested by position against these.
struct Seats {
  std::array<std::string_view, 2> ids;
  std::optional<std::size_t> viewerSeat;

  bool isRosterId(const Json& value) const;
  bool isSeatId(const Json& value, std::size_t seat) const;
  bool isViewerSeat(std::size_t seat) const { return viewerSeat == seat; }
};

// The board's four location ids: base of seat 0, base of seat 1, battlefield of seat 0, of seat 1.
using LocationIds = std::array<std::string, 4>;
inline constexpr std::size_t kFirstBattlefield = 2;

// What the seat, scoring and action rules need from an accepted frame.
struct FrameFacts {
  Phase phase = Phase::AwaitingTurnStart;
  std::int64_t turnNumber = 0;
};

// Match keys, versions, ids, roster and turn order; fills `seats`.
bool checkMatchHeader(const Json& match, ProjectionSchema schema, const Json& viewer, Seats& seats);
bool checkSetup(const Json& setup, const Json& matchTurnOrder, const Seats& seats);
// `extended`: the frame carries the "lumenfall-duel-v3-actions-1" extension.
bool checkFrame(const Json& frame, const Seats& seats, bool extended, FrameFacts& facts);
bool checkPlayerSeats(const Json& players, const Seats& seats, bool v3Legend, const FrameFacts& frame);
// Fills `locations` with the derived location ids of the board's seats.
bool checkBoard(const Json& board, const Seats& seats, bool withGears, LocationIds& locations);
bool checkResources(const Json& resources, const Seats& seats, const LocationIds& locations);
bool checkScoring(const Json& scoring, const Seats& seats, const LocationIds& locations, std::int64_t frameTurnNumber);
// Hand, trash, rune, token, unit, battlefield and gear ids never collide with each other nor with
// a roster or location id.
bool checkGlobalIds(const Json& match, const Seats& seats, const LocationIds& locations, bool withGears);

// A hand or a trash: {uid, cardId} entries, uids distinct within the list.
bool checkCardList(const Json& list);
bool checkResolvedCost(const Json& cost);
// Same energy and, requirement by requirement, the same amount and domains in the same order.
bool resolvedCostsEqual(const Json& a, const Json& b);

}  // namespace lumenfall::duel::detail
