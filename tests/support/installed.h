#pragma once
// Where tests find what the build made: the installed layout (the test command installs the
// programs there before any test runs), the build folder and the committed fixtures.
#include <string>

namespace quorvel::testing {

inline const std::string kDist = QUORVEL_DIST;
inline const std::string kDistBin = QUORVEL_DIST "/bin";
inline const std::string kBuild = QUORVEL_BUILD;
inline const std::string kFixtures = QUORVEL_FIXTURES;

// An installed program by its name in bin/ ("scoutd", "ocr/lensd", ...).
inline std::string InstalledProgram(const std::string& name) { return kDistBin + "/" + name; }

}  // namespace quorvel::testing
