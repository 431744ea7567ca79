/*
 * Turns the decimal texts of a search request into numbers. ParseDecimal is the strict base:
 * paging passes its failures on as errors, while bounds and the configured maximum fall back to a
 * default.
 */
#include "service/search_numbers.h"

#include <charconv>
#include <string>

#include "service/search_labels.h"

namespace quorvel::service {

std::optional<std::int64_t> ParseDecimal(std::string_view text) {
  if (!text.empty() && text.front() == '+') {
    // from_chars accepts a minus but no plus, so the plus is removed by hand.
    text.remove_prefix(1);
    if (!text.empty() && text.front() == '-') return std::nullopt;  // "+-1"
  }
  if (text.empty()) return std::nullopt;
  std::int64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Overflow sets ec, and an early end exposes trailing characters, as in "12a" or "1.5".
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::int64_t MaxCountOf(std::string_view text) {
  const std::optional<std::int64_t> value = ParseDecimal(text);
  return value && *value > 0 ? *value : kSearchMaxCountDefault;
}

Expected<SearchNumbers> ParseSearchNumbers(const bean::SearchInfo& request, std::int64_t max_count) {
  SearchNumbers out;
  if (!request.Count.empty()) {
    const std::optional<std::int64_t> count = ParseDecimal(request.Count);
    if (!count && request.ContentFail != "1") return Fail(label::kNotDecimal + request.Count);
    out.page.count = count.value_or(0);
  }
  // With max_count 50, an empty count (100) and "-1" both become 50.
  out.page.count = CappedCount(out.page.count, max_count);
  if (!request.From.empty()) {
    const std::optional<std::int64_t> from = ParseDecimal(request.From);
    if (!from) return Fail(label::kNotDecimal + request.From);
    out.page.from = *from;
  }
  out.bounds.min_modify_time = BoundOf(request.MinModifyTime);
  out.bounds.max_modify_time = BoundOf(request.MaxModifyTime);
  out.bounds.min_size = BoundOf(request.MinSize);
  // The text itself is compared, so "00" still sets an upper bound of 0.
  if (request.MaxSize != "0") out.bounds.max_size = BoundOf(request.MaxSize);
  return out;
}

}  // namespace quorvel::service
