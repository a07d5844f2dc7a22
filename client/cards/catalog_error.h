// Failures of the catalogue and deck validation requests, as values the pages show and retry.
#pragma once

#include <string>
#include <string_view>

#include "client/core/result.h"

namespace lumenfall::cards {

enum class CatalogErrorKind { Network, InvalidCatalog, InvalidUrl, InvalidRegion };

// "network", "invalid-catalog", "invalid-url", "invalid-region".
std::string_view catalogErrorKindName(CatalogErrorKind kind);

struct CardCatalogClientError {
  CatalogErrorKind kind = CatalogErrorKind::Network;
  std::string message;  // one Chinese sentence for the player

  bool operator==(const CardCatalogClientError&) const = default;
};

inline constexpr std::string_view kInvalidUrlMessage = "服务地址无效，请检查后重试。";
inline constexpr std::string_view kInvalidRegionMessage = "赛事地区或本地日期无效，请重新选择。";
inline constexpr std::string_view kCatalogNotJsonMessage = "仓库响应不是有效的 JSON。";
inline constexpr std::string_view kCatalogInvalidMessage = "仓库数据格式无效。";
inline constexpr std::string_view kValidationNotJsonMessage = "卡组校验响应不是有效的 JSON。";
inline constexpr std::string_view kValidationInvalidMessage = "卡组校验响应格式无效。";

// A catalogue or validation answer, or the error that prevented it.
template <typename T>
using Outcome = core::Result<T, CardCatalogClientError>;

inline core::Failure<CardCatalogClientError> catalogFailure(CatalogErrorKind kind, std::string_view message) {
  return {CardCatalogClientError{kind, std::string(message)}};
}

}  // namespace lumenfall::cards
