#pragma once
// Requests of the file operation routes and the progress record of their batches.
#include <string>
#include <tuple>
#include <vector>

#include "bean/document_req.h"
#include "util/fields/field.h"

namespace quorvel::bean {

// "/delete_file".
struct FileDeleteReq {
  std::string FileCati;
  std::string Id;

  static constexpr auto Fields() {
    using fields::Make;
    return std::tuple{Make("FileCati", "file_cati", &FileDeleteReq::FileCati), Make("Id", "id", &FileDeleteReq::Id)};
  }
};

// "/rename_file": a rename or move of one file or folder.
struct FileRenameReq {
  std::string From;
  std::string To;
  std::string FileCati;
  bool Force = false;  // replace an existing target

  static constexpr auto Fields() {
    using fields::Make;
    return std::tuple{Make("From", "from", &FileRenameReq::From), Make("To", "to", &FileRenameReq::To),
                      Make("FileCati", "file_cati", &FileRenameReq::FileCati),
                      Make("Force", "force", &FileRenameReq::Force)};
  }
};

// "/copy_file_batch" and "/cut_file_batch": the items go into to_folder under their own names.
struct FileBatchCopyReq {
  std::vector<DocumentReq> SourceFiles;
  std::string ToFolder;
  bool Force = false;

  static constexpr auto Fields() {
    using fields::Make;
    return std::tuple{Make("SourceFiles", "source_files", &FileBatchCopyReq::SourceFiles),
                      Make("ToFolder", "to_folder", &FileBatchCopyReq::ToFolder),
                      Make("Force", "force", &FileBatchCopyReq::Force)};
  }
};
using FileBatchCutReq = FileBatchCopyReq;

// "/delete_file_batch".
struct FileBatchDeleteReq {
  std::vector<DocumentReq> Ids;

  static constexpr auto Fields() { return std::tuple{fields::Make("Ids", "ids", &FileBatchDeleteReq::Ids)}; }
};

// One failed item of a batch: its id and the operation's error text.
struct FailID {
  std::string Id;
  std::string Cause;

  bool operator==(const FailID&) const = default;

  static constexpr auto Fields() {
    using fields::Make;
    return std::tuple{Make("Id", "id", &FailID::Id), Make("Cause", "cause", &FailID::Cause)};
  }
};

// The "data" of every frame of the copy, move and delete batches.
struct FileBatchRes {
  int Percent = 0;
  std::string Message;  // always empty
  std::vector<FailID> FailIds;

  static constexpr auto Fields() {
    using fields::Make;
    return std::tuple{Make("Percent", "percent", &FileBatchRes::Percent),
                      Make("Message", "message", &FileBatchRes::Message),
                      Make("FailIds", "fail_ids", &FileBatchRes::FailIds)};
  }
};
using FileBatchCopyRes = FileBatchRes;
using FileBatchCutRes = FileBatchRes;
using FileBatchDeleteRes = FileBatchRes;

}  // namespace quorvel::bean
