#pragma once
// The start of the indexing tasks; main calls it once, after the category stores are open.
namespace quorvel::fileindex::common {

// Starts the indexing tasks and returns at once. Calling it again does nothing.
void Start();

}  // namespace quorvel::fileindex::common
