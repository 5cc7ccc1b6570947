/*
 * Provides the test network's helpers: a temporary folder removed on destruction, forked child
 * processes with their output in a log and reaped by polling, ngircd started from a generated
 * configuration on given or free loopback ports, and a client that splits received bytes into CR
 * LF lines stamped with their arrival time. Client::Find drives ReadMore, which answers PINGs
 * while splitting lines, so a test that is waiting keeps its connection alive. Mark drains what
 * has already arrived, so a Find from its index sees only replies to what is sent next. ICU
 * helpers convert text between UTF-8 and ISO-2022-JP.
 */
#include "IrcTestNetwork.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unicode/ucnv.h>
#include <unicode/ustring.h>
#include <unistd.h>

#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

namespace irctest {

TempFolder::TempFolder() {
  // mkdtemp rewrites the XXXXXX in place, so the pattern must be a writable array; on failure the
  // path falls back to /tmp, which the destructor never removes.
  char pattern[] = "/tmp/zr2irc.XXXXXX";
  const char* made = mkdtemp(pattern);
  path_ = made != nullptr ? made : "/tmp";
}

TempFolder::~TempFolder() {
  if (keep_) {
    std::cerr << "logs kept in " << path_ << "\n";
  } else if (path_ != "/tmp") {
    std::error_code error;
    std::filesystem::remove_all(path_, error);
    if (error) std::cerr << "cannot remove " << path_ << ": " << error.message() << "\n";
  }
}

Process::Process(const std::vector<std::string>& argv, const std::filesystem::path& log) {
  pid_ = fork();
  // fork returns the child's pid (or -1) in the parent, which returns here; only the child, seeing
  // 0, goes on to redirect and exec.
  if (pid_ != 0) return;
  prctl(PR_SET_PDEATHSIG, SIGKILL);  // nothing outlives a crashed or killed test
  // O_APPEND lets repeated attempts in one folder add to the same log instead of overwriting it.
  const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  if (out >= 0) {
    dup2(out, STDOUT_FILENO);
    dup2(out, STDERR_FILENO);
  }
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  // execv does not search PATH, so argv[0] must be a path to the program; exit code 127 marks a
  // failed exec, and _exit skips the parent's copied atexit handlers and stdio buffers.
  execv(args[0], args.data());
  _exit(127);
}

Process& Process::operator=(Process&& other) noexcept {
  if (this != &other) {
    // The process this object held is killed and reaped before it takes over other's pid, so no
    // child is left without an owner.
    Stop(SIGKILL, 1s);
    pid_ = other.pid_;
    other.pid_ = -1;
  }
  return *this;
}

bool Process::Running() {
  if (pid_ <= 0) return false;
  int status = 0;
  // With WNOHANG, waitpid returns 0 while the child still runs; once it is reaped, pid_ is cleared
  // so later Stop and Wait calls do nothing.
  if (waitpid(pid_, &status, WNOHANG) == pid_) {
    pid_ = -1;
    return false;
  }
  return true;
}

int Process::Wait(Clock::duration patience) {
  if (pid_ <= 0) return -1;
  const Clock::time_point deadline = Clock::now() + patience;
  for (;;) {
    int status = 0;
    // Polls every 20ms instead of blocking so the deadline holds; a patience of 1s gives about 50
    // checks.
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    if (Clock::now() >= deadline) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
      pid_ = -1;
      return -1;
    }
    std::this_thread::sleep_for(20ms);
  }
}

int Process::Stop(int signal, Clock::duration patience) {
  if (pid_ <= 0) return -1;
  kill(pid_, signal);
  return Wait(patience);
}

namespace {

sockaddr_in Loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

}  // namespace

// Binding to port 0 makes the kernel pick a free port, which is read back and released; another
// program may take it before the server binds it, which StartServer's retries cover. Returns 0
// when the bind fails.
int FreePort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address = Loopback(0);
  socklen_t length = sizeof address;
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port = ntohs(address.sin_port);
  close(fd);
  return port;
}

bool Executable(const char* path) { return path != nullptr && *path == '/' && access(path, X_OK) == 0; }

bool UnderCi() {
  const char* ci = getenv("CI");
  return ci != nullptr && std::string(ci) == "true";
}

std::string ReadFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool WaitForText(const std::filesystem::path& file, const std::string& text, Clock::duration patience) {
  // The whole file is reread on each 20ms pass, and the text is checked once more after the
  // deadline before giving up.
  for (const Clock::time_point deadline = Clock::now() + patience;; std::this_thread::sleep_for(20ms)) {
    if (ReadFile(file).find(text) != std::string::npos) return true;
    if (Clock::now() >= deadline) return false;
  }
}

