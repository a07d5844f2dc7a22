#pragma once
#include <string>
#include <string_view>

namespace lumenfall::server {

// Lower-case hexadecimal SHA-256 of the bytes of `data` (64 characters).
std::string sha256Hex(std::string_view data);

}  // namespace lumenfall::server
