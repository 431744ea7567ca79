#pragma once
// The change-record files: written as "QV_FILEMGR_<Unix seconds>.txt" in the output folder, then
// renamed with ".done" appended, which tells the reader the file is complete; and the flusher
// that writes one every interval.
#include <cstdint>
#include <string>

#include "event_queue.h"
#include "settings.h"

namespace watchd {

// The low 32 bits of the current Unix time in seconds.
std::int32_t NowSeconds();

// Writes text into a new change-record file of folder and renames it to its ".done" name;
// false (with a console line) when that failed. A name whose file exists already (a clock set
// back) is passed over for the next second, so no earlier record is ever replaced.
bool WriteChangeRecordFile(const std::string& folder, const std::string& text);

// How often the flusher looks whether the interval has passed.
inline constexpr int kFlushTickSeconds = 10;

// The flusher thread: every tick, once interval seconds have passed since the last flush, takes
// the queue's text and writes it; text that could not be written is kept for the next flush.
// Never returns.
[[noreturn]] void RunRecordFlusher(const Settings& settings, EventQueue& queue);

}  // namespace watchd
