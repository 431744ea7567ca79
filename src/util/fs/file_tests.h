#pragma once
#include <string>

namespace quorvel::fs {

// True when the path's file information can be read (links followed); false on any failure.
bool Exists(const std::string& path);

// True when the path is a folder (links followed); false for anything else and on failure.
bool IsDir(const std::string& path);

}  // namespace quorvel::fs
