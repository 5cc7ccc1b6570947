// The web service under test: zr2chat --http as a child process on its own copy of the library,
// in a folder of the test's own, on a free port.
#pragma once
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "IrcTestNetwork.h"

namespace httptest {

using namespace std::chrono_literals;
using Json = nlohmann::json;

class Service {
 public:
  explicit Service(const char* program, std::vector<std::string> extra = {}) {
    std::filesystem::create_directories(folder_.Path() / "lib");
    library_ = folder_.Path() / "lib" / "ZR2_DLL.so";
    std::filesystem::copy_file(ZR2_LIBRARY, library_);
    argv_ = {program, "--lib", library_.string(), "--http", "127.0.0.1:0"};
    argv_.insert(argv_.end(), extra.begin(), extra.end());
    Start();
  }

  // Stops the server (SIGKILL: kills it) and starts it again on the same folder (and database), on
  // a new port.
  void Restart(int signal = SIGTERM) {
    const int status = process_.Stop(signal, 10s);
    if (signal == SIGTERM) {
      EXPECT_EQ(status, 0) << Log();
    }
    port_ = 0;
    Start();
  }

  int Port() const { return port_; }
  irctest::Process& Server() { return process_; }
  std::string Log() const { return irctest::ReadFile(log_); }
  // Whether the server's log shows text within patience.
  bool WaitForLog(const std::string& text, irctest::Clock::duration patience = 10s) const {
    return irctest::WaitForText(log_, text, patience);
  }
  const std::filesystem::path& Library() const { return library_; }
  const std::filesystem::path& Folder() const { return folder_.Path(); }
  // A settings file as the service's database holds it: exported by another zr2chat.
  std::string Exported(const std::string& file) const {
    const std::filesystem::path folder = folder_.Path() / "exported", log = folder_.Path() / "export.log";
    irctest::Process exporter({ZR2_CHAT, "--lib", library_.string(), "--export-ini", folder.string()}, log);
    EXPECT_EQ(exporter.Wait(10s), 0) << irctest::ReadFile(log);
    return irctest::ReadFile(folder / file);
  }
  httplib::Client Client() const {
    httplib::Client client("127.0.0.1", port_);
    client.set_read_timeout(10, 0);
    return client;
  }
  // The server's resident memory by kind, and its mappings holding over a megabyte, for a failure.
  std::string MemoryMap() {
    const std::string proc = "/proc/" + std::to_string(process_.Pid());
    std::string map = irctest::ReadFile(proc + "/smaps_rollup"), mapping;
    std::istringstream lines(irctest::ReadFile(proc + "/smaps"));
    for (std::string line; std::getline(lines, line);) {
      if (!line.empty() && std::isxdigit(static_cast<unsigned char>(line[0])) && line.find('-') != std::string::npos)
        mapping = line;
      else if (line.starts_with("Rss:") && std::stol(line.substr(4)) > 1024)
        map += line + "  " + mapping + "\n";
    }
    return map;
  }

  // Resident memory in KB.
  long Memory() {
    std::ifstream status("/proc/" + std::to_string(process_.Pid()) + "/status");
    for (std::string line; std::getline(status, line);)
      if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
    return -1;
  }

 private:
  void Start() {
    log_ = folder_.Path() / ("server-" + std::to_string(++starts_) + ".log");
    process_ = irctest::Process(argv_, log_);
    const std::regex serving("serving http://127\\.0\\.0\\.1:([0-9]+)/");
    for (const auto deadline = irctest::Clock::now() + 10s; port_ == 0 && irctest::Clock::now() < deadline;) {
      std::smatch match;
      const std::string log = irctest::ReadFile(log_);
      if (std::regex_search(log, match, serving)) port_ = std::stoi(match[1]);
      std::this_thread::sleep_for(20ms);
    }
  }

  irctest::TempFolder folder_;
  std::filesystem::path library_, log_;
  std::vector<std::string> argv_;
  irctest::Process process_;
  int port_ = 0;
  int starts_ = 0;
};

struct Answer {
  int status = 0;  // 0: none came
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
  Json Body() const {
    Json json = Json::parse(body, nullptr, false);
    return json.is_discarded() ? Json() : json;
  }
};

// A raw connection, for what a well-behaved client never does.
class Connection {
 public:
  explicit Connection(int port) : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~Connection() { Close(); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  bool Connected() const { return connected_; }
  void Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }
  // False once the server has closed.
  bool Send(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
  }

  // The next answer (head: to a HEAD request, without a body), waiting up to patience.
  Answer Read(irctest::Clock::duration patience = 5s, bool head = false) {
    const irctest::Clock::time_point deadline = irctest::Clock::now() + patience;
    size_t end;
    while ((end = pending_.find("\r\n\r\n")) == std::string::npos)
      if (!Fill(deadline)) return {};
    Answer answer;
    std::istringstream lines(pending_.substr(0, end));
    std::string line;
    std::getline(lines, line);
    if (!line.starts_with("HTTP/1.")) return {};
    answer.status = std::stoi(line.substr(9, 3));
    while (std::getline(lines, line)) {
      if (line.ends_with('\r')) line.pop_back();
      const size_t colon = line.find(':');
      std::string name = line.substr(0, colon);
      for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      answer.headers[name] = line.substr(colon + 2);
    }
    pending_.erase(0, end + 4);
    const auto length = answer.headers.find("content-length");
    const size_t size = head || length == answer.headers.end() ? 0 : std::stoul(length->second);
    while (pending_.size() < size)
      if (!Fill(deadline)) return {};
    answer.body = pending_.substr(0, size);
    pending_.erase(0, size);
    return answer;
  }

  // Whether the server closes the connection within patience; what it sends meanwhile is kept.
  bool Closes(irctest::Clock::duration patience = 5s) {
    const irctest::Clock::time_point deadline = irctest::Clock::now() + patience;
    while (Fill(deadline)) {
    }
    return closed_;
  }
  const std::string& Unread() const { return pending_; }

 private:
  bool Fill(irctest::Clock::time_point deadline) {
    if (closed_) return false;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - irctest::Clock::now()).count();
    pollfd ready{fd_, POLLIN, 0};
    if (left <= 0 || poll(&ready, 1, static_cast<int>(left)) <= 0) return false;
    char buffer[16384];
    const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
    if (n <= 0) {
      closed_ = true;  // closed, or reset after unread bytes
      return false;
    }
    pending_.append(buffer, static_cast<size_t>(n));
    return true;
  }

  int fd_;
  bool connected_ = false, closed_ = false;
  std::string pending_;
};

// One server for all tests of a suite (a test build whose requests may script their dice),
// started before the first and stopped after the last.
template <class Suite>
class SharedService : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { service_ = new Service(ZR2_CHAT_SCRIPTED); }
  static void TearDownTestSuite() {
    delete service_;
    service_ = nullptr;
  }
  void SetUp() override { ASSERT_NE(service_->Port(), 0) << service_->Log(); }
  static inline Service* service_ = nullptr;
};

}  // namespace httptest
