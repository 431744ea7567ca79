// Loads the built simple.so by absolute path into real database files made from the service's
// schema.sql (its external-content FTS5 table and triggers), and searches through it.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unicode/utf8.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <semaphore>
#include <string>
#include <thread>
#include <vector>

#include "sqlite-simple/messages.h"
#include "support/scratch_dir.h"

namespace simple = quorvel::sqlite_simple;
namespace fs = std::filesystem;
using quorvel::testing::ScratchDir;

namespace {

// A connection with the extension loaded, as the service sets one up.
class Db {
 public:
  // Opens or creates the file, then loads the extension. The checks here are non-fatal, so a
  // failed load still yields an object; load_rc_ keeps the result for a test that must stop there.
  // A null entry_point leaves the choice of the init function to SQLite.
  explicit Db(const std::string& file, const char* entry_point = nullptr) {
    EXPECT_EQ(sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr), SQLITE_OK);
    // Some tests open a second connection to the same file; a lock held by one makes the other
    // wait up to five seconds instead of failing at once.
    sqlite3_busy_timeout(db_, 5000);
    // Turns on the C call only; the SQL function load_extension() stays off. Without it the load
    // below is refused.
    EXPECT_EQ(sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 1, nullptr), SQLITE_OK);
    char* error = nullptr;
    load_rc_ = sqlite3_load_extension(db_, SIMPLE_EXTENSION, entry_point, &error);
    EXPECT_EQ(load_rc_, SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
  }
  ~Db() { sqlite3_close_v2(db_); }
  Db(const Db&) = delete;
  Db& operator=(const Db&) = delete;

  void Exec(const std::string& sql) {
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "") << sql;
    sqlite3_free(error);
  }

  // First column of every row, or the error text when the statement fails.
  struct Result {
    std::vector<std::string> rows;
    std::optional<std::string> error;
  };
  // One rc carries the state through prepare, bind and step, so a failure at any stage skips the
  // later ones and ends up as the error text. Only the first statement in sql is run. An empty
  // optional binds NULL.
  Result Query(const std::string& sql, const std::vector<std::optional<std::string>>& params = {}) {
    Result result;
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr);
    for (std::size_t i = 0; rc == SQLITE_OK && i < params.size(); ++i) {
      int n = static_cast<int>(i + 1);
      // The explicit size keeps bytes after an embedded NUL, which the invalid UTF-8 test relies
      // on.
      rc = params[i] ? sqlite3_bind_text(stmt, n, params[i]->data(), static_cast<int>(params[i]->size()), SQLITE_TRANSIENT)
                     : sqlite3_bind_null(stmt, n);
    }
    // rc is SQLITE_OK on the first pass and SQLITE_ROW on later ones; SQLITE_DONE or an error
    // leaves through the break.
    while (rc == SQLITE_OK || rc == SQLITE_ROW) {
      rc = sqlite3_step(stmt);
      if (rc != SQLITE_ROW) break;
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
      // The text is fetched before its byte count, so the count is that of the UTF-8 form. A NULL
      // column becomes an empty string, so callers can't tell the two apart.
      result.rows.emplace_back(text ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt, 0))) : "");
    }
    // Read before the statement is finalized, because later calls on the connection may replace
    // the message. Rows collected before the error stay in the result.
    if (rc != SQLITE_DONE) result.error = sqlite3_errmsg(db_);
    sqlite3_finalize(stmt);
    return result;
  }

  // The schema's triggers pass the row on to the index, so the text is tokenized inside this call,
  // on the calling thread and with the dictionary loaded at that moment.
  void Insert(const std::string& id, const std::string& content) {
    auto r = Query("INSERT INTO t_content(id, content) VALUES (?, ?)", {id, content});
    EXPECT_FALSE(r.error) << *r.error;
  }
  // One string per matching row, in rowid order, with each match in brackets. The match text goes
  // through the same tokenizer as the stored text, so the dictionary loaded at query time matters
  // too.
  std::vector<std::string> Highlights(const std::string& match) {
    auto r = Query("SELECT highlight(t_content_idx, 0, '[', ']') FROM t_content_idx WHERE t_content_idx MATCH ? ORDER BY rowid",
                   {match});
    EXPECT_FALSE(r.error) << *r.error;
    return r.rows;
  }
  std::vector<std::string> Terms() {
    // The vocabulary table has one row per distinct term. It lives in temp, so the schema of the
    // database file is untouched, and IF NOT EXISTS allows repeated calls on one connection.
    Exec("CREATE VIRTUAL TABLE IF NOT EXISTS temp.terms USING fts5vocab(main, t_content_idx, row)");
    return Query("SELECT term FROM temp.terms ORDER BY term").rows;
  }
  Result LoadDictionary(std::optional<std::string> folder) { return Query("SELECT jieba_dict(?)", {std::move(folder)}); }
  int load_rc() const { return load_rc_; }

 private:
  sqlite3* db_ = nullptr;
  int load_rc_ = SQLITE_ERROR;
};

