/*
 * Keeps the lower-cased names of all rows end to end in one buffer, with an entry per row and each
 * folder stored once, and finds in them the rows that may hold a search's terms. The writer's
 * changes gather in pending_ through Record and reach the data only in AfterCommit, under the
 * exclusive lock. Searches run under the shared lock, and an empty optional sends the caller to
 * its SQL. The committing_ counter moves before a commit and published_ after the data has
 * followed, so a reader can tell whether its answer fits its transaction.
 */
#include "datastore/name_list.h"

#include <unicode/utf8.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <shared_mutex>

namespace quorvel::datastore {
namespace {

// Text whose bytes LIKE reads character for character as they are: well-formed UTF-8 without
// NUL and without U+FFFE/U+FFFF (SQLite reads those, and every ill-formed sequence, as U+FFFD).
bool Plain(std::string_view text) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  // U8_NEXT counts in 32-bit signed offsets, so a text too long for them is refused rather than
  // read in part.
  if (static_cast<std::size_t>(length) != text.size()) return false;
  for (std::int32_t i = 0; i < length;) {
    UChar32 c;
    U8_NEXT(bytes, i, length, c);
    // U8_NEXT gives a negative value for an ill-formed sequence, so this one test catches both
    // that and NUL.
    if (c <= 0 || c == 0xFFFE || c == 0xFFFF) return false;
  }
  return true;
}

// LIKE folds ASCII letters only.
void AppendLower(std::string& out, std::string_view text) {
  for (char ch : text) out += (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch - 'A' + 'a') : ch;
}

std::string Lower(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  AppendLower(out, text);
  return out;
}

// The id up to and including its last "/", when the rest is the name: then what the search's
// trim(id, file_name) leaves of the id lies inside it. Else none (the row is odd).
std::optional<std::string_view> FolderPart(std::string_view id, std::string_view name) {
  // For id "/home/a/b.txt" and name "b.txt" this gives "/home/a/"; with any other name it gives
  // none, and Put files the row as odd.
  const auto slash = id.rfind('/');
  if (slash == std::string_view::npos || id.substr(slash + 1) != name) return std::nullopt;
  return id.substr(0, slash + 1);
}

bool Holds(std::string_view text, const std::vector<std::string>& terms, bool any) {
  for (const std::string& term : terms) {
    // find() looks for the first byte with memchr: far cheaper than memmem's set-up on short texts.
    const bool found = text.find(term) != std::string_view::npos;
    if (any && found) return true;
    if (!any && !found) return false;
  }
  // Reaching the end means that every term was found, or with any that none was; an empty group
  // holds either way.
  return !any || terms.empty();
}

std::optional<NameList::Terms> Folded(const NameList::Terms& terms) {
  NameList::Terms out{{}, terms.any};
  for (const std::string& term : terms.terms) {
    // One term that LIKE may read otherwise than its bytes spoils the whole query, since leaving
    // it out would change what is asked.
    if (!Plain(term)) return std::nullopt;
    out.terms.push_back(Lower(term));
  }
  return out;
}

}  // namespace

std::optional<std::vector<std::int64_t>> NameList::Candidates(const Query& query) const {
  const auto names = Folded(query.names);
  const auto folders = Folded(query.folders);
  if (!names || !folders) return std::nullopt;
  std::shared_lock lock(mu_);
  // Tested under the lock: GiveUp lowers the flag before it empties the data, so a list seen as
  // loaded here cannot be emptied until this search ends.
  if (!loaded_.load()) return std::nullopt;

  // Each folder is tested once and its rows then only look up the result by index. Freed indexes
  // hold a null pointer and count as not holding.
  std::vector<char> folder_holds;
  if (!folders->terms.empty()) {
    folder_holds.resize(data_.folders.size());
    for (std::size_t f = 0; f < data_.folders.size(); ++f)
      folder_holds[f] = data_.folders[f] != nullptr && Holds(*data_.folders[f], folders->terms, folders->any);
  }
  std::vector<std::int64_t> found;
  if (!names->terms.empty()) {
    auto holding = NamesHolding(*names, folder_holds, query.max_candidates);
    if (!holding) return std::nullopt;
    found = std::move(*holding);
  } else {
    for (const Entry& e : data_.entries) {
      if (e.dead || e.odd || !folder_holds[e.folder]) continue;
      if (found.size() == query.max_candidates) return std::nullopt;
      found.push_back(e.rowid);
    }
  }
  // Odd rows count against the limit too. They are never in found already, as both ways of filling
  // it skip odd entries, so merging brings no duplicates and only the order must be restored.
  if (found.size() + data_.odd_rows.size() > query.max_candidates) return std::nullopt;
  if (!data_.odd_rows.empty()) {
    found.insert(found.end(), data_.odd_rows.begin(), data_.odd_rows.end());
    std::sort(found.begin(), found.end());
  }
  return found;
}

