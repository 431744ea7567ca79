/*
 * Writes files into a scratch folder and checks that ConvertText returns their bytes unchanged up
 * to the cap, or raises the system's error text.
 */
#include "extract/txt/txt.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "extract/answer_of.h"
#include "support/scratch_dir.h"

namespace quorvel::extract::txt {
namespace {

using quorvel::testing::ScratchDir;
using quorvel::testing::WriteText;

TEST(PlainText, KeepsBytesUpToOneBeyondTheLimit) {
  ScratchDir dir;
  struct Case {
    std::size_t size;
    // The last case shows the cap in numbers: of 2000000 bytes 1200001 are kept, the limit of
    // 1200000 and one more.
    std::size_t kept;
  } cases[] = {
      {0, 0},
      {kTextLimit, kTextLimit},
      {kTextLimit + 1, kTextLimit + 1},
      {2000000, 1200001},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    // Bytes that vary, so that a wrong offset in the copy shows.
    std::string bytes(c.size, '\0');
    // 251 is prime, so a shift by a power-of-two block changes the bytes: 4096 % 251 is 80.
    for (std::size_t i = 0; i < c.size; ++i) bytes[i] = static_cast<char>(i % 251);
    const std::string path = dir / "f.txt";
    WriteText(path, bytes);

    const TextResult r = AnswerOf([&] { return ConvertText(path); });
    EXPECT_EQ(r.error, "");
    // Stops here on a wrong size, before the comparison below prints megabytes.
    ASSERT_EQ(r.text.size(), c.kept);
    EXPECT_EQ(r.text, bytes.substr(0, c.kept));
  }
}

TEST(PlainText, MissingFileRaisesTheSystemText) {
  ScratchDir dir;
  const std::string path = dir / "missing.txt";
  try {
    ConvertText(path);
    FAIL() << "no failure raised";
  } catch (const ExtractFailure& e) {
    EXPECT_EQ(std::string(e.what()), "open " + path + ": " + std::strerror(ENOENT));
  }
}

}  // namespace
}  // namespace quorvel::extract::txt