// Every store is made from this file (mkstores embeds it), so the tests run on the real tables.
void CreateSchema(Db& db) {
  static const std::string schema = quorvel::testing::ReadText(QUORVEL_SCHEMA_SQL);
  // ReadText returns an empty string for a file it can't open, so a wrong path is caught here
  // rather than as a missing table later. The assertion leaves only this function, not the calling
  // test.
  ASSERT_NE(schema.find("tokenize='simple'"), std::string::npos) << "no schema in " << QUORVEL_SCHEMA_SQL;
  db.Exec(schema);
}

// dir_ is declared before db_ because db_ opens a file inside it; destruction runs the other way
// round, so the connection closes before the folder is removed.
class SimpleTable : public testing::Test {
 protected:
  void SetUp() override { CreateSchema(db_); }
  // Without words the folder has no word list at all; an empty string makes an empty list file.
  // The stream is a temporary, so the file is closed and complete before the path is returned.
  std::string DictFolder(const std::string& name, const std::optional<std::string>& words) {
    std::string folder = dir_.path() + "/" + name;
    fs::create_directory(folder);
    if (words) std::ofstream(folder + "/" + simple::kDictFileName, std::ios::binary) << *words;
    return folder;
  }
  ScratchDir dir_;
  Db db_{dir_ / "files.sqlite"};
};

// U8_NEXT moves i past one character and sets c negative for an ill-formed sequence. An empty
// string counts as valid.
bool ValidUtf8(const std::string& s) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(s.data());
  std::int32_t i = 0, n = static_cast<std::int32_t>(s.size());
  while (i < n) {
    UChar32 c;
    U8_NEXT(p, i, n, c);
    if (c < 0) return false;
  }
  return true;
}

class EntryPoints : public testing::TestWithParam<const char*> {};

TEST_P(EntryPoints, LoadsAndTokenizes) {
  ScratchDir dir;
  Db db(dir / "files.sqlite", GetParam());
  // Fatal here, since the schema names the tokenizer that the extension registers and would only
  // add further errors.
  ASSERT_EQ(db.load_rc(), SQLITE_OK);
  CreateSchema(db);
  db.Insert("/a.txt", "我爱北京天安门");
  EXPECT_EQ(db.Highlights("天安"), std::vector<std::string>{"我爱北京[天安]门"});
}

INSTANTIATE_TEST_SUITE_P(Names, EntryPoints, testing::Values(nullptr, "sqlite3_extension_init", "sqlite3_simple_init"));

// One stored text, one query and the highlighted row expected from it.
struct Search {
  const char* content;
  const char* match;
  const char* highlight;  // empty: no row matches
};

// Makes a failing case readable; without it the test library would print the raw bytes of the
// struct.
void PrintTo(const Search& s, std::ostream* out) { *out << s.content << " MATCH " << s.match; }

// SimpleTable is already a test class, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class Searches : public SimpleTable, public testing::WithParamInterface<Search> {};

