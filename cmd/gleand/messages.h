/*
 * Holds fixed texts for gleand's other sources, some sent in HTTP replies and one printed locally.
 */
#pragma once
// gleand's own texts.
namespace quorvel::gleand {

inline constexpr const char* kWriteFail = "write fail";
inline constexpr const char* kUnknownError = "unknowerror";
inline constexpr const char* kBodyTooLarge = "request body too large";
inline constexpr const char* kNotFound = "404 page not found";

}  // namespace quorvel::gleand
