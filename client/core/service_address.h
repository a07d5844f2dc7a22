// A room service address as a player types it, read once. One server answers both its HTTP API and its
// socket, so every reader (the room and protocol v2 sockets, the catalogue, card images, issue reports,
// the match catalogue) takes the form it needs from this one value instead of reading the text again.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "client/core/result.h"
#include "client/core/url.h"

namespace lumenfall::core {

// Why a typed address names no service.
enum class AddressProblem {
  NotUrl,       // not a URL even with the assumed scheme in front
  Scheme,       // a scheme other than http, https, ws and wss
  NoHost,       // no host name
  Credentials,  // a user name or password in front of the host
};

// The sentence a player reads when the address carries "user:pass@": such an address is never kept,
// shown or sent, since the secret would travel in the clear to every page and log that names the server.
inline constexpr std::string_view kAddressCredentialsText = "服务地址不能包含用户名或密码，请只填写主机和端口。";

class ServiceAddress {
 public:
  // Trimmed text; text without "scheme://" in front is taken as `assumedScheme` with its leading slashes
  // dropped ("host:1" and "//host:1" both name host:1). http, https, ws and wss with a host are services.
  static Result<ServiceAddress, AddressProblem> parse(std::string_view text, std::string_view assumedScheme);

  // The scheme as typed (or assumed): "http", "https", "ws" or "wss".
  const std::string& typedScheme() const { return url_.scheme; }
  bool secure() const { return url_.scheme == "https" || url_.scheme == "wss"; }

  // The address on the socket scheme (ws or wss), its path turned into the socket's path ("/ws" appended
  // unless it already ends in "/ws"), the fragment dropped; the query stays unless dropQuery.
  std::string socketAddress(bool dropQuery) const;
  // The address on the HTTP scheme with its path as typed, without query, fragment and final "/".
  std::string httpAddress() const;
  // The HTTP base the service's /api paths hang off: httpAddress without a final "/ws" or "/api/cards"
  // segment (any letter case, with or without a trailing "/"). A socket address typed for the
  // service names its API this way.
  std::string httpBase() const;
  // "scheme://host[:port]" on the HTTP scheme: the server alone.
  std::string httpOrigin() const;
  // "{httpBase}/api/card-images/{id}" with the id encoded as one path component; empty for an empty id.
  std::string imageEndpoint(std::string_view id) const;

 private:
  explicit ServiceAddress(Url url) : url_(std::move(url)) {}
  Url url_;
};

// The text readers of ServiceAddress::parse build on. Trimmed text as a URL; text without "scheme://" in
// front is taken as `assumedScheme` with its leading slashes dropped. None when it is no URL.
std::optional<Url> parseServiceAddress(std::string_view text, std::string_view assumedScheme);

// http becomes ws and https wss; the other way round for useHttpScheme. Other schemes stay.
void useSocketScheme(Url& url);
void useHttpScheme(Url& url);

// The path of the service's socket: "/ws" for an empty or root path, the path itself when it already
// ends in "/ws" or "/ws/" (any case), else the path without a final "/" followed by "/ws".
std::string socketPath(std::string_view path);

}  // namespace lumenfall::core