namespace {

// Whether a server could listen on `port` now (with SO_REUSEADDR, as servers do).
bool Bindable(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  const int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address = Loopback(port);
  const bool ok = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return ok;
}

bool Accepts(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address = Loopback(port);
  const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return ok;
}

}  // namespace

std::optional<Server> StartServer(const std::filesystem::path& folder, int port, int tlsPort,
                                  const std::filesystem::path& certificate, const std::filesystem::path& key) {
  // Fixed ports get 20 attempts, with a wait for the old port to free between them; free ports get
  // 3 attempts, each with fresh ports.
  const bool fixedPorts = port != 0;
  for (int attempt = 0; attempt < (fixedPorts ? 20 : 3); ++attempt) {
    Server server;
    server.port = fixedPorts ? port : FreePort();
    // A TLS port is configured only when a certificate is given.
    server.tlsPort = certificate.empty() ? 0 : (fixedPorts ? tlsPort : FreePort());
    std::filesystem::create_directories(folder / "conf.d");
    std::ofstream config(folder / "ngircd.conf");
    config << "[Global]\nName = irc.zr2.test\nInfo = zr2chat test network\nListen = 127.0.0.1\n"
           << "Ports = " << server.port << "\nPassword = zr2-secret\nMotdPhrase = test network\n"
           << "PidFile = " << (folder / "ngircd.pid").string() << "\n"
           << "[Limits]\nMaxConnectionsIP = 0\nMaxPenaltyTime = 0\nMaxJoins = 0\n"
           << "[Options]\nPAM = no\nIdent = no\nDNS = no\nIncludeDir = " << (folder / "conf.d").string() << "\n";
    if (server.tlsPort != 0)
      config << "[SSL]\nCertFile = " << certificate.string() << "\nKeyFile = " << key.string()
             << "\nPorts = " << server.tlsPort << "\n";
    config.close();
    server.process = Process({ZR2_NGIRCD, "-n", "-f", (folder / "ngircd.conf").string()}, folder / "ngircd.log");
    // Gives up on this attempt early if ngircd exits, for example when its port is taken; success
    // is the first TCP connect accepted on the plain port.
    for (const Clock::time_point deadline = Clock::now() + 5s; Clock::now() < deadline;) {
      if (!server.process.Running()) break;
      // Returning moves the Process, which hands its pid over, so the local's destructor does not
      // kill the server.
      if (Accepts(server.port)) return server;
      std::this_thread::sleep_for(50ms);
    }
    server.process.Stop(SIGKILL, 1s);
    // The old server's port may still be closing.
    for (const Clock::time_point deadline = Clock::now() + 5s; fixedPorts && !Bindable(server.port);) {
      if (Clock::now() >= deadline) break;
      std::this_thread::sleep_for(20ms);
    }
  }
  return std::nullopt;
}

Client::~Client() { Close(); }

void Client::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  pending_.clear();
}

