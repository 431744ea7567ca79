#pragma once
// The command-line parser shared by scoutd, gleand and fwprep. It follows Go's flag package,
// whose behaviour is part of these programs' interface:
//  - each option is "-name" or "--name", its value the next argument or joined as -name=value;
//  - "-h"/"-help" (or with two dashes) print the option list to standard error, exit status 0;
//  - an unknown option or a bad integer prints the error and the option list, exit status 2;
//  - parsing stops at the first argument that is not an option, or after "--".
//
//   flags::FlagSet flags(argv[0]);
//   const std::int64_t* ppid = flags.Int("ppid", -1, "app root");
//   const std::string* log_path = flags.String("app_log_path", "", "app root");
//   flags.ParseOrExit(argc, argv);
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace quorvel::flags {

enum class ParseStatus { Ok, Help, Error };

struct ParseResult {
  ParseStatus status = ParseStatus::Ok;
  // What the program writes to standard error: the error line, if any, then the option list.
  std::string message;
  // The exit status for Help (0) and Error (2).
  int ExitCode() const { return status == ParseStatus::Error ? 2 : 0; }
};

class FlagSet {
 public:
  // program names the set in the option list ("Usage of <program>:").
  explicit FlagSet(std::string program);
  ~FlagSet();
  FlagSet(const FlagSet&) = delete;
  FlagSet& operator=(const FlagSet&) = delete;

  // Declares an option; the returned pointer holds its value and lives as long as the set.
  // Declaring a name twice is a programming error (std::logic_error).
  const std::string* String(const std::string& name, std::string default_value, std::string usage);
  const std::int64_t* Int(const std::string& name, std::int64_t default_value, std::string usage);

  // Parses the arguments that follow the program path. Never exits.
  ParseResult Parse(const std::vector<std::string>& args);
  // Parses argv[1..]; on help or error writes the message to standard error and exits.
  void ParseOrExit(int argc, const char* const* argv);

  // "Usage of <program>:" and one entry per option, in name order.
  std::string Usage() const;
  // The arguments left after the options.
  const std::vector<std::string>& Args() const { return rest_; }

 private:
  struct Flag;
  Flag& Declare(const std::string& name, std::string usage);

  std::string program_;
  std::map<std::string, std::unique_ptr<Flag>> flags_;
  std::vector<std::string> rest_;
};

}  // namespace quorvel::flags
