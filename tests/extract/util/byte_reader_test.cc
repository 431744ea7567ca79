/*
 * Reads small fixed buffers to check byte order and that each access outside the buffer raises
 * ExtractFailure.
 */
#include "extract/util/byte_reader.h"

#include <gtest/gtest.h>

using quorvel::extract::ByteReader;
using quorvel::extract::ExtractFailure;

TEST(ByteReader, ReadsLittleAndBigEndianAndStopsAtTheEnd) {
  const std::uint8_t data[] = {0x01, 0x02, 0x03, 0x04, 0x05};
  ByteReader r(data, sizeof data);
  EXPECT_EQ(r.U16(), 0x0201);
  EXPECT_EQ(r.U16Be(), 0x0304);
  // The failed read must not move the position, or the U8 below would miss the last byte.
  EXPECT_THROW(r.U16(), ExtractFailure);  // one byte left
  EXPECT_EQ(r.U8(), 0x05);
  EXPECT_TRUE(r.eof());
}

TEST(ByteReader, RejectsOffsetsAndLengthsOutsideTheBuffer) {
  const std::uint8_t data[8] = {};
  ByteReader r(data, sizeof data);
  EXPECT_THROW(r.Sub(4, 5), ExtractFailure);
  EXPECT_THROW(r.Sub(SIZE_MAX, 2), ExtractFailure);  // offset + length would wrap around
  EXPECT_THROW(r.U32At(6), ExtractFailure);
  EXPECT_THROW(r.Seek(9), ExtractFailure);
  // Three items of 4 bytes need 12 of the 8 available; two fill them exactly.
  EXPECT_THROW(r.RequireFits(3, 4), ExtractFailure);
  EXPECT_NO_THROW(r.RequireFits(2, 4));
  EXPECT_EQ(r.Sub(4, 4).size(), 4u);
}
