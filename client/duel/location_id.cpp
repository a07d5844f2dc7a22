#include "client/duel/location_id.h"

namespace lumenfall::duel {
namespace {

// The server writes these ids with a JSON writer that escapes only what JSON requires, so every
// other character, including U+007F and all non-ASCII text, must stay unchanged here too.
void appendJsonString(std::string& out, std::string_view text) {
  static constexpr char kHexDigits[] = "0123456789abcdef";
  out += '"';
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (byte < 0x20) {
          out += "\\u00";
          out += kHexDigits[byte >> 4];
          out += kHexDigits[byte & 0x0F];
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

std::string locationId(std::string_view kind, std::string_view id) {
  std::string out;
  out.reserve(kind.size() + id.size() + 8);
  out += '[';
  appendJsonString(out, kind);
  out += ',';
  appendJsonString(out, id);
  out += ']';
  return out;
}

}  // namespace

std::string baseLocationId(std::string_view playerId) {
  return locationId("duel-base", playerId);
}

std::string battlefieldLocationId(std::string_view instanceId) {
  return locationId("duel-battlefield", instanceId);
}

}  // namespace lumenfall::duel
