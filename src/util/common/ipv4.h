#pragma once
// Client and machine addresses as the LAN server and its permits compare them: dotted IPv4 text,
// trimmed of blanks, an IPv4-mapped IPv6 address written as its IPv4 part.
#include <string>
#include <string_view>

namespace quorvel::common {

// The text without blanks (spaces, tabs, line ends) at either end.
std::string TrimBlanks(std::string_view text);

// Whether the text, trimmed, is a dotted IPv4 address: four decimal numbers from 0 to 255
// separated by ".", without leading zeros (0 itself is allowed), nothing else.
bool ValidIP4(std::string_view text);

// A socket's address text as an IPv4 address when it is one: "::ffff:192.168.1.5" gives
// "192.168.1.5"; trimmed; any other text is returned trimmed.
std::string UnmappedIPv4(std::string_view address);

}  // namespace quorvel::common
