/*
 * Converts between milliseconds since 1970 and ISO 8601 text, in both directions. Writing splits
 * the count into whole days and the rest of the day, then turns the days into a calendar date with
 * integer arithmetic. Reading walks the text once from left to right with a cursor, checks each
 * field as it goes, and adds date, time of day and zone offset into one count. Both directions let
 * the year start in March, so the leap day comes last in its year and eras of 400 years have equal
 * length.
 */
#include "client/core/iso_time.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

namespace lumenfall::core {
namespace {

// Days since 1970-01-01 of a civil date in the proleptic Gregorian calendar.
std::int64_t daysFromCivil(std::int64_t year, std::int64_t month, std::int64_t day) {
  // January and February count as months 10 and 11 of the year before. For 1970-01-01 this gives
  // era 4, yearOfEra 369, dayOfYear 306 and dayOfEra 135080; 4 * 146097 + 135080 is 719468, so the
  // result is 0.
  year -= month <= 2 ? 1 : 0;
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const std::int64_t yearOfEra = year - era * 400;
  const std::int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146'097 + dayOfEra - 719'468;
}

// `month` must be 1 to 12 because it indexes the table; parseIsoTime checks it first. February has
// 29 days in 2000 and 2024, but 28 in 1900.
int daysInMonth(std::int64_t year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

class Cursor {
 public:
  explicit Cursor(std::string_view text) : text_(text) {}
  bool done() const { return at_ == text_.size(); }
  bool take(char c) {
    if (at_ < text_.size() && text_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }
  char peek() const { return at_ < text_.size() ? text_[at_] : '\0'; }
  // Exactly `count` digits.
  std::optional<std::int64_t> digits(std::size_t count) {
    // `at_` never passes the size, so the subtraction cannot wrap. A failed read leaves the cursor
    // where it was.
    if (text_.size() - at_ < count) return std::nullopt;
    std::int64_t value = 0;
    for (std::size_t i = 0; i < count; ++i) {
      const char c = text_[at_ + i];
      if (c < '0' || c > '9') return std::nullopt;
      value = value * 10 + (c - '0');
    }
    at_ += count;
    return value;
  }
  // One or more digits as a fraction of a second, in milliseconds (further digits are cut off).
  std::optional<double> fractionMs() {
    const std::size_t start = at_;
    double value = 0;
    // The first digit is worth 100 ms, the next 10, then 1: "5" gives 500 and "1239" gives 123.
    double scale = 100;
    while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') {
      value += (text_[at_] - '0') * scale;
      scale /= 10;
      ++at_;
    }
    if (at_ == start) return std::nullopt;
    return std::floor(value);
  }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
};

}  // namespace

std::string isoTime(double epochMs) {
  if (!std::isfinite(epochMs)) epochMs = 0;
  const auto totalMs = static_cast<std::int64_t>(std::floor(epochMs));
  // Rounds down before 1970 too, which keeps msOfDay from going negative: -1 gives day -1 and
  // msOfDay 86399999, written as 1969-12-31T23:59:59.999Z.
  std::int64_t days = totalMs >= 0 ? totalMs / 86'400'000 : (totalMs - 86'399'999) / 86'400'000;
  const std::int64_t msOfDay = totalMs - days * 86'400'000;
  days += 719'468;
  const std::int64_t era = (days >= 0 ? days : days - 146'096) / 146'097;
  const std::int64_t dayOfEra = days - era * 146'097;
  // The corrections cancel the leap days before dividing by 365. On the era's last day, 146096,
  // the sum is 146096 - 100 + 4 - 1 = 145999 and the year 399; without the last term it would be
  // 400.
  const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36'524 - dayOfEra / 146'096) / 365;
  const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const std::int64_t monthIndex = (5 * dayOfYear + 2) / 153;
  const std::int64_t day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
  const std::int64_t month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
  const std::int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
  char text[96];
  std::snprintf(text, sizeof text, "%04lld-%02lld-%02lldT%02lld:%02lld:%02lld.%03lldZ", static_cast<long long>(year),
                static_cast<long long>(month), static_cast<long long>(day), static_cast<long long>(msOfDay / 3'600'000),
                static_cast<long long>(msOfDay / 60'000 % 60), static_cast<long long>(msOfDay / 1000 % 60),
                static_cast<long long>(msOfDay % 1000));
  return text;
}

std::optional<double> parseIsoTime(std::string_view text) {
  Cursor cursor(text);
  std::int64_t sign = 1;
  std::optional<std::int64_t> year;
  if (cursor.peek() == '+' || cursor.peek() == '-') {
    sign = cursor.take('-') ? -1 : (cursor.take('+'), 1);
    year = cursor.digits(6);
    // Year zero is refused when written with a minus sign.
    if (year && *year == 0 && sign < 0) return std::nullopt;
  } else {
    year = cursor.digits(4);
  }
  if (!year) return std::nullopt;
  const std::int64_t y = sign * *year;
  std::int64_t month = 1;
  std::int64_t day = 1;
  if (cursor.take('-')) {
    const auto m = cursor.digits(2);
    if (!m || *m < 1 || *m > 12) return std::nullopt;
    month = *m;
    if (cursor.take('-')) {
      const auto d = cursor.digits(2);
      if (!d || *d < 1 || *d > daysInMonth(y, static_cast<int>(month))) return std::nullopt;
      day = *d;
    }
  }
  double ms = static_cast<double>(daysFromCivil(y, month, day)) * 86'400'000.0;
  if (cursor.take('T')) {
    const auto hours = cursor.digits(2);
    if (!hours || !cursor.take(':')) return std::nullopt;
    const auto minutes = cursor.digits(2);
    if (!minutes || *hours > 24 || *minutes > 59) return std::nullopt;
    std::int64_t seconds = 0;
    double fraction = 0;
    if (cursor.take(':')) {
      const auto s = cursor.digits(2);
      if (!s || *s > 59) return std::nullopt;
      seconds = *s;
      if (cursor.take('.')) {
        const auto f = cursor.fractionMs();
        if (!f) return std::nullopt;
        fraction = *f;
      }
    }
    // Hour 24 is taken only as the midnight that ends the day: 2026-12-16T24:00 equals
    // 2026-12-17T00:00.
    if (*hours == 24 && (*minutes != 0 || seconds != 0 || fraction != 0)) return std::nullopt;
    ms += static_cast<double>((*hours * 60 + *minutes) * 60 + seconds) * 1000.0 + fraction;
    if (!cursor.take('Z') && (cursor.peek() == '+' || cursor.peek() == '-')) {
      const double offsetSign = cursor.take('-') ? -1 : (cursor.take('+'), 1);
      const auto offsetHours = cursor.digits(2);
      if (!offsetHours || !cursor.take(':')) return std::nullopt;
      const auto offsetMinutes = cursor.digits(2);
      if (!offsetMinutes || *offsetHours > 23 || *offsetMinutes > 59) return std::nullopt;
      // A zone ahead of UTC reaches a given clock time earlier, hence the minus: 10:00+08:00 is
      // 02:00 UTC.
      ms -= offsetSign * static_cast<double>(*offsetHours * 60 + *offsetMinutes) * 60'000.0;
    }
  }
  if (!cursor.done()) return std::nullopt;
  // The range of a browser's Date: ±100,000,000 days around 1970.
  if (std::fabs(ms) > 8.64e15) return std::nullopt;
  return ms;
}

}  // namespace lumenfall::core
