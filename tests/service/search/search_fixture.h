#pragma once
// The nine category stores in a fresh temporary folder, opened as the service opens them, with
// rows written straight into t_file and t_content, and a setup of the test's own over them.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bean/file_info.h"
#include "bean/search_info.h"
#include "datastore/store_fixture.h"
#include "datastore/stores.h"
#include "service/category_query.h"
#include "service/config/config.h"
#include "service/config/setup.h"
#include "service/search.h"
#include "service/search_numbers.h"

namespace quorvel::service::testing {

struct Row {
  Row(std::string id_, std::int64_t modify_time_, std::int64_t size_, std::string ext_, std::string md5_ = "",
      std::int64_t content_status_ = 0, std::int64_t duplicate_ = 0, std::string tags_ = "")
      : id(std::move(id_)), modify_time(modify_time_), size(size_), ext(std::move(ext_)), md5(std::move(md5_)),
        content_status(content_status_), duplicate(duplicate_), tags(std::move(tags_)) {}

  std::string id;  // file_name is the part after the last "/"
  std::int64_t modify_time;
  std::int64_t size;
  std::string ext;
  std::string md5;
  std::int64_t content_status;
  std::int64_t duplicate;
  std::string tags;
};

class SearchStoresTest : public datastore::testing::OpenStoresTest {
 protected:
  void SetUp() override {
    OpenStoresTest::SetUp();
    if (HasFatalFailure()) return;
    table_ = std::make_unique<config::ConfigTable>(stores_->ConfigStore());
    setup_ = std::make_unique<config::Setup>(*table_);
  }
  void TearDown() override {
    setup_.reset();
    table_.reset();
    OpenStoresTest::TearDown();
  }

  SearchDeps Deps() const { return {*stores_, *setup_}; }

  // One category's search, with the request's numbers parsed as ComplexSearch parses them (the
  // paging must be valid) and the setup's fragment size.
  bean::FileInfoList SearchOne(const bean::SearchInfo& request, std::string_view cati, ContentMatch how) const {
    const Expected<SearchNumbers> numbers = ParseSearchNumbers(request);
    if (!numbers) {
      ADD_FAILURE() << numbers.error().text;
      return {};
    }
    const CategorySearch search{request, numbers->bounds, numbers->page, setup_->GetSetup().AbstractSize};
    return how == ContentMatch::kFullText ? ComplexSearchOneCatiByFts(*stores_, search, cati)
                                          : ComplexSearchOneCati(*stores_, search, cati);
  }

  void Add(const std::string& cati, const Row& r) {
    const std::string name = r.id.substr(r.id.rfind('/') + 1);
    Store(cati).CommonRun(
        "insert into t_file(id, file_name, modify_time, size, ext, md5, content_status, duplicate, tags) "
        "values (?, ?, ?, ?, ?, ?, ?, ?, ?)",
        {r.id, name, r.modify_time, r.size, r.ext, r.md5, r.content_status, r.duplicate, r.tags});
  }

  void AddText(const std::string& cati, const std::string& id, const std::string& text) {
    Store(cati).CommonRun("insert into t_content(id, content) values (?, ?)", {id, text});
  }

  // count files "<cati>-<i>" in one transaction, modify_time base + i (so the last is newest).
  void AddMany(const std::string& cati, int count, std::int64_t base = 1000) {
    std::vector<datastore::CommonSQL> batch;
    for (int i = 0; i < count; ++i) {
      const std::string name = cati + "-" + std::to_string(i);
      batch.push_back({"insert into t_file(id, file_name, modify_time, size, ext) values (?, ?, ?, 1, 'x')",
                       {"/d/" + name, name, base + i}});
    }
    Store(cati).BatchRun(batch);
  }

  static std::vector<std::string> Ids(const std::vector<bean::FileInfo>& rows) {
    std::vector<std::string> ids;
    for (const auto& r : rows) ids.push_back(r.Id);
    return ids;
  }

  std::unique_ptr<config::ConfigTable> table_;
  std::unique_ptr<config::Setup> setup_;
};

}  // namespace quorvel::service::testing
