/*
 * Turns the stored setup JSON into a complete setup: decode it, then fill in defaults and rebuild
 * the type rows. The filled-in values exist only in the returned record.
 */
#include "service/config/setup_load.h"

#include <algorithm>

#include "service/config/config.h"
#include "service/config/keys.h"

namespace quorvel::config {
namespace {

bool Holds(const TextList& list, const std::string& text) {
  return std::find(list.begin(), list.end(), text) != list.end();
}

// The user's added types first, then the built-in table, each row flagged by the setup's lists.
// The category is not compared: an extension listed in two categories gets the same flags in
// both rows.
std::vector<datastore::TypeInfo> BuildTypeInfos(const SetupConfig& setup) {
  std::vector<datastore::TypeInfo> rows;
  for (const auto& [cati, exts] : setup.AppendTypes) {
    for (const auto& ext : exts) {
      datastore::TypeInfo t;
      t.Cati = cati;
      t.Source = std::string(datastore::kSourceAppend);
      t.Ext = ext;
      t.Desc = setup.AppendTypesName.Find(ext);
      // With content indexing not enabled here, ContentIndex below stays false for an added type,
      // even when IncludeContentTypes lists it.
      t.EnContentIndex = false;
      t.EnNameIndex = true;
      rows.push_back(std::move(t));
    }
  }
  std::vector<datastore::TypeInfo> defaults = datastore::GetDefaultTypes();
  rows.insert(rows.end(), std::make_move_iterator(defaults.begin()), std::make_move_iterator(defaults.end()));
  for (auto& t : rows) {
    t.ContentIndex = t.EnContentIndex && Holds(setup.IncludeContentTypes, t.Ext);
    t.NameIndex = Holds(setup.IncludeNameTypes, t.Ext);
  }
  return rows;
}

}  // namespace

std::string EmptySetupJson() { return EncodeSetup(SetupConfig{}); }

void NormaliseSetup(SetupConfig& setup) {
  // An empty name list replaces the content list and the folder switch too, whatever they held.
  // This must precede BuildTypeInfos, which takes its flags from these lists.
  if (setup.IncludeNameTypes.empty()) {
    setup.IncludeFolder = true;
    setup.IncludeNameTypes.assign(kDefaultIndexTypes.begin(), kDefaultIndexTypes.end());
    setup.IncludeContentTypes = setup.IncludeNameTypes;
  }
  setup.TypeInfos = BuildTypeInfos(setup);
  if (setup.IndexType.empty()) setup.IndexType = std::string(kIndexTypeAuto);
  // Any value outside the three is replaced, not rounded: 400 becomes 100.
  if (setup.LimitSize != 100 && setup.LimitSize != 500 && setup.LimitSize != 1000)
    setup.LimitSize = kDefaultLimitSize;
  if (setup.AbstractSize != 100 && setup.AbstractSize != 200 && setup.AbstractSize != 300)
    setup.AbstractSize = kDefaultAbstractSize;
  // Gives seven days of three empty texts each. A list that already has entries is kept, whatever
  // its shape.
  if (setup.CustomizeFullIndex.empty())
    setup.CustomizeFullIndex.assign(kScheduleDays, TextList(kSchedulesPerDay));
}

SetupConfig LoadSetup(ConfigTable& table) {
  // An empty setup carries LastModifyTime 0, which Setup::GetSetup turns into 1 after loading.
  SetupConfig setup = DecodeSetup(table.GetConfig(kDocfolderSetting, EmptySetupJson()));
  NormaliseSetup(setup);
  return setup;
}

}  // namespace quorvel::config
