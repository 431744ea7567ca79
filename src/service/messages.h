#pragma once
// Messages and log labels of the search service operations.
namespace quorvel::service::msg {

// Document of an id that the category does not hold (two blanks at the end).
inline constexpr const char* kDocumentNoSearch = "Document : No search  ";

inline constexpr const char* kNoStore = "no store for category: ";

}  // namespace quorvel::service::msg