TEST_P(Searches, QueryIsTokenizedLikeTheText) {
  const Search& s = GetParam();
  db_.Insert("/doc", s.content);
  std::vector<std::string> expected;
  if (*s.highlight) expected.emplace_back(s.highlight);
  EXPECT_EQ(db_.Highlights(s.match), expected);
}

// With no dictionary words each ideograph is a token of its own. "天安" is thus 天 followed by 安 and
// matches, while "天门" fails because 安 stands between its two characters. Highlights show the
// stored form, not the folded one: "abc" marks ＡＢＣ.
INSTANTIATE_TEST_SUITE_P(
    Texts, Searches,
    testing::Values(Search{"我爱北京天安门", "天安", "我爱北京[天安]门"},
                    Search{"我爱北京天安门", "\"北京 天安\"", "我爱[北京天安]门"},
                    Search{"我爱北京天安门", "天门", ""},  // a phrase, not two loose characters
                    Search{"say hello world", "HELLO", "say [hello] world"},
                    Search{"abc def", "ＡＢＣ", "[abc] def"},
                    Search{"全角ＡＢＣ，文字", "abc", "全角[ＡＢＣ]，文字"},
                    Search{"ÜBER alles", "über", "[ÜBER] alles"},
                    Search{"東京タワーと서울", "タワー", "東京[タワー]と서울"},
                    Search{"東京タワーと서울", "서울", "東京タワーと[서울]"},
                    Search{"internationalization 2024", "inter*", "[internationalization] 2024"},
                    Search{"Hello,世界！", "世界", "Hello,[世界]！"}));

// content is a std::string because the cases build long texts with Repeat; marked is the matched
// piece as it is spelled in the text.
struct SnippetCase {
  std::string content;
  const char* match;
  const char* marked;
};

void PrintTo(const SnippetCase& s, std::ostream* out) { *out << "MATCH " << s.match; }

class Snippets : public SimpleTable, public testing::WithParamInterface<SnippetCase> {};

// Every piece of a snippet is a run of whole characters of the text.
TEST_P(Snippets, CutOnCharacterBoundaries) {
  const SnippetCase& s = GetParam();
  db_.Insert("/doc", s.content);
  // At most five tokens are returned, far fewer than each text holds, so the snippet has to be
  // cut.
  auto r = db_.Query("SELECT snippet(t_content_idx, 0, '[', ']', '…', 5) FROM t_content_idx WHERE t_content_idx MATCH ?",
                     {s.match});
  ASSERT_FALSE(r.error) << *r.error;
  ASSERT_EQ(r.rows.size(), 1u);
  const std::string& snippet = r.rows[0];
  EXPECT_TRUE(ValidUtf8(snippet)) << snippet;
  EXPECT_NE(snippet.find(std::string("[") + s.marked + "]"), std::string::npos) << snippet;
  std::string plain;
  // No case text contains brackets, so every one dropped here is a match marker.
  for (char c : snippet) {
    if (c != '[' && c != ']') plain += c;
  }
  const std::string ellipsis = "…";
  // Checks each piece between ellipses against the text. For "abc…" the first piece is 0-3, then
  // from becomes 6, the size of the string; one last empty piece is looked up, and from moves past
  // the end to stop the loop.
  for (std::size_t from = 0; from <= plain.size();) {
    std::size_t to = plain.find(ellipsis, from);
    if (to == std::string::npos) to = plain.size();
    EXPECT_NE(s.content.find(plain.substr(from, to - from)), std::string::npos) << snippet;
    from = to + ellipsis.size();
  }
}

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// The texts mix characters of one to four UTF-8 bytes, some in long runs without blanks, so a cut
// at a wrong byte offset would show up as invalid UTF-8 or as a piece missing from the text.
INSTANTIATE_TEST_SUITE_P(
    Texts, Snippets,
    testing::Values(
        SnippetCase{Repeat("我爱北京天安门，", 20) + "天上的太阳升起来。" + Repeat("我们的祖国。", 20), "太阳", "太阳"},
        SnippetCase{Repeat("The quick brown fox 跳过了 the lazy dog. ", 10) + "全文检索 uses FTS5. " +
                        Repeat("数据库 SQLite ", 10),
                    "全文", "全文"},
        SnippetCase{Repeat("𠀀𠀁𠀂ＡＢＣ ", 12) + "ｘｙｚ" + Repeat("ひらがな한국어", 12), "xyz", "ｘｙｚ"},
        SnippetCase{Repeat("é", 40) + " mot " + Repeat("ü", 40), "mot", "mot"}));

