// watchd: the file change monitor. scoutd starts it with five positional arguments (the
// watched folders, the extensions, the output folder, the flush interval in seconds and the
// excluded folders); it writes the changes it sees, every interval, as change-record files
// into the output folder, and runs until it is killed. It shares no code with the other
// programs; its only diagnostics are lines on standard output.
#include <chrono>
#include <thread>
#include <vector>

#include "directory_watcher.h"
#include "event_queue.h"
#include "record_file.h"
#include "settings.h"

int main(int argc, char** argv) {
  const auto settings = watchd::ParseArguments(argc, argv);
  if (!settings) return 1;

  static watchd::EventQueue queue;  // lives as long as the threads, which never end
  std::thread([&] { watchd::RunRecordFlusher(*settings, queue); }).detach();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  for (const std::string& folder : settings->input_folders) {
    std::thread([&settings, folder] {
      watchd::DirectoryWatcher watcher(folder, *settings, queue);
      watcher.Run();
    }).detach();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  for (;;) std::this_thread::sleep_for(std::chrono::seconds(10));
}
