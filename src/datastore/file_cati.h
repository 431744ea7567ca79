#pragma once
// The nine file categories; each has its own database.
#include <array>
#include <string_view>

namespace quorvel::datastore {

namespace FileCati {
inline constexpr std::string_view kCommonDoc = "commondoc";
inline constexpr std::string_view kOtherDoc = "otherdoc";
inline constexpr std::string_view kAudio = "audio";
inline constexpr std::string_view kVideo = "video";
inline constexpr std::string_view kArchive = "archive";
inline constexpr std::string_view kFolder = "folder";
inline constexpr std::string_view kImage = "image";
inline constexpr std::string_view kExecute = "execute";
inline constexpr std::string_view kOthers = "others";
}  // namespace FileCati

// Wherever all nine are walked (searches over all categories, batch queues), in this order.
inline constexpr std::array<std::string_view, 9> kAllFileCatis = {
    FileCati::kCommonDoc, FileCati::kOtherDoc, FileCati::kAudio,   FileCati::kVideo,  FileCati::kArchive,
    FileCati::kFolder,    FileCati::kImage,    FileCati::kExecute, FileCati::kOthers};

}  // namespace quorvel::datastore