struct DictCall {
  const char* name;
  std::optional<std::string> folder;  // relative to the test folder; none binds NULL
  const char* error;                  // prefix of the error; empty: succeeds with "ok"
};

class JiebaDict : public SimpleTable, public testing::WithParamInterface<DictCall> {};

TEST_P(JiebaDict, AcceptsOnlyAReadableFolder) {
  const DictCall& call = GetParam();
  DictFolder("empty", std::nullopt);
  DictFolder("with-words", std::string("北京\n"));
  DictFolder("empty-file", std::string());
  // A folder bearing the word list's name: it exists but can't be read as a file, which is a
  // different error from a missing folder.
  fs::create_directories(dir_.path() + "/dir-as-file/" + simple::kDictFileName);
  std::ofstream(dir_.path() + "/plain-file") << "x";
  auto r = db_.LoadDictionary(call.folder ? std::optional(dir_.path() + "/" + *call.folder) : std::nullopt);
  if (*call.error) {
    ASSERT_TRUE(r.error);
    // rfind with position 0 only matches at the start, so this tests for a prefix; what follows it
    // is left open.
    EXPECT_EQ(r.error->rfind(call.error, 0), 0u) << *r.error;
  } else {
    ASSERT_FALSE(r.error) << *r.error;
    EXPECT_EQ(r.rows, std::vector<std::string>{simple::kDictLoaded});
  }
  db_.LoadDictionary(dir_.path() + "/empty");  // leave the process-wide dictionary empty
}

INSTANTIATE_TEST_SUITE_P(
    Folders, JiebaDict,
    testing::Values(DictCall{"FolderWithoutWordList", "empty", ""},
                    DictCall{"FolderWithWordList", "with-words", ""},
                    DictCall{"EmptyWordList", "empty-file", ""},
                    DictCall{"MissingFolder", "missing", simple::kNoSuchFolder},
                    DictCall{"FileInsteadOfFolder", "plain-file", simple::kNoSuchFolder},
                    DictCall{"WordListIsAFolder", "dir-as-file", simple::kCannotRead},
                    DictCall{"Null", std::nullopt, simple::kNeedFolder}),
    [](const auto& info) { return std::string(info.param.name); });

// The order matters: words are loaded through one connection, used through another, then replaced
// by an empty dictionary. The last load also leaves the shared dictionary empty for other tests.
TEST_F(SimpleTable, DictionaryIsSharedByConnectionsAndReplacedOnReload) {
  std::string words = DictFolder("words", std::string("北京\r\n\n天安门\n"));
  std::string none = DictFolder("none", std::nullopt);
  Db other(dir_.path() + "/files.sqlite");
  ASSERT_FALSE(other.LoadDictionary(words).error);

  db_.Insert("/a", "我爱北京天安门");  // tokenized by this connection with the other's dictionary
  EXPECT_EQ(db_.Terms(), (std::vector<std::string>{"北京", "天安门", "我", "爱"}));
  EXPECT_EQ(db_.Highlights("北京").size(), 1u);
  EXPECT_TRUE(db_.Highlights("北").empty());  // the price of a dictionary word

  ASSERT_FALSE(other.LoadDictionary(none).error);
  db_.Insert("/b", "北方");
  // Only the new row is found: "/a" was indexed with 北京 as one term and a reload doesn't index it
  // again.
  EXPECT_EQ(db_.Highlights("北"), std::vector<std::string>{"[北]方"});
}

