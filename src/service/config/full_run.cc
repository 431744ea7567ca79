/*
 * Decides whether a new setup calls for a full index run by reducing both setups to a comparable
 * form and testing the two for equality. Lists become sorted, joined texts, so reordering entries
 * makes no difference.
 */
#include "service/config/full_run.h"

#include <algorithm>
#include <string>

#include "datastore/type_info.h"
#include "service/config/setup_config.h"

namespace quorvel::config {
namespace {

// Takes its argument by value, so the caller's list keeps its order.
TextList Sorted(TextList list) {
  std::sort(list.begin(), list.end());
  return list;
}

std::string Joined(const TextList& list) {
  std::string out;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i > 0) out += ',';
    out += list[i];
  }
  return out;
}

// "ext-category," for each extension in byte order, the category looked up with the setup's own
// added types.
std::string TypeCompareString(const TextList& exts, const datastore::AppendTypes& append_types) {
  std::string out;
  for (const auto& ext : Sorted(exts)) out += ext + "-" + datastore::GetCatiByExt(ext, append_types) + ",";
  return out;
}

// The defaulted comparison covers every member, so a field added here also starts to trigger full
// runs.
struct Compared {
  std::string exclude_folders;
  std::string include_folders;
  std::string content_types;
  std::string name_types;
  bool include_folder;
  bool index_error_file;
  bool keep_nonexist_file;

  bool operator==(const Compared&) const = default;
};

Compared CompareFormOf(const SetupConfig& s) {
  return {Joined(Sorted(s.ExcludeFolders)),
          Joined(Sorted(s.IncludeFolders)),
          TypeCompareString(s.IncludeContentTypes, s.AppendTypes),
          TypeCompareString(s.IncludeNameTypes, s.AppendTypes),
          s.IncludeFolder,
          s.IndexErrorFile,
          s.KeepNonExistFile};
}

}  // namespace

bool SetupNeedsFullRun(const SetupConfig& current, std::string_view new_setup_json) {
  // The JSON is only decoded, so a key it lacks is compared as that field's empty value.
  const SetupConfig incoming = DecodeSetup(new_setup_json);
  return !(CompareFormOf(incoming) == CompareFormOf(current));
}

}  // namespace quorvel::config