bool Client::Connect(int port, const std::string& nick, Clock::duration patience) {
  Close();
  // SOCK_CLOEXEC keeps the socket out of processes the test starts later.
  fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address = Loopback(port);
  if (connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return false;
  // The mark is taken before registering, so the welcome search covers only this connection's
  // replies; lines_ survives Close and reconnects.
  const size_t mark = lines_.size();
  Send("PASS zr2-secret");
  Send("NICK " + nick);
  Send("USER " + nick + " 0 * :test client");
  // 001 is the IRC welcome numeric; the spaces around the nick keep a longer nick from matching.
  const std::string welcome = " 001 " + nick + " ";
  return Find([&](const std::string& line) { return line.find(welcome) != std::string::npos; }, mark, patience)
      .has_value();
}

void Client::Send(const std::string& line) {
  const std::string wire = line + "\r\n";
  // Loops over partial sends; MSG_NOSIGNAL turns a closed peer into an error instead of SIGPIPE,
  // and on error the rest of the line is dropped.
  for (size_t sent = 0; sent < wire.size() && fd_ >= 0;) {
    const ssize_t n = send(fd_, wire.data() + sent, wire.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return;
    sent += static_cast<size_t>(n);
  }
}

bool Client::Join(const std::string& channel) {
  const size_t mark = Mark();
  Send("JOIN " + channel);
  // 366 ends the NAMES list that the server sends once a join succeeds.
  const std::string end = " 366 ";
  return Find(
             [&](const std::string& line) {
               return line.find(end) != std::string::npos && line.find(channel) != std::string::npos;
             },
             mark, 5s)
      .has_value();
}

size_t Client::Mark() {
  // Reads until 50ms pass with nothing new or the connection closes.
  while (ReadMore(Clock::now() + 50ms)) {
  }
  return lines_.size();
}

bool Client::ReadMore(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  if (fd_ < 0 || left <= 0) return false;
  pollfd fd{fd_, POLLIN, 0};
  if (poll(&fd, 1, static_cast<int>(left)) <= 0) return false;
  char buffer[8192];
  const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
  // recv returns 0 when the peer closed; Close also drops any partial line left in pending_.
  if (n <= 0) {
    Close();
    return false;
  }
  const Clock::time_point now = Clock::now();
  pending_.append(buffer, static_cast<size_t>(n));
  // A line split across reads stays in pending_ until its CR LF arrives; all lines from one read
  // share one arrival time.
  for (size_t end; (end = pending_.find("\r\n")) != std::string::npos; pending_.erase(0, end + 2)) {
    std::string line = pending_.substr(0, end);
    // PINGs are answered at once so the server does not drop a client that a test is only
    // watching.
    if (line.compare(0, 5, "PING ") == 0) Send("PONG " + line.substr(5));
    lines_.push_back({std::move(line), now});
  }
  return true;
}

std::optional<size_t> Client::Find(const std::function<bool(const std::string&)>& match, size_t from,
                                   Clock::duration patience) {
  const Clock::time_point deadline = Clock::now() + patience;
  for (size_t index = from;;) {
    for (; index < lines_.size(); ++index)
      if (match(lines_[index].raw)) return index;
    // Stops only when the socket is closed or the deadline has passed; a poll that returns early
    // for another reason just tries again.
    if (!ReadMore(deadline) && (fd_ < 0 || Clock::now() >= deadline)) return std::nullopt;
  }
}

std::optional<std::string> NoticeText(const std::string& raw, const std::string& nick, const std::string& target) {
  const std::string head = ":" + nick + "!";
  // For nick bot and target #a, ":bot!u@h NOTICE #a :hi" gives "hi"; the first blank must sit
  // right before NOTICE, so text inside the message cannot supply the match.
  if (raw.compare(0, head.size(), head) != 0) return std::nullopt;
  const std::string notice = " NOTICE " + target + " :";
  const size_t at = raw.find(notice);
  if (at == std::string::npos || raw.find(' ') != at) return std::nullopt;
  return raw.substr(at + notice.size());
}

std::string WithoutPrefix(const std::string& raw) {
  const size_t blank = raw.find(' ');
  // ":bot!u@h NOTICE #a :hi" becomes "NOTICE #a :hi"; a line without a leading colon is returned
  // unchanged.
  return raw[0] == ':' && blank != std::string::npos ? raw.substr(blank + 1) : raw;
}

namespace {

std::string Convert(const char* to, const char* from, const std::string& text) {
  // The buffer allows 4 bytes per input byte plus 16 for escape sequences; a result that does not
  // fit sets a failure code and yields the placeholder text.
  std::string out(text.size() * 4 + 16, '\0');
  UErrorCode error = U_ZERO_ERROR;
  const int32_t length = ucnv_convert(to, from, out.data(), static_cast<int32_t>(out.size()), text.data(),
                                      static_cast<int32_t>(text.size()), &error);
  if (U_FAILURE(error)) return "<conversion failed>";
  out.resize(static_cast<size_t>(length));
  return out;
}

}  // namespace

std::string ToJis(const std::string& utf8) { return Convert("ISO-2022-JP", "UTF-8", utf8); }
std::string FromJis(const std::string& jis) { return Convert("UTF-8", "ISO-2022-JP", jis); }

bool IsUtf8(const std::string& text) {
  UErrorCode error = U_ZERO_ERROR;
  int32_t length = 0;
  // A null buffer makes ICU only measure, which reports a buffer overflow even for valid input, so
  // only the invalid and illegal character codes mean the text is not UTF-8.
  u_strFromUTF8(nullptr, 0, &length, text.data(), static_cast<int32_t>(text.size()), &error);
  return error != U_INVALID_CHAR_FOUND && error != U_ILLEGAL_CHAR_FOUND;
}

}  // namespace irctest