std::optional<std::vector<std::int64_t>> NameList::NamesHolding(const Terms& names,
                                                                const std::vector<char>& folder_holds,
                                                                std::size_t max) const {
  // One pass over all names end to end per term, NULs between names keeping a hit inside one
  // name. A hit counts once per name; hits in replaced names count too, so too many hits may
  // give up early, which only leaves the work to SQL.
  const std::string& text = data_.names;
  std::vector<std::size_t> hits;
  // When all terms must occur, searching for the first is enough to find the names; the rest are
  // checked name by name below. With any, each term needs its own pass.
  const std::size_t passes = names.any ? names.terms.size() : 1;
  for (std::size_t t = 0; t < passes; ++t) {
    const std::string& term = names.terms[t];
    std::size_t from = 0;
    while (from < text.size()) {
      const void* hit = ::memmem(text.data() + from, text.size() - from, term.data(), term.size());
      if (hit == nullptr) break;
      if (hits.size() == max) return std::nullopt;
      const auto at = static_cast<std::size_t>(static_cast<const char*>(hit) - text.data());
      hits.push_back(at);
      const void* end = std::memchr(text.data() + at, '\0', text.size() - at);
      // Goes on behind the name's NUL. In "a.txt", NUL, "b.txt", NUL the term "txt" hits at 2, the
      // search resumes at 6 and hits again at 8.
      from = end == nullptr ? text.size() : static_cast<std::size_t>(static_cast<const char*>(end) - text.data()) + 1;
    }
  }
  std::vector<std::int64_t> found;
  found.reserve(hits.size());
  for (std::size_t at : hits) {
    // Finds the first slot that begins after the hit; the one before it owns the hit. With slots
    // at 0 and 6, a hit at 8 steps back to the slot at 6.
    auto slot = std::upper_bound(data_.slots.begin(), data_.slots.end(), at,
                                 [](std::size_t a, const Slot& s) { return a < s.at; });
    if (slot == data_.slots.begin()) continue;  // cannot happen: every name has its slot
    --slot;
    const Entry* e = Find(data_, slot->rowid);
    // Slots outlive renames and deletes until compaction, so the entry decides. The odd test is
    // needed as well because an odd entry may still carry its old name_at.
    if (e == nullptr || e->dead || e->odd || e->name_at != slot->at) continue;  // a replaced name
    const std::string_view name = std::string_view(text).substr(e->name_at, e->name_len);
    if (!names.any && !Holds(name, names.terms, false)) continue;
    if (!folder_holds.empty() && !folder_holds[e->folder]) continue;
    found.push_back(e->rowid);
  }
  std::sort(found.begin(), found.end());
  // With any, a name that holds two of the terms was hit once in each pass.
  found.erase(std::unique(found.begin(), found.end()), found.end());
  return found;
}

const NameList::Entry* NameList::Find(const Data& data, std::int64_t rowid) {
  auto it = std::lower_bound(data.entries.begin(), data.entries.end(), rowid,
                             [](const Entry& e, std::int64_t r) { return e.rowid < r; });
  return it != data.entries.end() && it->rowid == rowid ? &*it : nullptr;
}

std::optional<std::uint64_t> NameList::SteadyGeneration() const {
  // published_ is read first: if committing_ still equals it afterwards, no commit was under way
  // at that later moment.
  const std::uint64_t published = published_.load();
  if (committing_.load() != published) return std::nullopt;
  return published;
}

