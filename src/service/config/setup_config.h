#pragma once
// The user's setup: folders, types, schedules and switches, stored as JSON under
// "DocfolderSetting". The JSON keys below, in this order, are what the user interface reads.
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "bean/p2p_access.h"
#include "bean/p2p_access_permit.h"
#include "datastore/type_info.h"
#include "global/feishu_base_info.h"
#include "global/remote_access.h"
#include "global/remote_access_permit.h"
#include "service/config/text_map.h"
#include "util/fields/field.h"

namespace quorvel::config {

using TextList = std::vector<std::string>;

// "index_type" values.
inline constexpr std::string_view kIndexTypeAuto = "auto";            // the interval timer
inline constexpr std::string_view kIndexTypeCustomize = "customize";  // the customised schedules

struct SetupConfig {
  TextList IncludeFolders;
  TextList DefaultFolders;  // indexed together with the included ones
  TextList ExcludeFolders;  // never indexed, with everything under them
  TextList IncludeContentTypes;
  TextList IncludeNameTypes;
  bool IncludeFolder = false;  // folders themselves are indexed
  datastore::AppendTypes AppendTypes;
  OptionalTextMap AppendTypesName;  // extension -> description of an added type
  std::vector<datastore::TypeInfo> TypeInfos;
  std::string MinKey;
  std::string StartKey;
  std::int64_t AutoIndex = 0;  // hours between automatic runs
  bool IndexErrorFile = false;
  bool KeepNonExistFile = false;
  bool AutoUpdate = false;
  std::string DefaultPage;
  std::int64_t LimitSize = 0;     // 100, 500 or 1000
  std::int64_t AbstractSize = 0;  // 100, 200 or 300
  bool AutoStart = false;
  bool RemoteServerStatus = false;
  std::string RemoteServerVerifyCode;
  TextList RemoteServerIPList;
  global::FeiShuBaseInfo FeiShuBaseInfo;
  std::vector<global::RemoteAccessPermit> RemoteAccessPermitList;
  std::vector<global::RemoteAccess> RemoteAccessList;
  bool RemoteAccessPermitIpLimit = false;
  bool P2pStatus = false;
  std::string P2pVerifyCode;
  std::string P2pId;
  std::vector<bean::P2PAccessPermit> P2pAccessPermitList;
  std::vector<bean::P2PAccess> P2pRemoteAccessList;
  std::string IndexType;
  std::vector<TextList> CustomizeFullIndex;  // 7 days of 3 cron texts
  TextList CustomizeIncrementIndexFolder;
  TextList CustomizeIncrementIndexType;
  std::int64_t CustomizeIncrementIndexInterval = 0;  // minutes
  TextList CustomizeManualIndexFolder;
  TextList CustomizeManualIndexType;
  std::int64_t LastModifyTime = 0;  // Unix seconds of the last save; 0: not loaded

  static constexpr auto Fields() {
    using fields::Make;
    using S = SetupConfig;
    return std::tuple{
        Make("IncludeFolders", "include_folders", &S::IncludeFolders),
        Make("DefaultFolders", "default_folders", &S::DefaultFolders),
        Make("ExcludeFolders", "exclude_folders", &S::ExcludeFolders),
        Make("IncludeContentTypes", "include_content_types", &S::IncludeContentTypes),
        Make("IncludeNameTypes", "include_name_types", &S::IncludeNameTypes),
        Make("IncludeFolder", "include_folder", &S::IncludeFolder),
        Make("AppendTypes", "append_types", &S::AppendTypes),
        Make("AppendTypesName", "append_types_name", &S::AppendTypesName),
        Make("TypeInfos", "type_infos", &S::TypeInfos),
        Make("MinKey", "min_key", &S::MinKey),
        Make("StartKey", "start_key", &S::StartKey),
        Make("AutoIndex", "auto_index", &S::AutoIndex),
        Make("IndexErrorFile", "index_error_file", &S::IndexErrorFile),
        Make("KeepNonExistFile", "keep_nonexist_file", &S::KeepNonExistFile),
        Make("AutoUpdate", "auto_update", &S::AutoUpdate),
        Make("DefaultPage", "default_page", &S::DefaultPage),
        Make("LimitSize", "limit_size", &S::LimitSize),
        Make("AbstractSize", "abstract_size", &S::AbstractSize),
        Make("AutoStart", "auto_start", &S::AutoStart),
        Make("RemoteServerStatus", "remote_server_status", &S::RemoteServerStatus),
        Make("RemoteServerVerifyCode", "remote_server_verify_code", &S::RemoteServerVerifyCode),
        Make("RemoteServerIPList", "remote_server_ip_list", &S::RemoteServerIPList),
        Make("FeiShuBaseInfo", "feishu_base_info", &S::FeiShuBaseInfo),
        Make("RemoteAccessPermitList", "remote_permit_list", &S::RemoteAccessPermitList),
        Make("RemoteAccessList", "remote_access_list", &S::RemoteAccessList),
        Make("RemoteAccessPermitIpLimit", "remote_access_permit_ip_limit", &S::RemoteAccessPermitIpLimit),
        Make("P2pStatus", "p2p_status", &S::P2pStatus),
        Make("P2pVerifyCode", "p2p_verify_code", &S::P2pVerifyCode),
        Make("P2pId", "p2p_id", &S::P2pId),
        Make("P2pAccessPermitList", "p2p_access_permit_list", &S::P2pAccessPermitList),
        Make("P2pRemoteAccessList", "p2p_access_list", &S::P2pRemoteAccessList),
        Make("IndexType", "index_type", &S::IndexType),
        Make("CustomizeFullIndex", "customize_full_index", &S::CustomizeFullIndex),
        Make("CustomizeIncrementIndexFolder", "customize_increment_index_folder",
             &S::CustomizeIncrementIndexFolder),
        Make("CustomizeIncrementIndexType", "customize_increment_index_type", &S::CustomizeIncrementIndexType),
        Make("CustomizeIncrementIndexInterval", "customize_increment_index_interval",
             &S::CustomizeIncrementIndexInterval),
        Make("CustomizeManualIndexFolder", "customize_manual_index_folder", &S::CustomizeManualIndexFolder),
        Make("CustomizeManualIndexType", "customize_manual_index_type", &S::CustomizeManualIndexType),
        Make("LastModifyTime", "last_modify_time", &S::LastModifyTime)};
  }
};

// The setup as stored and sent: every key in field order. Never throws: bytes that are not
// UTF-8 (file names) become replacement characters.
std::string EncodeSetup(const SetupConfig& setup);

// A setup decoded leniently: text that is not JSON gives an empty record, a member of the wrong
// type keeps its empty value, unknown keys are ignored.
SetupConfig DecodeSetup(std::string_view json);

}  // namespace quorvel::config
