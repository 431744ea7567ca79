// The system's SQLite is built with the pre-update hook; its header declares it only when asked.
#define SQLITE_ENABLE_PREUPDATE_HOOK 1
#include "datastore/text_ids.h"

#include <cstring>
#include <functional>
#include <mutex>
#include <shared_mutex>

namespace quorvel::datastore {
namespace {

// t_content's columns: id TEXT UNIQUE, rid, content.
constexpr int kIdColumn = 0;

// The bytes SQLite compares for c.id = f.id; none for NULL, which equals nothing.
std::optional<std::string_view> BytesOf(sqlite3_value* value) {
  if (value == nullptr || sqlite3_value_type(value) == SQLITE_NULL) return std::nullopt;
  const auto* bytes = reinterpret_cast<const char*>(sqlite3_value_text(value));
  if (bytes == nullptr) return std::nullopt;
  return std::string_view(bytes, static_cast<std::size_t>(sqlite3_value_bytes(value)));
}

void MayHaveTextSql(sqlite3_context* ctx, int /*argc*/, sqlite3_value** argv) {
  const auto* ids = static_cast<const TextIds*>(sqlite3_user_data(ctx));
  const auto id = BytesOf(argv[0]);
  sqlite3_result_int(ctx, id && ids->MayHave(*id) ? 1 : 0);
}

void TextRidHintSql(sqlite3_context* ctx, int /*argc*/, sqlite3_value** argv) {
  const auto* ids = static_cast<const TextIds*>(sqlite3_user_data(ctx));
  const auto id = BytesOf(argv[0]);
  const std::optional<std::int64_t> rid = id ? ids->RidHint(*id) : std::nullopt;
  if (rid) {
    sqlite3_result_int64(ctx, *rid);
  } else {
    sqlite3_result_null(ctx);
  }
}

}  // namespace

std::uint64_t TextIds::HashOf(std::string_view id) { return std::hash<std::string_view>{}(id); }

std::optional<TextIds::Reading> TextIds::StartReading() const {
  // Counted in before the check, so that a set loaded now stays whole for this reader.
  Reading reading(*this);
  readers_.fetch_add(1);
  if (!loaded_.load()) return std::nullopt;
  return reading;
}

void TextIds::LeaveReading() const {
  if (readers_.fetch_sub(1) == 1 && has_retiring_.load()) RetireIfUnread();
}

bool TextIds::MayHave(std::string_view id) const {
  if (!loaded_.load(std::memory_order_relaxed)) return true;
  const std::uint64_t hash = HashOf(id);
  std::shared_lock lock(mu_);
  if (slots_.empty()) return false;
  const std::size_t slot = hash & (slots_.size() - 1);
  return ((taken_[slot / 64] >> (slot % 64)) & 1) != 0;
}

std::optional<std::int64_t> TextIds::RidHint(std::string_view id) const {
  if (!loaded_.load(std::memory_order_relaxed)) return std::nullopt;
  const std::uint64_t hash = HashOf(id);
  std::shared_lock lock(mu_);
  return hints_.Find(hash);
}

Expected<void> TextIds::Load(Connection& writer) {
  Counts fresh;
  auto stmt = writer.Cached("select id, rid from t_content");
  if (!stmt) return tl::unexpected(stmt.error());
  sqlite3_stmt* s = (*stmt)->get();
  try {
    auto read = (*stmt)->ForEachRow([&](const fields::ColumnSource&) {
      if (auto id = BytesOf(sqlite3_column_value(s, 0))) {
        Known& known = fresh[HashOf(*id)];
        ++known.ids;
        known.rid = sqlite3_column_int64(s, 1);
      }
    });
    if (!read) return read;
    std::unique_lock lock(mu_);
    counts_ = std::move(fresh);
    ResizeSlots();
    RebuildHints();
  } catch (const std::exception& e) {
    return Fail(std::string("text ids: ") + e.what());
  }
  loaded_.store(true);
  return {};
}

void TextIds::Add(std::uint64_t hash, std::int64_t rid) {
  Known& known = counts_[hash];
  known.rid = rid;
  Hint(hash, rid);
  if (++known.ids > 1) return;
  if (counts_.size() * 8 > slots_.size()) {
    ResizeSlots();
    return;
  }
  Increment(hash & (slots_.size() - 1));
}

void TextIds::Remove(std::uint64_t hash) const {
  auto it = counts_.find(hash);
  if (it == counts_.end() || --it->second.ids > 0) return;
  counts_.erase(it);
  Decrement(hash & (slots_.size() - 1));
}

void TextIds::Increment(std::size_t slot) const {
  if (slots_[slot] == kFullSlot) return;
  ++slots_[slot];
  taken_[slot / 64] |= std::uint64_t{1} << (slot % 64);
}

void TextIds::Decrement(std::size_t slot) const {
  if (slots_[slot] == kFullSlot || slots_[slot] == 0) return;
  if (--slots_[slot] == 0) taken_[slot / 64] &= ~(std::uint64_t{1} << (slot % 64));
}

void TextIds::ResizeSlots() {
  std::size_t size = 1024;
  while (size < counts_.size() * 16) size *= 2;
  std::vector<std::uint8_t> fresh(size, 0);
  std::vector<std::uint64_t> fresh_taken(size / 64, 0);
  slots_.swap(fresh);
  taken_.swap(fresh_taken);
  for (const auto& entry : counts_) Increment(entry.first & (size - 1));
}

void TextIds::Hint(std::uint64_t hash, std::int64_t rid) {
  if (!hints_.Put(hash, rid)) RebuildHints();
}

void TextIds::RebuildHints() {
  hints_.Reset(counts_.size());
  for (const auto& [hash, known] : counts_) hints_.Put(hash, known.rid);
}

void TextIds::OnChange(sqlite3* db, int op, const char* table, std::int64_t old_rid, std::int64_t new_rid) {
  // Before the first load there is nothing to follow: the load reads every id.
  if (!loaded_.load() || std::strcmp(table, "t_content") != 0) return;
  try {
    std::optional<std::uint64_t> before;
    std::optional<std::uint64_t> after;
    sqlite3_value* value = nullptr;
    if (op != SQLITE_INSERT && sqlite3_preupdate_old(db, kIdColumn, &value) == SQLITE_OK)
      if (auto id = BytesOf(value)) before = HashOf(*id);
    if (op != SQLITE_DELETE && sqlite3_preupdate_new(db, kIdColumn, &value) == SQLITE_OK)
      if (auto id = BytesOf(value)) after = HashOf(*id);
    if (before == after) {
      // The text changed, not the id; the rid too when the row was given another.
      if (after && old_rid != new_rid) {
        std::unique_lock lock(mu_);
        if (auto it = counts_.find(*after); it != counts_.end()) {
          it->second.rid = new_rid;
          Hint(*after, new_rid);
        }
      }
      return;
    }
    if (after) {
      // Joins at once: readers may see the row as soon as it commits.
      std::unique_lock lock(mu_);
      Add(*after, new_rid);
      added_.push_back(*after);
    }
    if (before) removed_.push_back(*before);
  } catch (...) {
    // No exception may cross SQLite: a change the set cannot hold ends the set.
    GiveUp();
  }
}

void TextIds::AfterTransaction(Outcome outcome) {
  if (outcome == Outcome::kStillOpen) return;
  std::vector<std::uint64_t>& leaving = outcome == Outcome::kCommitted ? removed_ : added_;
  if (!leaving.empty() && loaded_.load()) {
    try {
      std::unique_lock lock(mu_);
      retiring_.insert(retiring_.end(), leaving.begin(), leaving.end());
      has_retiring_.store(true);
    } catch (...) {
      GiveUp();
    }
  }
  added_.clear();
  removed_.clear();
  if (has_retiring_.load()) RetireIfUnread();
}

void TextIds::RetireIfUnread() const {
  std::unique_lock lock(mu_);
  // A reader counted in later takes its snapshot after every queued removal committed.
  if (readers_.load() != 0) return;
  for (const std::uint64_t hash : retiring_) Remove(hash);
  retiring_.clear();
  has_retiring_.store(false);
}

void TextIds::GiveUp() {
  // From now on every row may have a text; searches look each one up as without the set.
  loaded_.store(false);
}

Expected<void> AddMayHaveText(sqlite3* db, const TextIds& ids) {
  constexpr int kFlags = SQLITE_UTF8 | SQLITE_INNOCUOUS;
  if (sqlite3_create_function_v2(db, "may_have_text", 1, kFlags, const_cast<TextIds*>(&ids), MayHaveTextSql,
                                 nullptr, nullptr, nullptr) != SQLITE_OK)
    return Fail(std::string("may_have_text: ") + sqlite3_errmsg(db));
  if (sqlite3_create_function_v2(db, "text_rid_hint", 1, kFlags, const_cast<TextIds*>(&ids), TextRidHintSql,
                                 nullptr, nullptr, nullptr) != SQLITE_OK)
    return Fail(std::string("text_rid_hint: ") + sqlite3_errmsg(db));
  return {};
}

}  // namespace quorvel::datastore
