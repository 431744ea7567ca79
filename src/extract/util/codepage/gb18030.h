#pragma once
// GB18030 (GBK's superset) to UTF-8 exactly as glibc's iconv converts it, without iconv's pass
// through UCS-4 for the one- and two-byte characters that make up nearly all Chinese text.
#include <optional>
#include <string>
#include <string_view>

namespace quorvel::extract::codepage {

// Appends the UTF-8 of GB18030 bytes to out, stopping where iconv's conversion stops (out then
// holds the text before the fault): true when all converted, false when stopped, nothing when
// iconv has no GB18030 (out unchanged). ASCII is copied; two-byte
// characters come from a table that iconv fills once per process; four-byte characters, and
// bytes that are no character, go to iconv one sequence at a time, so the text, and where it
// stops, are iconv's.
std::optional<bool> AppendGb18030AsUtf8(std::string_view bytes, std::string& out);

}  // namespace quorvel::extract::codepage
