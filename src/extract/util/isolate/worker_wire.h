#pragma once
// What a one-shot worker (IsolatedChild, RunBounded) and a pooled worker (WorkerPool) share: the
// set-up of a freshly forked child, the answer frame on the pipe, and how a worker that ended
// without its answer is reported.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "extract/util/isolate/isolated_child.h"

namespace quorvel::extract::isolate::wire {

// The process's address-space and resident sizes, so that a child's limit can be set above them
// (sanitizer builds reserve terabytes of shadow memory).
struct ProcessSizes {
  std::size_t address_space = 0;
  std::size_t resident = 0;
};
ProcessSizes CurrentSizes();

// In a freshly forked child, before any work: ends with the parent, dies plainly on faults
// (leaving no crash reports of the parent's handlers), writes no core, and sets oom_flag when an
// allocation of the C++ runtime fails. Only calls that are safe after fork.
void PrepareChild(int* oom_flag);

// The worker's answer on the pipe: the sizes, then the text and the error.
struct FrameHead {
  std::uint64_t text_size = 0;
  std::uint64_t error_size = 0;
  std::uint64_t peak_resident = 0;  // the worker's peak resident bytes so far (pooled workers)
  std::uint64_t resident = 0;       // its resident bytes after the answer's work (pooled workers)
};

// Far more than any answer (the text limit is about a megabyte): a larger size is a broken frame.
inline constexpr std::uint64_t kMaxFramePart = std::uint64_t{256} << 20;

// Writes all n bytes to a pipe or socket; false when it broke. A socket whose reader is gone gives
// false, not SIGPIPE.
bool WriteAll(int fd, const void* data, std::size_t n);

// Reads exactly n bytes from fd, waiting no later than the deadline; kEnd when the pipe ends first.
IsolatedChild::Read ReadExact(int fd, void* buf, std::size_t n, std::chrono::steady_clock::time_point deadline);

// Writes the frame of a result; false when the pipe broke.
bool WriteAnswer(int fd, const TextResult& result, std::uint64_t peak_resident, std::uint64_t resident);

// The error of a worker that ended without its answer: the limit that stopped it, or how it ended.
std::string Stopped(const ChildEnd& end, bool past_deadline, const Budget& budget, const std::string& how);

// How a reaped child ended, from its wait status ("exited with status 0", "killed by signal 24").
std::string DescribeEnd(int status, ChildEnd& end);

}  // namespace quorvel::extract::isolate::wire
