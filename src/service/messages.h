#pragma once
// Messages and log labels of the search service operations.
namespace quorvel::service::msg {

// Document of an id that the category does not hold (two blanks at the end).
inline constexpr const char* kDocumentNoSearch = "Document : No search  ";

}  // namespace quorvel::service::msg
