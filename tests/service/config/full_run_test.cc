/*
 * Checks which changes of the setup call for a full indexing run. Each case stores the same
 * current setup, changes a copy of it and passes the copy as JSON text to CheckNeedFullRun, which
 * compares the two.
 */
#include "service/config/full_run.h"

#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "service/config/config_fixture.h"
#include "service/config/keys.h"

namespace quorvel::config {
namespace {

using json = nlohmann::json;

// Built once and shared by the cases, so it is handed out const and each test changes its own
// copy.
const json& Current() {
  // In nlohmann's lists, braces make an object when each element is a pair that starts with a
  // string, and an array otherwise: append_types becomes {"others":["abc"]}, while {"doc", "txt"}
  // stays an array.
  static const json current = {
      {"include_folders", {"/home/u/a", "/home/u/b"}},
      {"exclude_folders", {"/home/u/a/tmp"}},
      {"include_name_types", {"txt", "doc", "abc"}},
      {"include_content_types", {"doc", "txt"}},
      {"include_folder", true},
      {"append_types", {{"others", {"abc"}}}},
      {"abstract_size", 100},
      {"index_type", "auto"},
  };
  return current;
}

struct FullRunCase {
  const char* name;
  // A plain function pointer, so the lambdas of the cases cannot capture anything.
  void (*change)(json&);
  bool needs_full_run;
};

class FullRunTest : public testing::ConfigStoreTest, public ::testing::WithParamInterface<FullRunCase> {};

TEST_P(FullRunTest, ComparesTheNewSetupWithTheCurrentOne) {
  // Stored before setup_ is first used, so that the comparison finds this text as the current
  // setup.
  SetConfig(kDocfolderSetting, Current().dump());
  json incoming = Current();
  GetParam().change(incoming);
  EXPECT_EQ(setup_->CheckNeedFullRun(incoming.dump()), GetParam().needs_full_run);
}

// Lists are compared without regard to order. An added type counts when it is among the indexed
// names: moving "abc" to another category needs a run, adding "xyz", which is not in
// include_name_types, does not. In the last case the value is dumped as a quoted JSON string, so
// the text parses but is not an object, and that also asks for a run.
INSTANTIATE_TEST_SUITE_P(
    Cases, FullRunTest,
    ::testing::Values(
        FullRunCase{"unchanged", [](json&) {}, false},
        FullRunCase{"included_folders_reordered",
                    [](json& j) { j["include_folders"] = {"/home/u/b", "/home/u/a"}; }, false},
        FullRunCase{"types_reordered", [](json& j) { j["include_name_types"] = {"abc", "doc", "txt"}; }, false},
        FullRunCase{"abstract_size_changed", [](json& j) { j["abstract_size"] = 300; }, false},
        FullRunCase{"schedules_and_remote_access_changed",
                    [](json& j) {
                      j["index_type"] = "customize";
                      j["customize_full_index"] = {{"0 3 * * *", "", ""}};
                      j["p2p_status"] = true;
                      j["remote_permit_list"] = {{{"name", "n"}}};
                    },
                    false},
        FullRunCase{"unrelated_type_added", [](json& j) { j["append_types"]["image"] = {"xyz"}; }, false},
        FullRunCase{"one_more_excluded_folder",
                    [](json& j) { j["exclude_folders"].push_back("/home/u/b/cache"); }, true},
        FullRunCase{"included_folder_removed", [](json& j) { j["include_folders"] = {"/home/u/a"}; }, true},
        FullRunCase{"content_type_added", [](json& j) { j["include_content_types"].push_back("pdf"); }, true},
        FullRunCase{"name_type_removed", [](json& j) { j["include_name_types"] = {"txt", "doc"}; }, true},
        FullRunCase{"added_type_moved_to_another_category",
                    [](json& j) { j["append_types"] = {{"image", {"abc"}}}; }, true},
        FullRunCase{"folders_no_longer_indexed", [](json& j) { j["include_folder"] = false; }, true},
        FullRunCase{"failed_files_retried", [](json& j) { j["index_error_file"] = true; }, true},
        FullRunCase{"vanished_files_kept", [](json& j) { j["keep_nonexist_file"] = true; }, true},
        FullRunCase{"not_a_record", [](json& j) { j = "{broken"; }, true}),
    [](const ::testing::TestParamInfo<FullRunCase>& info) { return info.param.name; });

}  // namespace
}  // namespace quorvel::config
