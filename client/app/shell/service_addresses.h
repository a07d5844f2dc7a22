// Which service address each feature uses, in its own order of preference. The controller fills in what
// is known now (what the player typed, the live connections, the catalogue server) and every feature asks
// here, so no feature picks an address of its own and a change of preference shows everywhere at once.
#pragma once

#include <optional>
#include <string>

namespace lumenfall::app {

struct AddressSources {
  // The room service's HTTP base derived at start: the default of every other address.
  std::string roomServiceHttpBase;
  // Typed on the protocol v2 table; blank means none.
  std::string typedV2Address;
  // The room-protocol connection's normalised address, while one is active.
  std::optional<std::string> activeRoomAddress;
  // The catalogue server the deck pages load from: the one set in the deck builder (or remembered in
  // the preferences), else the room service's HTTP base.
  std::string catalogueServer;
  // The protocol v2 session's normalised address; empty without a session.
  std::string v2SessionAddress;
  bool protocolV2Chosen = true;
};

// The protocol v2 session connects to the address typed on the v2 table, else the active room-protocol
// connection's, else the catalogue server's.
std::string v2SessionAddress(const AddressSources& sources);
// The v2 table loads its catalogue (and card images) from the typed v2 address, else the catalogue server.
std::string v2TableCatalogueAddress(const AddressSources& sources);
// The address the v2 lobby's field shows: the session's, else the typed one, else the catalogue server's.
std::string v2DisplayedAddress(const AddressSources& sources);
// The "/api/card-images/…" base of the card art of a match or replay: the catalogue server, which need not
// be the room service the match runs on (the images belong to the catalogue the cards came from).
std::string cardImageServerBase(const AddressSources& sources);
// The card image endpoint of one card on the v2 table's catalogue server; empty when there is none.
std::string v2TableImageEndpoint(const AddressSources& sources, const std::string& cardId);
// The match catalogue of a duel or a replay: the active room-protocol connection, else the catalogue server.
std::string matchCatalogueAddress(const AddressSources& sources);
// The server an issue report is sent to and names: with protocol v2 chosen the v2 session's (else its
// catalogue's), otherwise the active room-protocol connection's, else the catalogue server's.
std::string issueReportAddress(const AddressSources& sources);

}  // namespace lumenfall::app
