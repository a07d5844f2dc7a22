/*
 * Gives an option its identity as text and builds the JSON that an answer names it by, reading the
 * option's fields without checking their shape.
 */
#include "client/v2/choice_options.h"

#include "client/core/json_access.h"

namespace lumenfall::v2 {

using core::member;

std::string choiceOptionKey(const Json& option) {
  const Json& objectRef = member(option, "objectRef");
  if (core::isRecord(objectRef)) {
    return std::string(core::textOf(member(objectRef, "objectId"))) + ":" +
           std::to_string(core::countOf(member(objectRef, "zoneEntryId")));
  }
  return "id:" + std::string(core::textOf(member(option, "id")));
}

Json answerElementFor(std::string_view kind, const Json& option) {
  const bool objectKind = kind == "select-objects" || kind == "order";
  const Json& objectRef = member(option, "objectRef");
  const Json& value = member(option, "value");
  const Json& id = member(option, "id");
  // An order option without a reference skips this branch and the next, and is answered by its
  // value or id.
  if (objectKind && core::isRecord(objectRef)) {
    Json element = Json::object();
    element["objectId"] = member(objectRef, "objectId");
    element["zoneEntryId"] = member(objectRef, "zoneEntryId");
    return element;
  }
  if (kind == "select-objects") {
    Json element = Json::object();
    // Only a string value replaces the id as objectId; with a value of 7 the id is used.
    element["objectId"] = value.is_string() ? value : id;
    return element;
  }
  return value.is_discarded() ? id : value;
}

}  // namespace lumenfall::v2
