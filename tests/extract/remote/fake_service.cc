// A stand-in for gleand, vellumd and lensd in the client tests, driven by files in its working
// folder:
//   behaviour  "serve" (default), "exit" (ends at once), "exit-once" (ends at once the first
//              time, as a program that lost its port to another does, then serves), "silent"
//              (never listens nor writes a port file)
//   reply      the body of every reply, read anew for each request; "!hang" never answers and
//              "!close" closes the connection without an answer
// It appends a line to "starts" when it starts and one to "requests" (the request body) per
// request. Its port: "--port N" or "--port=N" as the PDF and text recognition services get it,
// or any free port written to the file named by "-app_port_file" as gleand does.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void AppendLine(const std::string& path, const std::string& line) {
  std::ofstream out(path, std::ios::binary | std::ios::app);
  out << line << "\n";
}

std::string Trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
  return s;
}

void WriteAll(int fd, const std::string& data) {
  size_t at = 0;
  while (at < data.size()) {
    ssize_t n = ::write(fd, data.data() + at, data.size() - at);
    if (n <= 0) return;
    at += static_cast<size_t>(n);
  }
}

void Serve(int fd) {
  std::string in;
  char buf[4096];
  size_t header_end;
  while ((header_end = in.find("\r\n\r\n")) == std::string::npos) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) return (void)::close(fd);
    in.append(buf, static_cast<size_t>(n));
  }
  size_t length = 0;
  for (const char* name : {"Content-Length:", "content-length:"}) {
    auto at = in.find(name);
    if (at != std::string::npos && at < header_end) length = std::strtoul(in.c_str() + at + 15, nullptr, 10);
  }
  std::string body = in.substr(header_end + 4);
  while (body.size() < length) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) break;
    body.append(buf, static_cast<size_t>(n));
  }
  AppendLine("requests", body);
  const std::string reply = ReadFile("reply");
  if (Trimmed(reply) == "!hang") {
    for (;;) ::pause();
  }
  if (Trimmed(reply) != "!close") {
    WriteAll(fd, "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: " +
                     std::to_string(reply.size()) + "\r\n\r\n" + reply);
  }
  ::close(fd);
}

}  // namespace

int main(int argc, char** argv) {
  AppendLine("starts", std::to_string(::getpid()));
  const std::string behaviour = Trimmed(ReadFile("behaviour"));
  if (behaviour == "exit") return 3;
  if (behaviour == "exit-once" && !std::ifstream("exited-once")) {
    AppendLine("exited-once", "");
    return 3;
  }
  if (behaviour == "silent") {
    for (;;) ::pause();
  }

  int port = 0;
  std::string port_file;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--port" && i + 1 < argc) port = std::atoi(argv[++i]);
    if (a.rfind("--port=", 0) == 0) port = std::atoi(a.c_str() + 7);
    if (a == "-app_port_file" && i + 1 < argc) port_file = argv[++i];
  }

  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(s, 64) != 0) return 4;
  socklen_t len = sizeof addr;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
  if (!port_file.empty()) {
    std::ofstream out(port_file + ".tmp", std::ios::binary | std::ios::trunc);
    out << ntohs(addr.sin_port);
    out.close();
    std::rename((port_file + ".tmp").c_str(), port_file.c_str());
  }
  for (;;) {
    int fd = ::accept(s, nullptr, nullptr);
    if (fd >= 0) std::thread(Serve, fd).detach();
  }
}
