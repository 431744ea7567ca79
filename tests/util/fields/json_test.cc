/*
 * Turns records into JSON text and back through the field tables they carry. Fields() ties a key
 * to a member pointer, and the same table serves ToJson for writing and ParseJson or FromJson for
 * reading. Writing puts out the whole record, empty values included, while reading skips what is
 * missing or of the wrong type. The decoding cases compare the re-encoded record, so a field taken
 * by mistake shows up wherever it is.
 */
#include "util/fields/json.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace quorvel::fields {
namespace {

struct Inner {
  std::string Name;
  int Count = 0;
  static constexpr auto Fields() {
    return std::tuple{Make("Name", "name", &Inner::Name), Make("Count", "count", &Inner::Count)};
  }
};

struct Sample {
  std::string Id;
  int Small = 0;
  std::int64_t Big = 0;
  bool Flag = false;
  double Ratio = 0;
  std::vector<std::string> Tags;
  std::map<std::string, std::vector<std::string>> Groups;
  std::vector<Inner> Items;
  static constexpr auto Fields() {
    // The order of this tuple is the order of the keys in the text. "Big" keeps its capital as a
    // key, which lets a case below show that "big" does not match it.
    return std::tuple{Make("Id", "id", &Sample::Id),          Make("Small", "small", &Sample::Small),
                      Make("Big", "Big", &Sample::Big),       Make("Flag", "flag", &Sample::Flag),
                      Make("Ratio", "ratio", &Sample::Ratio), Make("Tags", "tags", &Sample::Tags),
                      Make("Groups", "groups", &Sample::Groups), Make("Items", "items", &Sample::Items)};
  }
};

TEST(FieldJson, EncodesEveryFieldInDeclarationOrder) {
  Sample s;
  s.Id = "a";
  // 2^40 does not fit a 32-bit int, so a narrowing on the way would change the digits.
  s.Big = 1LL << 40;
  s.Tags = {"x"};
  s.Groups["others"] = {"abc"};
  s.Items = {Inner{"n", 2}};
  EXPECT_EQ(DumpJson(ToJson(s)),
            R"({"id":"a","small":0,"Big":1099511627776,"flag":false,"ratio":0.0,"tags":["x"],)"
            R"("groups":{"others":["abc"]},"items":[{"name":"n","count":2}]})");
  EXPECT_EQ(DumpJson(ToJson(Sample{})),
            R"({"id":"","small":0,"Big":0,"flag":false,"ratio":0.0,"tags":[],"groups":{},"items":[]})");
}

TEST(FieldJson, DumpReplacesInvalidUtf8InsteadOfThrowing) {
  Sample s;
  // The literal is split because a hex escape runs on as long as hex digits follow, and "b" is
  // one.
  s.Id = "a\xff" "b";
  // Fourteen bytes are the 8 up to "a", the 3 of U+FFFD, then b, the quote and the comma.
  EXPECT_EQ(DumpJson(ToJson(s)).substr(0, 14), "{\"id\":\"a\xEF\xBF\xBD" "b\",");
}

TEST(FieldJson, RoundTrip) {
  Sample s;
  s.Id = "id";
  s.Small = -3;
  s.Big = -(1LL << 50);
  s.Flag = true;
  s.Ratio = 0.5;
  s.Tags = {"a", "b"};
  s.Groups = {{"k", {"v", "w"}}};
  s.Items = {Inner{"x", 1}, Inner{"y", 2}};
  Sample back = ParseJson<Sample>(DumpJson(ToJson(s)));
  EXPECT_EQ(DumpJson(ToJson(back)), DumpJson(ToJson(s)));
}

struct LenientCase {
  const char* name;
  const char* json;
  const char* expected;  // re-encoded record
};

class LenientDecodeTest : public testing::TestWithParam<LenientCase> {};

TEST_P(LenientDecodeTest, WrongOrMissingFieldsStayEmptyOthersAreTaken) {
  Sample s = ParseJson<Sample>(GetParam().json);
  EXPECT_EQ(DumpJson(ToJson(s)), GetParam().expected);
}

constexpr const char* kEmpty =
    R"({"id":"","small":0,"Big":0,"flag":false,"ratio":0.0,"tags":[],"groups":{},"items":[]})";

// Leniency stops at different levels. A list of strings with one wrong element is dropped whole,
// but a list of records keeps an empty record for a null element. 4294967296 is 2^32 and too large
// for Small, 1.5 is no integer for Big, yet the integer 2 is accepted for Ratio.
INSTANTIATE_TEST_SUITE_P(
    Cases, LenientDecodeTest,
    testing::Values(
        LenientCase{"not_json", "{id:", kEmpty}, LenientCase{"array", "[1,2]", kEmpty},
        LenientCase{"string", R"("text")", kEmpty},
        LenientCase{"only_id", R"({"id":"x","unknown":5})",
                    R"({"id":"x","small":0,"Big":0,"flag":false,"ratio":0.0,"tags":[],"groups":{},"items":[]})"},
        LenientCase{"wrong_types",
                    R"({"id":7,"small":"3","Big":true,"flag":1,"ratio":"x","tags":"a","groups":[],"items":{}})",
                    kEmpty},
        LenientCase{"wrong_type_beside_good", R"({"id":7,"small":4,"flag":true})",
                    R"({"id":"","small":4,"Big":0,"flag":true,"ratio":0.0,"tags":[],"groups":{},"items":[]})"},
        LenientCase{"int_overflow_and_fraction", R"({"small":4294967296,"Big":1.5,"ratio":2})",
                    R"({"id":"","small":0,"Big":0,"flag":false,"ratio":2.0,"tags":[],"groups":{},"items":[]})"},
        LenientCase{"uint64_beyond_int64", R"({"Big":18446744073709551615})", kEmpty},
        LenientCase{"nulls", R"({"id":null,"tags":null,"items":[null]})",
                    R"({"id":"","small":0,"Big":0,"flag":false,"ratio":0.0,"tags":[],"groups":{},"items":[{"name":"","count":0}]})"},
        LenientCase{"list_with_a_wrong_element", R"({"tags":["a",1],"groups":{"k":["v",2]}})", kEmpty},
        LenientCase{"nested_record_lenient_inside", R"({"items":[{"name":5,"count":3}]})",
                    R"({"id":"","small":0,"Big":0,"flag":false,"ratio":0.0,"tags":[],"groups":{},"items":[{"name":"","count":3}]})"},
        LenientCase{"keys_are_case_sensitive", R"({"ID":"x","big":5})", kEmpty}),
    [](const testing::TestParamInfo<LenientCase>& info) { return info.param.name; });

TEST(FieldJson, MissingKeysKeepWhatTheRecordHeld) {
  Sample s;
  s.Id = "kept";
  s.Small = 9;
  // FromJson fills a record that already exists, so a key that is absent leaves the old value and
  // does not reset it.
  FromJson(nlohmann::json::parse(R"({"small":1})"), s);
  EXPECT_EQ(s.Id, "kept");
  EXPECT_EQ(s.Small, 1);
}

}  // namespace
}  // namespace quorvel::fields
