#include "extract/util/ole_file.h"

#include <gtest/gtest.h>

#include <string>

#include <sys/stat.h>
#include <unistd.h>

using quorvel::extract::OleFile;

TEST(OleFile, ZipDataIsReportedAsBadSignature) {
  const std::string zip = "PK\x03\x04 this is no compound file";
  auto f = OleFile::FromBytes(reinterpret_cast<const std::uint8_t*>(zip.data()), zip.size());
  ASSERT_FALSE(f);
  EXPECT_NE(f.error().text.find("bad signature"), std::string::npos);
}

TEST(OleFile, MissingFileIsAnErrorWithoutBadSignature) {
  auto f = OleFile::Open("/nonexistent/file.doc");
  ASSERT_FALSE(f);
  EXPECT_EQ(f.error().text.find("bad signature"), std::string::npos);
}

TEST(OleFile, FifoFailsInsteadOfBlocking) {
  char dir[] = "/tmp/ole-fifo-XXXXXX";
  ASSERT_TRUE(::mkdtemp(dir));
  const std::string fifo = std::string(dir) + "/pipe.doc";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  auto f = OleFile::Open(fifo);
  EXPECT_FALSE(f);
  ::unlink(fifo.c_str());
  ::rmdir(dir);
}
