#include "extract/util/ole_file.h"

#include <gtest/gtest.h>

#include <string>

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