Expected<void> NameList::Load(Connection& writer) {
  Data fresh;
  auto stmt = writer.Cached("select internal_id, file_name, id from t_file order by internal_id");
  if (!stmt) return tl::unexpected(stmt.error());
  auto text = [&](int col) -> std::optional<std::string> {
    sqlite3_stmt* s = (*stmt)->get();
    // The type is asked before the text, as sqlite3_column_text would turn a number into text; a
    // value that is not text makes the row odd.
    if (sqlite3_column_type(s, col) != SQLITE_TEXT) return std::nullopt;
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(s, col));
    return std::string(bytes, static_cast<std::size_t>(sqlite3_column_bytes(s, col)));
  };
  auto read = (*stmt)->ForEachRow([&](const fields::ColumnSource& row) {
    // Rows come in rising order, so each Apply appends at the end. Filling a separate Data needs
    // no lock and leaves the present list in use until the swap.
    Apply(fresh, Change{false, row.Int64(0), text(1), text(2)});
  });
  if (!read) return read;
  if (fresh.overflow) return Fail("name list: names past 4 GiB");
  const std::size_t rows = fresh.entries.size();
  {
    std::unique_lock lock(mu_);
    // Moving the map keeps its nodes in place, so the pointers in folders to its keys stay valid.
    data_ = std::move(fresh);
  }
  rows_.store(rows);
  loaded_.store(true);
  return {};
}

void NameList::Record(Change change, bool autocommit) {
  pending_.push_back(std::move(change));
  // An autocommit statement commits as it ends: readers must know before that.
  if (autocommit && !in_flight_) {
    // in_flight_ lets committing_ move once per statement, however many rows it changes.
    in_flight_ = true;
    committing_.fetch_add(1);
  }
}

void NameList::BeforeCommit() {
  // A transaction that changed no row of the list leaves the counters alone, so readers keep their
  // answers.
  if (pending_.empty() || in_flight_) return;
  in_flight_ = true;
  committing_.fetch_add(1);
}

void NameList::AfterCommit(bool committed) {
  // Before the first load there is nothing to follow: the load reads every row.
  if (committed && !pending_.empty() && loaded_.load()) {
    try {
      std::unique_lock lock(mu_);
      // Applied in the order recorded, so the last change to a row wins.
      for (const Change& change : pending_) Apply(data_, change);
      CompactIfWasteful(data_);
      if (data_.overflow) throw std::length_error("names past 4 GiB");
      rows_.store(data_.entries.size() - data_.dead);
    } catch (const std::exception&) {
      // A failure may leave the changes half applied, so the list is given up instead of being
      // published as current.
      GiveUp();
    }
  }
  pending_.clear();
  // Runs after a rollback and after giving up too; otherwise the counters would stay apart and no
  // generation would be steady until a later commit. It comes after the data has changed, so equal
  // counters mean the list is up to date.
  if (in_flight_) published_.store(committing_.load());
  in_flight_ = false;
}

void NameList::GiveUp() {
  // From now on every search takes the SQL path; the memory is returned.
  loaded_.store(false);
  // Does not wait for running searches: if one holds the lock, the data stays in memory, and later
  // searches turn away at the flag.
  std::unique_lock lock(mu_, std::try_to_lock);
  if (lock.owns_lock()) data_ = Data{};
}

void NameList::Apply(Data& data, const Change& change) {
  auto it = std::lower_bound(data.entries.begin(), data.entries.end(), change.rowid,
                             [](const Entry& e, std::int64_t rowid) { return e.rowid < rowid; });
  const bool found = it != data.entries.end() && it->rowid == change.rowid;
  if (change.deleted) {
    // Deleting a row that is unknown or already dead changes nothing, so the dead count stays
    // exact.
    if (found && !it->dead) {
      Release(data, *it);
      it->dead = true;
      ++data.dead;
    }
    return;
  }
  const std::string* name = change.name ? &*change.name : nullptr;
  const std::string* id = change.id ? &*change.id : nullptr;
  if (found) {
    // A dead entry gave back its name and folder when it was deleted, so only the count is put
    // right before it is filled anew.
    if (it->dead) {
      it->dead = false;
      --data.dead;
    } else {
      Release(data, *it);
    }
    Put(data, *it, name, id);
    return;
  }
  Entry entry{change.rowid, 0, kNoFolder, 0, true, false};
  // Put touches the names, slots and folders but not the entries, so the position found above
  // still holds for the insert.
  Put(data, entry, name, id);
  data.entries.insert(it, entry);  // rowids only grow: nearly always at the end
}

