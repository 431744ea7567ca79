/*
 * Keeps the log labels in one place: the wait loop in in_flight.cc logs kSleep, and DetectOcr logs
 * the four OCR ones.
 */
#pragma once
// Log texts of the process-wide state.
namespace quorvel::global::msg {

inline constexpr const char* kSleep = "sleep....";
inline constexpr const char* kStartSignalFull = "start signal pending, start dropped";
inline constexpr const char* kSupportOcr = "SupportOCR";
inline constexpr const char* kExePath = "exepath:";
inline constexpr const char* kHasOcrLibTrue = "HasOCRLib true";
inline constexpr const char* kHasOcrLib = "HasOCRLib:";

}  // namespace quorvel::global::msg
