#pragma once
// The request and reply of the text recognition API (POST "/rec"), sent by scoutd and served by
// lensd.
#include <cstdint>
#include <string>
#include <vector>

namespace quorvel::extract::remote::ocr {

// Added to the numeric value of the token in every request; lensd expects exactly this sum.
inline constexpr std::int64_t OcrTokenOffset = 271828;

struct OcrExtractReq {
  std::string imagepath;
  std::int64_t keyvalidate = 0;  // the token's value plus OcrTokenOffset
};

// One recognised piece of text and the corner points of its box.
struct OcrPiece {
  double confidence = 0;
  std::string text;
  std::vector<std::vector<int>> text_box_position;
};

struct OcrImageResult {
  std::vector<OcrPiece> data;
  std::string filename;
  int status = 0;  // not 0: the image failed
};

struct OcrExtractRes {
  std::string error_info;
  int status = 0;  // 1 means failure
  std::vector<OcrImageResult> data;
};

std::string EncodeOcrExtractReq(const OcrExtractReq& req);
// Lenient: a body that is not JSON, or fields of the wrong kind, leave the defaults.
OcrExtractReq DecodeOcrExtractReq(const std::string& body);

std::string EncodeOcrExtractRes(const OcrExtractRes& res);
// Lenient like DecodeOcrExtractReq.
OcrExtractRes DecodeOcrExtractRes(const std::string& body);

}  // namespace quorvel::extract::remote::ocr