void NameList::Put(Data& data, Entry& entry, const std::string* name, const std::string* id) {
  // The entry counts as odd until its name and folder are both in place; each early return leaves
  // it so and notes the row in odd_rows.
  entry.odd = true;
  entry.folder = kNoFolder;
  entry.name_len = 0;
  auto odd = [&] { data.odd_rows.insert(entry.rowid); };
  if (name == nullptr || id == nullptr || name->size() > UINT16_MAX || !Plain(*name) || !Plain(*id)) return odd();
  const auto folder = FolderPart(*id, *name);
  if (!folder) return odd();
  if (data.names.size() + name->size() + 1 > UINT32_MAX) {
    data.overflow = true;
    return odd();
  }
  entry.name_at = static_cast<std::uint32_t>(data.names.size());
  entry.name_len = static_cast<std::uint16_t>(name->size());
  AppendLower(data.names, *name);
  data.names += '\0';
  // Names are only ever added at the end, which keeps the slots rising by position, as the binary
  // search in NamesHolding needs.
  data.slots.push_back({entry.name_at, entry.rowid});

  std::string key = Lower(*folder);
  auto [at, added] = data.folder_ids.try_emplace(std::move(key), 0);
  if (added) {
    std::uint32_t index;
    if (!data.free_folders.empty()) {
      index = data.free_folders.back();
      data.free_folders.pop_back();
    } else {
      index = static_cast<std::uint32_t>(data.folders.size());
      data.folders.push_back(nullptr);
      data.folder_refs.push_back(0);
    }
    at->second = index;
    // Points at the map's own key, which does not move when the map grows, so each folder text is
    // stored once.
    data.folders[index] = &at->first;
  }
  entry.folder = at->second;
  ++data.folder_refs[entry.folder];
  entry.odd = false;
}

void NameList::Release(Data& data, Entry& entry) {
  if (entry.odd) {
    data.odd_rows.erase(entry.rowid);
    return;
  }
  // The name's bytes stay in the buffer and are only counted, with their NUL: "a.txt" adds 6.
  data.garbage += entry.name_len + 1u;
  if (--data.folder_refs[entry.folder] == 0) {
    data.folder_ids.erase(*data.folders[entry.folder]);
    data.folders[entry.folder] = nullptr;
    data.free_folders.push_back(entry.folder);
  }
  entry.odd = true;
  entry.folder = kNoFolder;
}

void NameList::CompactIfWasteful(Data& data) {
  // The fixed parts keep small lists from compacting over and over: 100000 entries wait for more
  // than 26024 dead ones, and 10 MiB of names for more than 6 MiB of garbage.
  const bool many_dead = data.dead > data.entries.size() / 4 + 1024;
  const bool much_garbage = data.garbage > data.names.size() / 2 + (1u << 20);
  if (!many_dead && !much_garbage) return;
  std::vector<Entry> entries;
  entries.reserve(data.entries.size() - data.dead);
  std::string names;
  names.reserve(data.names.size() - data.garbage);
  std::vector<Slot> slots;
  slots.reserve(entries.capacity());
  for (Entry e : data.entries) {
    if (e.dead) continue;
    if (!e.odd) {
      const auto at = static_cast<std::uint32_t>(names.size());
      // Copies the name with its NUL. Odd rows have no name to copy, and since rowids and folder
      // indexes do not change, odd_rows and the folder tables can stay as they are.
      names.append(data.names, e.name_at, e.name_len + 1u);
      e.name_at = at;
      slots.push_back({at, e.rowid});
    }
    entries.push_back(e);
  }
  data.entries = std::move(entries);
  data.names = std::move(names);
  data.slots = std::move(slots);
  data.dead = 0;
  data.garbage = 0;
}

}  // namespace quorvel::datastore
