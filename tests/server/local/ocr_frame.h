#pragma once
// The text of a frame of the "/ocr" stream, built by hand so that a change of key order or of a
// member shows.
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace quorvel::server::local::testing {

struct OcrItem {
  int state = 0;  // pending 0, working 1, done 99, failed -1
  std::string message;
};

// Items in id order, as the encoder sorts them.
inline std::string OcrFrame(const char* status, int percent, const std::map<std::string, OcrItem>& items) {
  std::string info;
  for (const auto& [id, item] : items) {
    if (!info.empty()) info += ",";
    info += nlohmann::json(id).dump() + R"(:{"id":)" + nlohmann::json(id).dump() + R"(,"status":)" +
            std::to_string(item.state) + R"(,"message":)" + nlohmann::json(item.message).dump() + "}";
  }
  return R"({"data":{"percent":)" + std::to_string(percent) + R"(,"message":"","ocr_info":{)" + info +
         R"(}},"meta":{"status":")" + status + R"(","code":"","total":"","name":")" + status + R"(","message":")" +
         status + R"("}})";
}

// The one request message of "/ocr" for these ids.
inline std::string OcrRequest(const std::vector<std::string>& ids) {
  nlohmann::json files = nlohmann::json::array();
  for (const auto& id : ids) files.push_back({{"file_cati", "image"}, {"id", id}});
  return nlohmann::json{{"source_files", files}}.dump();
}

}  // namespace quorvel::server::local::testing