TEST_F(SimpleTable, InvalidUtf8IsIndexedAndKeptInStep) {
  // The split literal keeps "c" out of the hex escape, and the explicit length keeps the byte
  // after the NUL.
  const std::vector<std::string> texts = {"ab\xFF" "cd", "\xE4\xB8", "北\xC0\xAF京", std::string("x\0y", 3), "\xF4\x90\x80\x80z"};
  for (std::size_t i = 0; i < texts.size(); ++i) db_.Insert("/" + std::to_string(i), texts[i]);
  EXPECT_EQ(db_.Highlights("cd"), std::vector<std::string>{"ab\xFF[cd]"});
  // The bad bytes between 北 and 京 give no token, so the two are neighbours in the index and match
  // as a phrase.
  EXPECT_EQ(db_.Highlights("北京").size(), 1u);

  // An external-content index removes a row by tokenizing its old text again, so invalid bytes
  // must give the same tokens each time or stale terms would remain.
  ASSERT_FALSE(db_.Query("UPDATE t_content SET content = ? WHERE id = '/0'", {std::string("\xFF\xFE ef")}).error);
  ASSERT_FALSE(db_.Query("DELETE FROM t_content WHERE id = '/4'").error);
  EXPECT_TRUE(db_.Highlights("cd").empty());
  EXPECT_EQ(db_.Highlights("ef").size(), 1u);
  // An FTS5 command written as an insert into the column named after the table; a damaged index
  // makes the statement fail.
  auto check = db_.Query("INSERT INTO t_content_idx(t_content_idx) VALUES ('integrity-check')");
  EXPECT_FALSE(check.error) << *check.error;
}

// A thread that tokenized before a reload made on another thread takes the new words with its
// next text.
TEST_F(SimpleTable, ReloadReachesAThreadThatTokenizedBefore) {
  std::string words = DictFolder("words", std::string("北京\n"));
  std::string none = DictFolder("none", std::nullopt);
  ASSERT_FALSE(db_.LoadDictionary(none).error);
  // The semaphores fix the order: the writer inserts "/before", this thread reloads, then the same
  // writer thread inserts "/after".
  std::binary_semaphore first_done{0}, reloaded{0};
  std::thread writer([&] {
    Db own(dir_.path() + "/files.sqlite");
    own.Insert("/before", "北京");
    first_done.release();
    reloaded.acquire();
    own.Insert("/after", "北京");
  });
  first_done.acquire();
  ASSERT_FALSE(db_.LoadDictionary(words).error);
  reloaded.release();
  writer.join();
  // Only the text written before the reload was cut into single characters.
  EXPECT_EQ(db_.Terms(), (std::vector<std::string>{"京", "北", "北京"}));
  // "北" finds only "/before" and the whole word only "/after", because the query is now cut with
  // the new dictionary.
  EXPECT_EQ(db_.Highlights("北").size(), 1u);
  EXPECT_EQ(db_.Highlights("北京").size(), 1u);
  db_.LoadDictionary(none);
}

// Reloading the dictionary while another connection tokenizes must never free words in use.
TEST_F(SimpleTable, ReloadWhileTokenizing) {
  std::string words = DictFolder("words", std::string("北京\n天安门\n"));
  std::string none = DictFolder("none", std::nullopt);
  std::thread reloader([&] {
    // A file of its own keeps the reloader away from the locks of the open transaction; the
    // dictionary is still shared by the process.
    Db other(dir_.path() + "/other.sqlite");
    // Even rounds load the empty folder and odd ones the words, so the last round leaves words
    // loaded, and the test clears them at its end.
    for (int i = 0; i < 200; ++i) EXPECT_FALSE(other.LoadDictionary(i % 2 ? words : none).error);
  });
  db_.Exec("BEGIN");
  for (int i = 0; i < 400; ++i) db_.Insert("/" + std::to_string(i), "我爱北京天安门 row " + std::to_string(i));
  db_.Exec("COMMIT");
  reloader.join();
  // "row" is a token with either dictionary, so the count doesn't depend on how the two threads
  // interleave.
  EXPECT_EQ(db_.Highlights("row").size(), 400u);
  db_.LoadDictionary(none);
}

}  // namespace
