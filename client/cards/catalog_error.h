// Failures of the catalogue and deck validation requests, as values the pages show and retry.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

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

// A value or the error that prevented it; exactly one of the two is set.
template <typename T>
class Outcome {
 public:
  static Outcome success(T value) { return Outcome(std::move(value), std::nullopt); }
  static Outcome failure(CardCatalogClientError error) { return Outcome(std::nullopt, std::move(error)); }
  static Outcome failure(CatalogErrorKind kind, std::string_view message) {
    return failure(CardCatalogClientError{kind, std::string(message)});
  }

  bool ok() const { return value_.has_value(); }
  const T& value() const { return *value_; }
  T& value() { return *value_; }
  const CardCatalogClientError& error() const { return *error_; }

 private:
  Outcome(std::optional<T> value, std::optional<CardCatalogClientError> error)
      : value_(std::move(value)), error_(std::move(error)) {}

  std::optional<T> value_;
  std::optional<CardCatalogClientError> error_;
};

}  // namespace lumenfall::cards
