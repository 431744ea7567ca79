/*
 * Holds constant strings only, with no logic. Being inline, each has one definition however many
 * sources include the header. The namespace is the one messages.h also opens, so a name defined in
 * both would fail to compile in a source that includes both.
 */
#pragma once
// Log labels and error texts of the folder walk, the duplicate detection, the coordinator, the
// setup reconciliation and the removal of vanished files.
namespace quorvel::fileindex::msg {

// Refusal of NeedIndex while a run is active; shown to the user as it is.
inline constexpr const char* kOtherIndexRunning = "正在运行其他索引";

// Coordinator.
inline constexpr const char* kNotifyObserver = "NotifyObserver  config changed";
inline constexpr const char* kRunStart = "run.....start:";
inline constexpr const char* kRunEnd = "run.....end:";
inline constexpr const char* kStartCheckName = "start CheckName ";
inline constexpr const char* kStartCheckIndex = "start CheckIndex";
inline constexpr const char* kAddContentStart = " AddContent start  ";
inline constexpr const char* kAddContentDone = " AddContent done  ";
// Fits a RunSteps whose content pointer is null: the step is left out and the run still completes.
inline constexpr const char* kNoContentIndexer = "no content indexer, content step skipped";
inline constexpr const char* kRunFailed = "run ended by a failure :";
inline constexpr const char* kStepFailed = "index step failed :";
// The wait is for a value on the content done queue, which the content indexer sends when its pass
// ends.
inline constexpr const char* kStoppedInContentStep = "stopped while waiting for the content pass";

// Folder walk.
inline constexpr const char* kTimeIndex = "timeIndex ";
inline constexpr const char* kCheckDiskFrom = "check disk from ";
inline constexpr const char* kCheckDiskDone = "check disk done ";
// CheckFileName leaves out a folder that was walked within the last second.
inline constexpr const char* kCheckDiskNoNeed = "check disk no need by duration ";
inline constexpr const char* kIndexFolderInternal = "IndexFolderInternal ";
// This count and the next belong to the indexer, not to one walk: they grow for its whole life, so
// the figure for one walk is the difference between two readings.
inline constexpr const char* kIndexNameCount = "IndexNameCount:";
inline constexpr const char* kAllFileCount = "AllFileCount:";
inline constexpr const char* kTaskCount = "tasks:";
inline constexpr const char* kNotUtf8 = "skip name not UTF-8 :";
// A bind mount of an ancestor leads here, for example; entering it again would make the walk
// circle.
inline constexpr const char* kFolderSeen = "skip folder already walked :";
inline constexpr const char* kRowCheckFailed = "name row check failed :";

// Duplicate detection.
inline constexpr const char* kCheckMd5Start = "check CheckMd5 start ";
inline constexpr const char* kCheckMd5Page = "check CheckMd5   ";
inline constexpr const char* kCheckMd5Done = "check CheckMd5 done ";

// Setup reconciliation.
inline constexpr const char* kSyncIndexStart = "SyncIndex start ";
inline constexpr const char* kSyncIndexDone = "SyncIndex done ";
inline constexpr const char* kExtsCati = "extsCati:";
inline constexpr const char* kContentFiltered = "contentFilterd:";
inline constexpr const char* kOnlyName = "onlyName:";
inline constexpr const char* kContentStrArr = "contentStrArr:";
inline constexpr const char* kNameStrArr = "nameStrArr:";
inline constexpr const char* kCleanContentStart = "clean content  start ";
inline constexpr const char* kCleanContentDone = "clean content  done ";

// Removal of vanished files.
inline constexpr const char* kCheckIndexStart = "check index start ";
inline constexpr const char* kCheckIndexPage = "check index   ";
inline constexpr const char* kCheckIndexDone = "check index done ";

}  // namespace quorvel::fileindex::msg
