#pragma once

namespace quorvel::flags {

// Writes the program's argument list, program path first, to standard output as one line:
// the arguments separated by single blanks inside square brackets ("[a b c]"), then a line feed.
void PrintArgumentLine(int argc, const char* const* argv);

}  // namespace quorvel::flags
