// The loadable SQLite extension: registers the FTS5 tokenizer "simple" and the SQL function
// jieba_dict(folder) on each connection that loads it. No exception leaves a callback.
#include <sqlite3ext.h>

#include <new>
#include <string>

#include "sqlite-simple/dictionary.h"
#include "sqlite-simple/messages.h"
#include "sqlite-simple/shared_dictionary.h"
#include "sqlite-simple/tokenizer.h"

// Defines the pointer to SQLite's routines through which the sqlite3_ calls below go;
// SQLITE_EXTENSION_INIT2 fills it.
SQLITE_EXTENSION_INIT1

namespace quorvel::sqlite_simple {
namespace {

using XToken = int (*)(void*, int, const char*, int, int, int);

// Carries FTS5's context and callback through Tokenize, whose TokenFn has no flags parameter.
struct ForwardContext {
  void* fts5_ctx;
  XToken x_token;
};

// Flags of 0 mark an ordinary token, not a synonym at the same position. The result goes back to
// Tokenize, so an error from FTS5 ends the run.
int ForwardToken(void* ctx, const char* token, int size, int start, int end) {
  auto* forward = static_cast<ForwardContext*>(ctx);
  return forward->x_token(forward->fts5_ctx, 0, token, size, start, end);
}

// The tokenizer has no per-table state; every table shares one stand-in instance.
int TokenizerCreate(void*, const char**, int, Fts5Tokenizer** out) {
  static char instance;
  *out = reinterpret_cast<Fts5Tokenizer*>(&instance);
  return SQLITE_OK;
}

// Nothing to free: the handle points to a static.
void TokenizerDelete(Fts5Tokenizer*) {}

// The flags that tell documents from queries are ignored. Both must be split alike, or queries
// would miss indexed text.
int TokenizerRun(Fts5Tokenizer*, void* fts5_ctx, int /*flags*/, const char* text, int size, XToken x_token) {
  if (text == nullptr || size <= 0) return SQLITE_OK;
  try {
    std::shared_ptr<const Dictionary> dict = CurrentDictionary();
    ForwardContext forward{fts5_ctx, x_token};
    return Tokenize(text, size, dict.get(), ForwardToken, &forward);
  } catch (const std::bad_alloc&) {
    return SQLITE_NOMEM;
  } catch (...) {
    return SQLITE_ERROR;
  }
}

fts5_tokenizer tokenizer_methods{TokenizerCreate, TokenizerDelete, TokenizerRun};

void JiebaDict(sqlite3_context* ctx, int, sqlite3_value** argv) {
  // The text is fetched before its byte count, because this call may convert the value. SQL NULL
  // gives a null pointer.
  const auto* folder = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
  if (folder == nullptr) {
    sqlite3_result_error(ctx, kNeedFolder, -1);
    return;
  }
  try {
    auto dict = LoadDictionaryFolder(std::string(folder, static_cast<std::size_t>(sqlite3_value_bytes(argv[0]))));
    if (!dict) {
      // SQLite copies the message, so it may belong to dict.
      sqlite3_result_error(ctx, dict.error().text.c_str(), -1);
      return;
    }
    // Reached only after a complete load; a failed one leaves the previous dictionary in use.
    ReplaceDictionary(std::move(*dict));
    sqlite3_result_text(ctx, kDictLoaded, -1, SQLITE_STATIC);
  } catch (const std::bad_alloc&) {
    sqlite3_result_error_nomem(ctx);
  } catch (const std::exception& e) {
    sqlite3_result_error(ctx, e.what(), -1);
  }
}

// FTS5 hands out its API by writing to a pointer bound to this query. Without FTS5 the prepare
// fails, api stays null, and finalizing the null statement does nothing.
fts5_api* Fts5Api(sqlite3* db) {
  fts5_api* api = nullptr;
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT fts5(?1)", -1, &stmt, nullptr) == SQLITE_OK) {
    // The type name must match the one FTS5 expects, or it sees a null pointer and writes nothing.
    sqlite3_bind_pointer(stmt, 1, static_cast<void*>(&api), "fts5_api_ptr", nullptr);
    sqlite3_step(stmt);
  }
  sqlite3_finalize(stmt);
  return api;
}

int Register(sqlite3* db, char** error) {
  fts5_api* fts5 = Fts5Api(db);
  if (fts5 == nullptr) {
    // SQLite releases this text with sqlite3_free, so it must come from SQLite's allocator.
    if (error) *error = sqlite3_mprintf("%s", kNoFts5);
    return SQLITE_ERROR;
  }
  int rc = fts5->xCreateTokenizer(fts5, kTokenizerName, nullptr, &tokenizer_methods, nullptr);
  if (rc != SQLITE_OK) return rc;
  // DIRECTONLY: the dictionary is process-wide, so no schema object (trigger, view) may swap it.
  return sqlite3_create_function_v2(db, kDictFunctionName, 1, SQLITE_UTF8 | SQLITE_DIRECTONLY, nullptr,
                                    JiebaDict, nullptr, nullptr, nullptr);
}

}  // namespace
}  // namespace quorvel::sqlite_simple

// SQLite tries sqlite3_extension_init first, then the name derived from the file, simple.so.
extern "C" __attribute__((visibility("default"))) int sqlite3_extension_init(sqlite3* db, char** error,
                                                                             const sqlite3_api_routines* api) {
  // Must run before any other SQLite call here, since those calls go through the pointer it sets.
  SQLITE_EXTENSION_INIT2(api);
  return quorvel::sqlite_simple::Register(db, error);
}

extern "C" __attribute__((visibility("default"))) int sqlite3_simple_init(sqlite3* db, char** error,
                                                                          const sqlite3_api_routines* api) {
  // Delegating also runs SQLITE_EXTENSION_INIT2, so both entry points set up the same way.
  return sqlite3_extension_init(db, error, api);
}
