// What every normaliser of a typed service address shares: reading the text as a URL with an
// assumed scheme, moving between the HTTP and the WebSocket schemes of one service, and the socket
// path. Each caller keeps its own rules on top (its default, its refusal texts, what it drops).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "client/core/url.h"

namespace lumenfall::core {

// Trimmed text as a URL; text without "scheme://" in front is taken as `assumedScheme` with its
// leading slashes dropped ("host:1" and "//host:1" both name host:1). None when it is no URL.
std::optional<Url> parseServiceAddress(std::string_view text, std::string_view assumedScheme);

// http becomes ws and https wss; the other way round for useHttpScheme. Other schemes stay.
void useSocketScheme(Url& url);
void useHttpScheme(Url& url);

// The path of the service's socket: "/ws" for an empty or root path, the path itself when it already
// ends in "/ws" or "/ws/" (any case), else the path without a final "/" followed by "/ws".
std::string socketPath(std::string_view path);

}  // namespace lumenfall::core
