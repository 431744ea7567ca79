/*
 * Turns the text of the kernel's socket tables, or a socket address, into endpoints that can be
 * compared with ==. ReadTcpTable loads the whole file and hands it to ParseTcpTable, which cuts it
 * into lines and fields and converts those with ParseEndpoint, Hex and Decimal. Both sources leave
 * address bytes in network order and the port in host order, which is what makes them comparable.
 */
#include "platform/tcp_table.h"

#include <netinet/in.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace quorvel::platform {
namespace {

// Reads hex digits up to the first character that is none; false when there is none.
template <typename T>
bool Hex(std::string_view text, T& value) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  // The digits must fill the whole text: "1F9x" fails, as does a number too large for T.
  return ec == std::errc() && end == text.data() + text.size();
}

// "0100007F:1F90": the kernel prints each 32-bit word of the address as a number in host order,
// so the word's bytes in memory are the address in network order.
bool ParseEndpoint(std::string_view text, int family, TcpEndpoint& out) {
  const std::size_t words = family == AF_INET6 ? 4 : 1;
  // 8 digits per word, a colon and 4 port digits: 13 characters for IPv4, 37 for IPv6.
  if (text.size() != words * 8 + 1 + 4 || text[words * 8] != ':') return false;
  out = TcpEndpoint{};
  out.family = family;
  for (std::size_t i = 0; i < words; ++i) {
    std::uint32_t word = 0;
    if (!Hex(text.substr(i * 8, 8), word)) return false;
    // On a little-endian machine "0100007F" becomes 0x0100007F, stored as 7F 00 00 01, which is
    // 127.0.0.1.
    std::memcpy(out.address.data() + i * 4, &word, 4);
  }
  return Hex(text.substr(words * 8 + 1), out.port);
}

// The blank-separated fields of a line.
std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && line[i] == ' ') ++i;
    const std::size_t start = i;
    while (i < line.size() && line[i] != ' ') ++i;
    if (i > start) fields.push_back(line.substr(start, i - start));
  }
  return fields;
}

template <typename T>
bool Decimal(std::string_view text, T& value) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

std::optional<TcpEndpoint> TcpEndpoint::Of(const sockaddr* addr) {
  if (addr->sa_family == AF_INET) {
    const auto* in = reinterpret_cast<const sockaddr_in*>(addr);
    return Ipv4(in->sin_addr.s_addr, ntohs(in->sin_port));
  }
  if (addr->sa_family != AF_INET6) return std::nullopt;
  // An IPv4-mapped address stays AF_INET6, so it never equals the endpoint Ipv4 builds for the
  // same host.
  const auto* in6 = reinterpret_cast<const sockaddr_in6*>(addr);
  TcpEndpoint e;
  e.family = AF_INET6;
  std::memcpy(e.address.data(), &in6->sin6_addr, sizeof in6->sin6_addr);
  e.port = ntohs(in6->sin6_port);
  return e;
}

TcpEndpoint TcpEndpoint::Ipv4(std::uint32_t address_network_order, std::uint16_t port) {
  TcpEndpoint e;
  std::memcpy(e.address.data(), &address_network_order, 4);
  e.port = port;
  return e;
}

std::vector<TcpTableRow> ParseTcpTable(std::string_view text, int family) {
  std::vector<TcpTableRow> rows;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    // sl local_address rem_address st tx_queue:rx_queue tr:tm->when retrnsmt uid timeout inode ...
    const std::vector<std::string_view> f = Fields(line);
    // The heading's first field has no colon, while a row starts with its number, as in "0:".
    if (f.size() < 10 || f[0].empty() || f[0].back() != ':') continue;
    TcpTableRow row;
    // tx_queue:rx_queue and tr:tm->when are one field each, which puts uid at 7 and inode at 9.
    if (ParseEndpoint(f[1], family, row.local) && ParseEndpoint(f[2], family, row.remote) && Hex(f[3], row.state) &&
        Decimal(f[7], row.uid) && Decimal(f[9], row.inode))
      rows.push_back(row);
  }
  return rows;
}

Expected<std::vector<TcpTableRow>> ReadTcpTable(int family) {
  const std::string path = family == AF_INET6 ? "/proc/net/tcp6" : "/proc/net/tcp";
  std::ifstream in(path, std::ios::binary);
  if (!in) return Fail("read " + path + ": " + std::strerror(errno));
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return Fail("read " + path + ": read error");
  // The temporary text outlives the call, and rows hold no views into it.
  return ParseTcpTable(text.str(), family);
}

}  // namespace quorvel::platform
