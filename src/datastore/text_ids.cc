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
  return !slots_.empty() && slots_[hash & (slots_.size() - 1)] != 0;
}

Expected<void> TextIds::Load(Connection& writer) {
  Counts fresh;
  auto stmt = writer.Cached("select id from t_content");
  if (!stmt) return tl::unexpected(stmt.error());
  sqlite3_stmt* s = (*stmt)->get();
  try {
    auto read = (*stmt)->ForEachRow([&](const fields::ColumnSource&) {
      if (auto id = BytesOf(sqlite3_column_value(s, 0))) ++fresh[HashOf(*id)];
    });
    if (!read) return read;
    std::unique_lock lock(mu_);
    counts_ = std::move(fresh);
    ResizeSlots();
  } catch (const std::exception& e) {
    return Fail(std::string("text ids: ") + e.what());
  }
  loaded_.store(true);
  return {};
}

void TextIds::Add(std::uint64_t hash) {
  if (++counts_[hash] > 1) return;
  if (counts_.size() * 8 > slots_.size()) {
    ResizeSlots();
    return;
  }
  std::uint8_t& slot = slots_[hash & (slots_.size() - 1)];
  if (slot != kFullSlot) ++slot;
}

void TextIds::Remove(std::uint64_t hash) const {
  auto it = counts_.find(hash);
  if (it == counts_.end() || --it->second > 0) return;
  counts_.erase(it);
  std::uint8_t& slot = slots_[hash & (slots_.size() - 1)];
  if (slot != kFullSlot && slot > 0) --slot;
}

void TextIds::ResizeSlots() {
  std::size_t size = 1024;
  while (size < counts_.size() * 16) size *= 2;
  std::vector<std::uint8_t> fresh(size, 0);
  for (const auto& [hash, count] : counts_) {
    std::uint8_t& slot = fresh[hash & (size - 1)];
    if (slot != kFullSlot) ++slot;
  }
  slots_ = std::move(fresh);
}

void TextIds::OnChange(sqlite3* db, int op, const char* table) {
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
    if (before == after) return;  // the text changed, not the id
    if (after) {
      // Joins at once: readers may see the row as soon as it commits.
      std::unique_lock lock(mu_);
      Add(*after);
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
  return {};
}

}  // namespace quorvel::datastore
