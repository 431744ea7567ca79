/*
 * Ties the members of each request and reply record to their JSON keys. Every record offers a
 * static Fields() that returns a tuple of entries, and sdk.cc passes the records to fields::ToJson
 * for requests and fields::ParseJson for replies. Records nest: the envelope holds a call's data,
 * which may hold further records or lists of them. A new member needs its own entry in Fields(),
 * since that is where its key is given.
 */
#pragma once
// Request and reply records of the cloud-documents platform calls, keys as the platform spells
// them. Replies are decoded leniently: what cannot be read stays empty or zero.
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "util/fields/field.h"

namespace quorvel::feishu::sdk {

using fields::Make;

// The envelope of the open platform's replies: "code" 0 on success, "msg", and the call's "data".
template <class DataVo>
struct CodeMsgDataVo {
  std::int64_t Code = 0;
  std::string Msg;
  // Keeps its initial values when the reply carries no data, so look at Code before relying on it.
  DataVo Data;
  using S = CodeMsgDataVo;
  static constexpr auto Fields() {
    // Each entry gives the member's name, its JSON key and a pointer to it. Renaming a member
    // leaves the wire format alone as long as the key stays.
    return std::tuple{Make("Code", "code", &S::Code), Make("Msg", "msg", &S::Msg), Make("Data", "data", &S::Data)};
  }
};

// The login exchange's reply; "error" is set when the platform refused the code.
struct CommonUserAccessTokenResVo {
  // CommonGetUserAccessToken relies on this being empty to tell a plain HTTP failure from a
  // refusal with a reason.
  std::string Error;
  std::string ErrorDescription;
  std::string AccessToken;
  std::string TokenType;
  // A duration and not a point in time: a caller needs the moment of receipt to work out the
  // expiry, so 7200 means two hours from then.
  std::int64_t ExpiresIn = 0;  // seconds
  std::string RefreshToken;
  std::int64_t RefreshExpiresIn = 0;  // seconds
  using S = CommonUserAccessTokenResVo;
  static constexpr auto Fields() {
    return std::tuple{Make("Error", "error", &S::Error), Make("ErrorDescription", "error_description", &S::ErrorDescription),
                      Make("AccessToken", "access_token", &S::AccessToken), Make("TokenType", "token_type", &S::TokenType),
                      Make("ExpiresIn", "expires_in", &S::ExpiresIn), Make("RefreshToken", "refresh_token", &S::RefreshToken),
                      Make("RefreshExpiresIn", "refresh_expires_in", &S::RefreshExpiresIn)};
  }
};

// Has no error member, unlike the login reply: Decode turns a non-2xx status into a failure before
// this record is read.
struct CommonRefreshUserAccessTokenResVo {
  std::string AccessToken;
  std::string TokenType;
  std::int64_t ExpiresIn = 0;
  std::string RefreshToken;
  std::int64_t RefreshExpiresIn = 0;
  using S = CommonRefreshUserAccessTokenResVo;
  static constexpr auto Fields() {
    return std::tuple{Make("AccessToken", "access_token", &S::AccessToken), Make("TokenType", "token_type", &S::TokenType),
                      Make("ExpiresIn", "expires_in", &S::ExpiresIn), Make("RefreshToken", "refresh_token", &S::RefreshToken),
                      Make("RefreshExpiresIn", "refresh_expires_in", &S::RefreshExpiresIn)};
  }
};

// SearchDocs fills this by position, so the order of the members matters as well as their types.
struct SearchDocsReqVo {
  std::string SearchKey;
  std::int64_t Count = 0;
  std::int64_t Offset = 0;
  std::vector<std::string> DocsTypes;
  using S = SearchDocsReqVo;
  static constexpr auto Fields() {
    return std::tuple{Make("SearchKey", "search_key", &S::SearchKey), Make("Count", "count", &S::Count),
                      Make("Offset", "offset", &S::Offset), Make("DocsTypes", "docs_types", &S::DocsTypes)};
  }
};

struct DocEntities {
  std::string DocsToken;
  std::string DocsType;
  std::string Title;
  std::string OwnerId;
  using S = DocEntities;
  static constexpr auto Fields() {
    return std::tuple{Make("DocsToken", "docs_token", &S::DocsToken), Make("DocsType", "docs_type", &S::DocsType),
                      Make("Title", "title", &S::Title), Make("OwnerId", "owner_id", &S::OwnerId)};
  }
};

// One page of hits. SearchDocs sends a single request and does not act on HasMore, so fetching
// further pages with another offset is up to the caller.
struct SearchDocsData {
  bool HasMore = false;
  std::int64_t Total = 0;
  std::vector<DocEntities> DocsEntities;
  using S = SearchDocsData;
  static constexpr auto Fields() {
    return std::tuple{Make("HasMore", "has_more", &S::HasMore), Make("Total", "total", &S::Total),
                      Make("DocsEntities", "docs_entities", &S::DocsEntities)};
  }
};

// Has the same members and keys as CodeMsgDataVo<SearchDocsData> but is a separate type, so a
// change to the envelope has to be made here too.
struct SearchDocsRespVo {
  std::int64_t Code = 0;  // 0: success
  std::string Msg;
  SearchDocsData Data;
  using S = SearchDocsRespVo;
  static constexpr auto Fields() {
    return std::tuple{Make("Code", "code", &S::Code), Make("Msg", "msg", &S::Msg), Make("Data", "data", &S::Data)};
  }
};

// Filled by position in CreateExportTask; all three are strings, so a changed order would compile
// unnoticed.
struct ExportTasksReqVo {
  std::string FileExtension;
  std::string Token;
  std::string Type;
  using S = ExportTasksReqVo;
  static constexpr auto Fields() {
    return std::tuple{Make("FileExtension", "file_extension", &S::FileExtension), Make("Token", "token", &S::Token),
                      Make("Type", "type", &S::Type)};
  }
};

struct ExportTasksResDataVo {
  // Identifies the export task; QueryExportTask takes it to ask for the state.
  std::string Ticket;
  static constexpr auto Fields() { return std::tuple{Make("Ticket", "ticket", &ExportTasksResDataVo::Ticket)}; }
};

using ExportTasksResVo = CodeMsgDataVo<ExportTasksResDataVo>;

struct QueryExportTasksResDataResultVo {
  std::string FileExtension;
  std::string Type;
  std::string FileName;
  // The token to pass to DownloadExportTask once the job is done.
  std::string FileToken;
  std::int64_t FileSize = 0;
  std::string JobErrorMsg;
  // The initial value 0 also reads as done, so the number tells something only in a reply that
  // carried it.
  std::int64_t JobStatus = 0;  // 0: done; 1 to 99: still running; 100 and above: failed
  using S = QueryExportTasksResDataResultVo;
  static constexpr auto Fields() {
    return std::tuple{Make("FileExtension", "file_extension", &S::FileExtension), Make("Type", "type", &S::Type),
                      Make("FileName", "file_name", &S::FileName), Make("FileToken", "file_token", &S::FileToken),
                      Make("FileSize", "file_size", &S::FileSize), Make("JobErrorMsg", "job_error_msg", &S::JobErrorMsg),
                      Make("JobStatus", "job_status", &S::JobStatus)};
  }
};

struct QueryExportTasksResDataVo {
  // An extra level of nesting: "data": {"result": {"job_status": 3}} arrives as
  // Data.Result.JobStatus == 3.
  QueryExportTasksResDataResultVo Result;
  static constexpr auto Fields() { return std::tuple{Make("Result", "result", &QueryExportTasksResDataVo::Result)}; }
};

using QueryExportTasksResVo = CodeMsgDataVo<QueryExportTasksResDataVo>;

struct QueryFileMetaBaseReqVo {
  std::string DocToken;
  std::string DocType;
  using S = QueryFileMetaBaseReqVo;
  static constexpr auto Fields() {
    return std::tuple{Make("DocToken", "doc_token", &S::DocToken), Make("DocType", "doc_type", &S::DocType)};
  }
};

// Filled by position in QueryFileMeta, which passes the caller's list on in its given order.
struct QueryFileMetaReqVo {
  std::vector<QueryFileMetaBaseReqVo> RequestDocs;
  bool WithUrl = false;
  using S = QueryFileMetaReqVo;
  static constexpr auto Fields() {
    return std::tuple{Make("RequestDocs", "request_docs", &S::RequestDocs), Make("WithUrl", "with_url", &S::WithUrl)};
  }
};

struct QueryFileMetaDataResVo {
  std::string DocToken;
  std::string DocType;
  std::string Title;
  std::string OwnerId;
  // Both times are held as text, as the record does no conversion; a caller that compares them has
  // to parse them first.
  std::string CreateTime;
  std::string LatestModifyUser;
  std::string LatestModifyTime;
  // Asked for with WithUrl; empty when the reply has none.
  std::string Url;
  using S = QueryFileMetaDataResVo;
  static constexpr auto Fields() {
    return std::tuple{Make("DocToken", "doc_token", &S::DocToken), Make("DocType", "doc_type", &S::DocType),
                      Make("Title", "title", &S::Title), Make("OwnerId", "owner_id", &S::OwnerId),
                      Make("CreateTime", "create_time", &S::CreateTime),
                      Make("LatestModifyUser", "latest_modify_user", &S::LatestModifyUser),
                      Make("LatestModifyTime", "latest_modify_time", &S::LatestModifyTime), Make("Url", "url", &S::Url)};
  }
};

struct QueryFileMetaFailResVo {
  std::string Token;
  // Text here, unlike the numeric Code of the envelope.
  std::string Code;
  using S = QueryFileMetaFailResVo;
  static constexpr auto Fields() { return std::tuple{Make("Token", "token", &S::Token), Make("Code", "code", &S::Code)}; }
};

// Described and failed documents come in separate lists, so match entries to the request by token
// and not by position.
struct QueryFileMetaResData {
  std::vector<QueryFileMetaDataResVo> Metas;
  std::vector<QueryFileMetaFailResVo> FailedList;
  using S = QueryFileMetaResData;
  static constexpr auto Fields() {
    return std::tuple{Make("Metas", "metas", &S::Metas), Make("FailedList", "failed_list", &S::FailedList)};
  }
};

using QueryFileMetaResVo = CodeMsgDataVo<QueryFileMetaResData>;

}  // namespace quorvel::feishu::sdk
