/*
 * Translates the recognition request and reply between structs and JSON in both directions. The
 * decoders start from default structs and let Read overwrite only fields of the expected kind,
 * descending from reply to image to piece, so malformed JSON yields defaults instead of an
 * exception.
 */
#include "extract/remote/ocr/ocr_bean.h"

#include <nlohmann/json.hpp>

namespace quorvel::extract::remote::ocr {
namespace {

using nlohmann::json;

// Writes compact JSON with UTF-8 left unescaped. Invalid UTF-8 becomes the replacement character,
// where the default handler would throw.
std::string Dump(const json& j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); }

// Leaves out untouched when the key is absent or of another kind: a status of "1" in quotes stays
// 0. A floating-point field also accepts an integer, but an integer field rejects 1.0.
template <typename T>
void Read(const json& j, const char* key, T& out) {
  auto it = j.find(key);
  if (it == j.end()) return;
  if constexpr (std::is_same_v<T, std::string>) {
    if (it->is_string()) out = it->get<std::string>();
  } else if constexpr (std::is_floating_point_v<T>) {
    if (it->is_number()) out = it->get<T>();
  } else {
    if (it->is_number_integer()) out = it->get<T>();
  }
}

OcrPiece PieceOf(const json& j) {
  OcrPiece p;
  // The caller appends this default piece all the same, so the number of pieces matches the array
  // received.
  if (!j.is_object()) return p;
  Read(j, "confidence", p.confidence);
  Read(j, "text", p.text);
  if (auto box = j.find("text_box_position"); box != j.end() && box->is_array()) {
    for (const auto& point : *box) {
      // Non-integer coordinates are dropped: [10, 20.5] becomes {10}. A point that is not an array
      // becomes an empty entry, which keeps the later corners in their positions.
      std::vector<int> xy;
      if (point.is_array())
        for (const auto& v : point)
          if (v.is_number_integer()) xy.push_back(v.get<int>());
      p.text_box_position.push_back(std::move(xy));
    }
  }
  return p;
}

OcrImageResult ImageOf(const json& j) {
  OcrImageResult r;
  if (!j.is_object()) return r;
  Read(j, "filename", r.filename);
  Read(j, "status", r.status);
  if (auto data = j.find("data"); data != j.end() && data->is_array())
    for (const auto& piece : *data) r.data.push_back(PieceOf(piece));
  return r;
}

}  // namespace

std::string EncodeOcrExtractReq(const OcrExtractReq& req) {
  return Dump(json{{"imagepath", req.imagepath}, {"keyvalidate", req.keyvalidate}});
}

OcrExtractReq DecodeOcrExtractReq(const std::string& body) {
  OcrExtractReq req;
  // The false turns parse exceptions off; a bad body gives a discarded value, which the object
  // test rejects.
  const auto j = json::parse(body, nullptr, false);
  if (!j.is_object()) return req;
  Read(j, "imagepath", req.imagepath);
  Read(j, "keyvalidate", req.keyvalidate);
  return req;
}

std::string EncodeOcrExtractRes(const OcrExtractRes& res) {
  json images = json::array();
  for (const auto& image : res.data) {
    // Built innermost first, so each finished array can be moved into its parent instead of
    // copied.
    json pieces = json::array();
    for (const auto& p : image.data)
      pieces.push_back(json{{"confidence", p.confidence}, {"text", p.text}, {"text_box_position", p.text_box_position}});
    images.push_back(json{{"data", std::move(pieces)}, {"filename", image.filename}, {"status", image.status}});
  }
  return Dump(json{{"error_info", res.error_info}, {"status", res.status}, {"data", std::move(images)}});
}

OcrExtractRes DecodeOcrExtractRes(const std::string& body) {
  OcrExtractRes res;
  const auto j = json::parse(body, nullptr, false);
  // The default status is 0 with no images, so an unreadable reply reaches the client as one
  // without text, not as a reported failure.
  if (!j.is_object()) return res;
  Read(j, "error_info", res.error_info);
  Read(j, "status", res.status);
  if (auto data = j.find("data"); data != j.end() && data->is_array())
    for (const auto& image : *data) res.data.push_back(ImageOf(image));
  return res;
}

}  // namespace quorvel::extract::remote::ocr
