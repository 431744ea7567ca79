/*
 * Checks two helpers for IPv4 text against literal inputs, one that judges an address and one that
 * takes it out of its IPv6-mapped form.
 */
#include "util/common/ipv4.h"

#include <gtest/gtest.h>

namespace quorvel::common {
namespace {

TEST(ValidIP4Test, DottedDecimalWithoutLeadingZeros) {
  struct Case {
    const char* text;
    bool valid;
  };
  // Blanks around an address are accepted, other text after it is not. A lone 0 is a valid part,
  // but 010 is not.
  const Case cases[] = {{"192.168.1.10", true}, {" 10.0.0.1\t", true},   {"0.0.0.0", true},
                        {"255.255.255.255", true}, {"192.168.1.010", false}, {"256.1.1.1", false},
                        {"1.2.3", false},         {"1.2.3.4.5", false},     {"1.2.3.", false},
                        {"1..3.4", false},        {"a.b.c.d", false},       {"1.2.3.4 x", false},
                        {"", false},              {"+1.2.3.4", false},      {"1.2.3.1000", false}};
  for (const Case& c : cases) EXPECT_EQ(ValidIP4(c.text), c.valid) << c.text;
}

TEST(UnmappedIPv4Test, MappedAddressesBecomeTheirIPv4Part) {
  EXPECT_EQ(UnmappedIPv4("::ffff:192.168.1.5"), "192.168.1.5");
  EXPECT_EQ(UnmappedIPv4("::FFFF:10.0.0.2 "), "10.0.0.2");
  EXPECT_EQ(UnmappedIPv4(" 127.0.0.2"), "127.0.0.2");
  // Text without a valid mapped address comes back unchanged.
  EXPECT_EQ(UnmappedIPv4("::1"), "::1");
  EXPECT_EQ(UnmappedIPv4("::ffff:zz"), "::ffff:zz");
}

}  // namespace
}  // namespace quorvel::common
