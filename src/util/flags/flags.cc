/*
 * Holds a table of named options, text or integer, and fills it from an argument list. Declaring
 * an option hands back a pointer to its stored value; Parse writes into that same storage, so
 * declare first, parse next and read the pointers last. Help requests and errors both return a
 * message with the usage text, which ParseOrExit writes to standard error before ending the
 * process.
 */
#include "util/flags/flags.h"

#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <utility>

#include "util/flags/go_syntax.h"

namespace quorvel::flags {

struct FlagSet::Flag {
  enum class Kind { Text, Integer } kind = Kind::Text;
  std::string usage;
  std::string text_value;
  std::int64_t int_value = 0;
  std::string default_text;  // as shown in the option list; empty for a zero default
};

FlagSet::FlagSet(std::string program) : program_(std::move(program)) {}
// Defined where Flag is complete, because unique_ptr must see the whole type to delete it.
FlagSet::~FlagSet() = default;

FlagSet::Flag& FlagSet::Declare(const std::string& name, std::string usage) {
  // Each Flag is its own heap object, so pointers given to callers hold while the table grows.
  auto [it, inserted] = flags_.emplace(name, std::make_unique<Flag>());
  if (!inserted) throw std::logic_error("flag redefined: " + name);
  it->second->usage = std::move(usage);
  return *it->second;
}

const std::string* FlagSet::String(const std::string& name, std::string default_value, std::string usage) {
  Flag& f = Declare(name, std::move(usage));
  f.kind = Flag::Kind::Text;
  // Must come before the move below, which takes the text away.
  if (!default_value.empty()) f.default_text = GoQuote(default_value);
  f.text_value = std::move(default_value);
  return &f.text_value;
}

const std::int64_t* FlagSet::Int(const std::string& name, std::int64_t default_value, std::string usage) {
  Flag& f = Declare(name, std::move(usage));
  f.kind = Flag::Kind::Integer;
  if (default_value != 0) f.default_text = std::to_string(default_value);
  f.int_value = default_value;
  return &f.int_value;
}

std::string FlagSet::Usage() const {
  std::string out = "Usage of " + program_ + ":\n";
  for (const auto& [name, f] : flags_) {
    out += "  -" + name + (f->kind == Flag::Kind::Text ? " string" : " int") + "\n    \t";
    for (const char c : f->usage) out += c == '\n' ? std::string("\n    \t") : std::string(1, c);
    if (!f->default_text.empty()) out += " (default " + f->default_text + ")";
    out += '\n';
  }
  return out;
}

// An error midway leaves earlier options with their new values and the rest empty.
ParseResult FlagSet::Parse(const std::vector<std::string>& args) {
  const auto fail = [this](std::string error) {
    return ParseResult{ParseStatus::Error, error + "\n" + Usage()};
  };
  rest_.clear();
  std::size_t i = 0;
  while (i < args.size()) {
    const std::string& arg = args[i];
    // An empty argument or a lone "-" stops the loop too.
    if (arg.size() < 2 || arg[0] != '-') break;  // the first argument that is not an option
    std::size_t dashes = 1;
    if (arg[1] == '-') {
      dashes = 2;
      if (arg.size() == 2) {  // "--" ends the options
        ++i;
        break;
      }
    }
    std::string name = arg.substr(dashes);
    if (name.empty() || name[0] == '-' || name[0] == '=') return fail("bad flag syntax: " + arg);
    ++i;

    std::string value;
    bool has_value = false;
    // Splits at the first '=': "-name=a=b" gives "a=b", and "-name=" gives an empty value without
    // taking the next argument.
    if (const std::size_t eq = name.find('=', 1); eq != std::string::npos) {
      value = name.substr(eq + 1);
      name.resize(eq);
      has_value = true;
    }
    const auto found = flags_.find(name);
    if (found == flags_.end()) {
      // Reached only when the program declares no such option itself.
      if (name == "help" || name == "h") return ParseResult{ParseStatus::Help, Usage()};
      return fail("flag provided but not defined: -" + name);
    }
    if (!has_value && i < args.size()) {
      value = args[i++];  // taken even when it looks like an option
      has_value = true;
    }
    if (!has_value) return fail("flag needs an argument: -" + name);

    Flag& f = *found->second;
    if (f.kind == Flag::Kind::Text) {
      f.text_value = value;
    } else if (const IntError e = ParseGoInt(value, f.int_value); e != IntError::None) {
      return fail("invalid value " + GoQuote(value) + " for flag -" + name + ": " +
                  (e == IntError::Range ? "value out of range" : "parse error"));
    }
  }
  // With an option a declared, "-a 1 x -b 2" leaves x, -b and 2 here.
  rest_.assign(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
  return {};
}

void FlagSet::ParseOrExit(int argc, const char* const* argv) {
  // An argc of 0 gives an empty range.
  const ParseResult r = Parse(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
  if (r.status == ParseStatus::Ok) return;
  std::string_view rest = r.message;
  // write may take only part of the text, so the loop goes on with the remainder.
  while (!rest.empty()) {
    const ssize_t n = ::write(STDERR_FILENO, rest.data(), rest.size());
    if (n <= 0) break;
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
  std::exit(r.ExitCode());
}

}  // namespace quorvel::flags
