#pragma once
// The records of the text recognition routes: the reply of "/get_ocr_info", the request of the
// "/ocr" stream and the progress record of its frames.
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "bean/document_req.h"
#include "util/fields/field.h"

namespace quorvel::bean {

// "/get_ocr_info": whether recognition can run here and the extensions it accepts.
struct OcrInfo {
  bool HasOCRLib = false;   // the recognition program is installed
  bool SupportOCR = false;  // the host can run it
  std::vector<std::string> SupportTypes;

  static constexpr auto Fields() {
    using fields::Make;
    return std::tuple{Make("HasOCRLib", "hasOCRLib", &OcrInfo::HasOCRLib),
                      Make("SupportOCR", "supportOCR", &OcrInfo::SupportOCR),
                      Make("SupportTypes", "supportTypes", &OcrInfo::SupportTypes)};
  }
};

// The one request of "/ocr": the images by full path ("file_cati" is not used).
struct OcrReq {
  std::vector<DocumentReq> SourceFiles;

  static constexpr auto Fields() { return std::tuple{fields::Make("SourceFiles", "source_files", &OcrReq::SourceFiles)}; }
};

// One image of an "/ocr" batch.
struct OCRInfo {
  std::string Id;
  int Status = 0;  // an item state of the progress streams
  std::string Message;  // why it failed; empty otherwise

  bool operator==(const OCRInfo&) const = default;

  static constexpr auto Fields() {
    using fields::Make;
    return std::tuple{Make("Id", "id", &OCRInfo::Id), Make("Status", "status", &OCRInfo::Status),
                      Make("Message", "message", &OCRInfo::Message)};
  }
};

// The "data" of every "/ocr" frame: every image of the request from the first frame on, keyed
// by id (images named twice share one entry).
struct FileOCRRes {
  int Percent = 0;
  std::string Message;  // always empty
  std::map<std::string, OCRInfo> OcrInfos;

  static constexpr auto Fields() {
    using fields::Make;
    return std::tuple{Make("Percent", "percent", &FileOCRRes::Percent),
                      Make("Message", "message", &FileOCRRes::Message),
                      Make("OcrInfos", "ocr_info", &FileOCRRes::OcrInfos)};
  }
};

}  // namespace quorvel::bean
