#pragma once
// How gleand's own process keeps the memory of its replies between requests.

namespace quorvel::gleand {

// Each request holds the document's text twice in gleand's process (as read from the worker and
// as the JSON reply), up to a few MiB. glibc would hand those pages back after every request and
// fault them in again for the next (about a fifth of a plain-text request's time); this keeps up
// to 8 MiB of freed memory per allocator arena instead. Workers forked afterwards inherit it and
// still return every freed page after each document (extract::convert::ReleaseFreedMemory).
void KeepReplyMemoryBetweenRequests();

}  // namespace quorvel::gleand
