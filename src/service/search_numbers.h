#pragma once
// Numbers that requests carry as decimal text, and the numbers of a search request, parsed once
// where the search starts so that the request itself is never rewritten.
#include <cstdint>
#include <optional>
#include <string_view>

#include "bean/search_info.h"
#include "util/base/error.h"

namespace quorvel::service {

// The value of an optionally signed run of decimal digits that fits 64 bits; none otherwise
// (also for an empty text, blanks or a fraction).
std::optional<std::int64_t> ParseDecimal(std::string_view text);

// The value of a decimal text, 0 when it is not one: how time and size bounds are read.
inline std::int64_t DecimalOrZero(std::string_view text) { return ParseDecimal(text).value_or(0); }

// An inclusive bound given as text: none when the text is empty, else DecimalOrZero.
inline std::optional<std::int64_t> BoundOf(std::string_view text) {
  if (text.empty()) return std::nullopt;
  return DecimalOrZero(text);
}

// Which rows of a result sequence one reply holds.
struct SearchPage {
  std::int64_t from = 0;     // rows passed over before the page
  std::int64_t count = 100;  // rows at most; a negative count sets no bound
  bool operator==(const SearchPage&) const = default;
};

// The inclusive bounds of a search; none where the request leaves a bound empty.
struct SearchBounds {
  std::optional<std::int64_t> min_modify_time;
  std::optional<std::int64_t> max_modify_time;
  std::optional<std::int64_t> min_size;
  std::optional<std::int64_t> max_size;
  bool operator==(const SearchBounds&) const = default;
};

// The most rows one page may ask for: a larger (or negative, that is unbounded) "count" is
// answered with this many. The configured value comes from the key "SearchMaxCount".
inline constexpr std::int64_t kSearchMaxCountDefault = 1000;

// The configured page maximum: a positive decimal text, else kSearchMaxCountDefault.
std::int64_t MaxCountOf(std::string_view text);

// A page size capped by max_count: above it, or negative, it is max_count.
inline std::int64_t CappedCount(std::int64_t count, std::int64_t max_count) {
  return count < 0 || count > max_count ? max_count : count;
}

struct SearchNumbers {
  SearchPage page;
  SearchBounds bounds;
  bool operator==(const SearchNumbers&) const = default;
};

// The rows that a listing of failed extractions ("content_fail" "1") takes from each category,
// whatever the page's count.
inline constexpr std::int64_t kFailedContentRows = 9999;

// "from" empty is 0, "count" empty 100; otherwise each must be a decimal integer, or the request
// fails with label::kNotDecimal followed by the text ("count" is looked at first). The count is
// then capped by max_count (CappedCount; also the default of 100). With "content_fail" "1" a
// "count" that is no number is not refused (each category then takes kFailedContentRows) and
// counts as 0. Bounds follow BoundOf, except that "max_size" "0" sets no upper bound.
Expected<SearchNumbers> ParseSearchNumbers(const bean::SearchInfo& request,
                                           std::int64_t max_count = kSearchMaxCountDefault);

}  // namespace quorvel::service
