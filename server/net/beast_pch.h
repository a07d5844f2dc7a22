#pragma once
// Precompiled for every file of the practice service: the JSON library everywhere, Beast and Asio for the
// few network files.
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <nlohmann/json.hpp>
