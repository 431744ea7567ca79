/*
 * Checks how OleFile reports input it cannot read: data of another format raises NotCompoundFile,
 * while a file that cannot be opened or is no regular file raises ExtractFailure.
 */
#include "extract/util/ole_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "support/scratch_dir.h"

using quorvel::extract::ExtractFailure;
using quorvel::extract::NotCompoundFile;
using quorvel::extract::OleFile;

TEST(OleFile, ZipDataRaisesNotCompoundFile) {
  const std::string zip = "PK\x03\x04 this is no compound file";
  try {
    OleFile::FromBytes(reinterpret_cast<const std::uint8_t*>(zip.data()), zip.size());
    FAIL() << "no failure";
  } catch (const NotCompoundFile& f) {
    EXPECT_STREQ(f.what(), "ole: bad signature");
  }
}

TEST(OleFile, MissingFileFailsWithoutBeingTakenForAnotherFormat) {
  try {
    OleFile::Open("/nonexistent/file.doc");
    FAIL() << "no failure";
  } catch (const NotCompoundFile&) {
    FAIL() << "a missing file is not a file of another format";
  } catch (const ExtractFailure& f) {
    // The text is checked too, so that the message does not blame the content of a file that was
    // never read.
    EXPECT_EQ(std::string(f.what()).find("bad signature"), std::string::npos) << f.what();
  }
}

TEST(OleFile, FifoFailsInsteadOfBlocking) {
  const quorvel::testing::ScratchDir dir;
  const std::string fifo = dir / "pipe.doc";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Opening a FIFO for reading normally waits for a writer, and none comes here, so a plain
  // blocking open would hang the test.
  EXPECT_THROW(OleFile::Open(fifo), ExtractFailure);
}
