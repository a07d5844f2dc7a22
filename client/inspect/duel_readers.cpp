/*
 * Connects duel projections, confirmations, commands and packets to the inspect tool. Input is
 * parsed without exceptions, and the resulting value goes to a duel check whose outcome becomes
 * the verdict. Malformed JSON travels the same path as a discarded value, with no separate branch
 * here. Two readers need an option and refuse a bad one before they parse the input; the
 * per-action reader also writes lines to standard output itself.
 */
#include "client/inspect/duel_readers.h"

#include <iostream>

#include "client/core/value_checks.h"
#include "client/duel/duel_command.h"
#include "client/duel/duel_projection.h"
#include "client/duel/offered_action.h"
#include "client/duel/owner_deck_confirmation.h"
#include "client/duel/send_checks.h"

namespace lumenfall::inspect {
namespace {

using core::Json;

Json parsed(std::string_view input) {
  return Json::parse(input, nullptr, false);
}

Verdict verdictOf(bool accepted) {
  return accepted ? Verdict::accepted() : Verdict::rejected();
}

// Returns a reference into record, or to one shared discarded value when record is no object or
// lacks the key. Lookups can thus be chained without checks, and an absent member stays distinct
// from an explicit null. The record must outlive the reference.
const Json& memberOf(const Json& record, const char* key) {
  static const Json kMissing(Json::value_t::discarded);
  if (!record.is_object()) return kMissing;
  const auto found = record.find(key);
  return found != record.end() ? *found : kMissing;
}

// Whether one offered action passes its own check against the projection's match and viewer.
bool actionPasses(const Json& action, const Json& projection) {
  const Json& match = memberOf(projection, "match");
  const Json& kind = memberOf(action, "kind");
  const auto known = duel::enumNamed<duel::ActionKind>(kind, duel::kActionKindNames);
  if (!known) return false;
  // Payment actions are checked against the match and viewer without a look at the schema; other
  // known kinds pass only under the V3Actions1 schema.
  if (duel::isPaymentKind(*known)) {
    const Json& viewer = memberOf(projection, "viewerPlayerId");
    // An absent viewer is handed over as a JSON null instead of the discarded marker.
    return duel::checkPaymentAction(action, match, viewer.is_discarded() ? Json() : viewer);
  }
  const Json& schema = memberOf(projection, "projectionSchema");
  return schema.is_string() &&
         schema.get_ref<const std::string&>() == duel::schemaId(duel::ProjectionSchema::V3Actions1) &&
         duel::checkWindowAction(action, match);
}

}  // namespace

Reader duelProjectionReader() {
  return {"duel-projection", {}, "", [](std::string_view input, const Options&) {
            return verdictOf(duel::readDuelProjection(parsed(input)).has_value());
          }};
}

Reader ownerDeckConfirmationReader() {
  return {"owner-deck-confirmation", {}, "", [](std::string_view input, const Options&) {
            return verdictOf(duel::readOwnerDeckConfirmation(parsed(input)).has_value());
          }};
}

Reader duelCommandReader() {
  return {"duel-command",
          {"profile"},
          "--profile payment|duel-command-v3-actions-1",
          [](std::string_view input, const Options& options) {
            const auto profile = options.find("profile");
            if (profile == options.end()) return Verdict::badOptions("duel-command needs --profile");
            // Left unset here because each branch below either assigns it or returns.
            duel::CommandProfile chosen;
            if (profile->second == "payment") {
              chosen = duel::CommandProfile::PaymentOnly;
            } else if (profile->second == duel::kWindowCommandProfile) {
              chosen = duel::CommandProfile::V3Actions1;
            } else {
              return Verdict::badOptions("unknown profile: " + profile->second);
            }
            return verdictOf(duel::readDuelCommand(parsed(input), chosen).has_value());
          }};
}

Reader commandPacketReader() {
  return {"command-packet", {"projection"}, "--projection FILE", [](std::string_view input, const Options& options) {
            const auto path = options.find("projection");
            if (path == options.end()) return Verdict::badOptions("command-packet needs --projection FILE");
            const std::optional<std::string> text = readFileText(path->second);
            if (!text) return Verdict::badOptions("cannot read " + path->second);
            // A projection that fails its own check is a usage problem, so a rejection from this
            // reader comes from the send checks alone.
            const std::optional<duel::DuelProjection> projection = duel::readDuelProjection(parsed(*text));
            if (!projection) {
              return Verdict::badOptions(path->second + " is not an accepted duel projection");
            }
            // The session state beyond the projection (a command in flight) is taken as idle.
            const auto refusal = duel::packetSendRefusal(parsed(input), {&*projection, false});
            return refusal ? Verdict::rejected(std::string(*refusal)) : Verdict::accepted();
          }};
}

Reader duelActionsReader() {
  return {"duel-actions", {}, "", [](std::string_view input, const Options&) {
            // Kept in a local because actions, action and id are references into it.
            const Json projection = parsed(input);
            const Json& actions = memberOf(projection, "actions");
            if (actions.is_array()) {
              for (const Json& action : actions) {
                // The id is printed as JSON, so a string keeps its quotes, as in: action "a1"
                // passed.
                const Json& id = memberOf(action, "id");
                std::cout << "action "
                          << (id.is_discarded() ? std::string("(no id)")
                                                : id.dump(-1, ' ', false, Json::error_handler_t::replace))
                          << (actionPasses(action, projection) ? " passed" : " failed") << "\n";
              }
            }
            // The verdict judges the whole projection separately from the lines above; input
            // without an actions array prints no lines and still gets a verdict.
            return verdictOf(duel::isAcceptedDuelProjection(projection));
          }};
}

}  // namespace lumenfall::inspect
