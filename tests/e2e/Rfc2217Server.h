// python3-serial's RFC 2217 server example in front of a pty (tests/sim/rfc2217_pty_server.py,
// which only keeps the pty's missing modem lines from ending its connections): an independent
// server for the tool's rfc2217:// links. Started on a TCP port of 127.0.0.1's host, killed when
// the object goes. It listens a moment after the start: a connection refused then is worth a
// retry.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

extern char** environ;

namespace e2e {

// A TCP port of 127.0.0.1 free a moment ago, for a server to listen on.
inline std::uint16_t FreeTcpPort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof a;
  bind(fd, reinterpret_cast<sockaddr*>(&a), size);
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size);
  close(fd);
  return ntohs(a.sin_port);
}

class Rfc2217Server {
 public:
  Rfc2217Server(const std::string& pty, std::uint16_t port) {
    std::vector<std::string> args{"/usr/bin/python3", TW17_RFC2217_SERVER, "-p", std::to_string(port), pty};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Rfc2217Server() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  Rfc2217Server(const Rfc2217Server&) = delete;
  Rfc2217Server& operator=(const Rfc2217Server&) = delete;
  bool Started() const { return pid_ > 0; }
  // Whether python3-serial (scripts/lib.sh installs it) brought its example.
  static bool Present() {
    return access("/usr/share/doc/python3-serial/examples/rfc2217_server.py", R_OK) == 0;
  }

 private:
  pid_t pid_ = -1;
};

}  // namespace e2e
