// tw17-sim: a simulated TW17 module on a pseudo-terminal, or behind a serial device server or a
// Modbus TCP gateway on a TCP port of this host. Prints the slave's path (or the network
// address to give a tool) as the first line of standard output, logs frames to standard error, ends on SIGINT, SIGTERM or SIGHUP;
// SIGUSR1 clears the terminal's exclusive mode.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "platform/SteadyTickClock.h"
#include "sim/PtyServer.h"
#include "sim/TcpServer.h"
#include "sim/Tw17Model.h"
#include "version/Version.h"

namespace {

// Goes to standard output for --help and to standard error after a bad command line. The defaults
// and ranges it quotes are repeated by hand from the initializers and ParseOptions, so a change
// there needs one here.
constexpr const char* kUsage =
    "usage: tw17-sim [options]\n"
    "Serves a simulated TW17 module on a pseudo-terminal; prints the terminal's path first.\n"
    "  --link PATH      also make PATH a symbolic link to the terminal (removed on exit)\n"
    "  --station N      the module's station address, 1..247 (default 1)\n"
    "  --baud RATE      the module's rate: 300 600 1200 2400 4800 9600 19200 38400 57600\n"
    "                   115200 (default 9600); the module's 43000 and 56000 are refused, as\n"
    "                   a pseudo-terminal cannot be set to them\n"
    "  --parity P       none, odd or even (default none)\n"
    "  --stop S         1, 1.5 or 2 stop bits (default 1)\n"
    "  --delay MS       wait MS milliseconds more before each answer (default 0)\n"
    "  --delay-max MS   a slow module: each answer waits a delay drawn anew from --delay to\n"
    "                   MS (seeded by --seed)\n"
    "  --duplicate      send every answer twice, back to back\n"
    "  --also-station N  a second module at station N on the same bus (same line settings;\n"
    "                   seed + 1)\n"
    "  --auto-phase MS  the first automatic frame MS milliseconds after power-up instead of\n"
    "                   one interval\n"
    "  --strict-timing  drop a request whose bytes are more than 1.5 characters (750 us above\n"
    "                   19200 baud) apart, as a standard RTU slave does (default: the\n"
    "                   module's own, lenient framing)\n"
    "  --sensor-error   report an open sensor (0xF800 for the temperatures)\n"
    "  --echo           echo every byte received as the tool sends it, before answering,\n"
    "                   like an RS-485 adapter that hears its own transmitter (logged as\n"
    "                   \"echo\")\n"
    "  --auto-send N    automatic sending on from power-up, every N tenths of a second\n"
    "                   (1..255; default off)\n"
    "  --auto-protocol P  the automatic frames' protocol: 1 (temperature) or 2 (registers 0\n"
    "                   to 4); default 1\n"
    "  --seed N         seed of the measurement noise and the hardware ID (default 1)\n"
    "  --reset-window-ms N  how long after power-up the module takes a reset of its\n"
    "                   communication settings, in milliseconds (default 2000)\n"
    "  --power-on-after MS  switch the module on MS milliseconds after the start (it is\n"
    "                   deaf until then; default 0)\n"
    "  --tcp PORT       serve on 127.0.0.1:PORT (0: any free port) instead of a pty, as a\n"
    "                   transparent serial device server (RTU bytes over TCP); prints\n"
    "                   tcp://127.0.0.1:PORT first\n"
    "  --modbus-tcp PORT  the same as a Modbus TCP gateway (MBAP frames); prints\n"
    "                   modbus-tcp://127.0.0.1:PORT first\n"
    "  --gateway-timeout MS  how long the gateway waits for the module before it answers\n"
    "                   exception 0B (gateway target failed to respond); default 1000\n"
    "  --drop-after N   over TCP: close the connection halfway through the answer after\n"
    "                   the N-th, once (to see a tool lose its link mid-reply)\n"
    "  --help           show this text\n"
    "  --version        show the program's version\n"
    "Timing: the tool's bytes reach the module, and the module's bytes the tool, one\n"
    "character apart at the line's rate (10, 11 or 12 bits a byte); an answer begins 3.5\n"
    "characters (1.75 ms above 19200 baud) after the request's last byte, plus --delay. A\n"
    "pseudo-terminal carries no parity: a module with --parity odd or even also answers a\n"
    "tool set to another parity.\n"
    "Over TCP the server's line is the module's at start-up, as a device server is set up\n"
    "once: a module told to change its rate is not heard any more. One connection at a\n"
    "time; the next one is served when it ends.\n"
    "The terminal stays open between the tool's sessions. A tool that ends without clearing\n"
    "exclusive mode (TIOCEXCL) leaves every later open refused; send SIGUSR1\n"
    "(kill -USR1 <pid>) to clear it.\n";

// The command line as parsed. main later completes run with the seed and the second module, both
// derived from module, so those two fields hold no useful value until then.
struct Options {
  sim::ModuleConfig module;
  std::string link;
  sim::PtyServer::RunOptions run;
  std::optional<sim::TcpServer::Mode> network;  // served on a TCP port instead of a pty
  std::uint16_t tcpPort = 0;
  // Read by ServeTcp alone, like dropAfter; the pty path takes no notice of either.
  std::uint32_t gatewayTimeoutMs = 1000;
  int dropAfter = 0;
  std::uint16_t alsoStation = 0;  // a second module's station; 0: none
  bool help = false;
  bool version = false;
};

// Accepts a decimal number only if it fills the whole text and lies in lo..hi, both ends included.
// from_chars stops at the first character that does not fit, so "12x" yields 12 with end short of
// the text and is refused by the second test. Empty text, a leading space or plus sign and a
// number too large for long long are refused through ec or end as well.
std::optional<long long> ParseNumber(std::string_view text, long long lo, long long hi) {
  long long value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < lo || value > hi) {
    return std::nullopt;
  }
  return value;
}

// nullopt with a message on standard error for a bad command line.
std::optional<Options> ParseOptions(int argc, char** argv) {
  // Options without a value are dealt with first and go straight to the next argument; the rest
  // share the value fetched below. A repeated option overrides its earlier value. --help and
  // --version only set a flag, so a bad argument after them still fails the whole command line.
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help") {
      options.help = true;
      continue;
    }
    if (arg == "--version") {
      options.version = true;
      continue;
    }
    if (arg == "--sensor-error") {
      options.module.sensorError = true;
      continue;
    }
    if (arg == "--echo") {
      options.run.echo = true;
      continue;
    }
    if (arg == "--duplicate") {
      options.run.duplicate = true;
      continue;
    }
    if (arg == "--strict-timing") {
      options.run.strictTiming = true;
      continue;
    }
    // Has to come before the ++i below: argv[argc] is a null pointer, from which no string_view
    // may be built.
    if (i + 1 >= argc) {
      std::cerr << "tw17-sim: " << (arg.starts_with("--") ? "missing value for " : "unknown argument ")
                << arg << '\n';
      return std::nullopt;
    }
    const std::string_view value = argv[++i];
    bool ok = true;
    if (arg == "--link") {
      options.link = std::string(value);
      // An empty link path stands for "no link asked for" in the rest of the program, so it cannot
      // be given as a value.
      ok = !options.link.empty();
    } else if (arg == "--station") {
      const auto n = ParseNumber(value, 1, 247);
      if (n) options.module.station = static_cast<std::uint16_t>(*n);
      ok = n.has_value();
    } else if (arg == "--baud") {
      // The upper bound keeps the number within what the casts to int32_t below can hold. Which
      // rates are valid is decided by BaudIndexOf, not by this range.
      const auto n = ParseNumber(value, 1, INT_MAX);
      const auto index = n ? sim::BaudIndexOf(static_cast<std::int32_t>(*n)) : std::nullopt;
      // A rate the module knows but a pseudo-terminal cannot be set to gets a message of its own;
      // a rate unknown to the module leaves index empty and ends as a plain bad value.
      if (index && !sim::PtyServer::Carries(static_cast<std::int32_t>(*n))) {
        std::cerr << "tw17-sim: a pseudo-terminal cannot be set to " << value
                  << " baud, so no tool could reach the module there\n";
        return std::nullopt;
      }
      if (index) options.module.baudIndex = *index;
      ok = index.has_value();
    } else if (arg == "--parity") {
      if (value == "none") options.module.parity = sim::Parity::None;
      else if (value == "odd") options.module.parity = sim::Parity::Odd;
      else if (value == "even") options.module.parity = sim::Parity::Even;
      else ok = false;
    } else if (arg == "--stop") {
      if (value == "1") options.module.stop = sim::StopBits::One;
      else if (value == "1.5") options.module.stop = sim::StopBits::OneAndHalf;
      else if (value == "2") options.module.stop = sim::StopBits::Two;
      else ok = false;
    } else if (arg == "--delay") {
      const auto n = ParseNumber(value, 0, 600000);
      if (n) options.run.replyDelayMs = static_cast<std::uint32_t>(*n);
      ok = n.has_value();
    } else if (arg == "--delay-max") {
      const auto n = ParseNumber(value, 0, 600000);
      if (n) options.run.replyDelayMaxMs = static_cast<std::uint32_t>(*n);
      ok = n.has_value();
    } else if (arg == "--also-station") {
      const auto n = ParseNumber(value, 1, 247);
      if (n) options.alsoStation = static_cast<std::uint16_t>(*n);
      ok = n.has_value();
    } else if (arg == "--auto-phase") {
      // 25500 ms is 255 tenths of a second, the longest interval --auto-send takes.
      const auto n = ParseNumber(value, 1, 25500);
      if (n) options.module.autoSendPhaseMs = static_cast<std::uint32_t>(*n);
      ok = n.has_value();
    } else if (arg == "--reset-window-ms") {
      const auto n = ParseNumber(value, 0, 600000);
      if (n) options.module.resetWindowMs = static_cast<std::uint32_t>(*n);
      ok = n.has_value();
    } else if (arg == "--auto-send") {
      const auto n = ParseNumber(value, 1, 255);
      if (n) options.module.autoSendInterval = static_cast<std::uint16_t>(*n);
      ok = n.has_value();
    } else if (arg == "--auto-protocol") {
      const auto n = ParseNumber(value, 1, 2);
      // The command line counts the protocols from 1, the module's setting from 0: --auto-protocol
      // 2 stores 1.
      if (n) options.module.autoSendProtocol = static_cast<std::uint16_t>(*n - 1);
      ok = n.has_value();
    } else if (arg == "--power-on-after") {
      const auto n = ParseNumber(value, 0, 600000);
      if (n) options.module.powerOnAfterMs = static_cast<std::uint32_t>(*n);
      ok = n.has_value();
    } else if (arg == "--tcp" || arg == "--modbus-tcp") {
      // 0 is let through on purpose: it asks for any free port, and the address printed later
      // comes from the server, not from this number.
      const auto n = ParseNumber(value, 0, 65535);
      if (n) options.tcpPort = static_cast<std::uint16_t>(*n);
      options.network = arg == "--tcp" ? sim::TcpServer::Mode::RtuOverTcp : sim::TcpServer::Mode::ModbusTcp;
      ok = n.has_value();
    } else if (arg == "--gateway-timeout") {
      const auto n = ParseNumber(value, 1, 600000);
      if (n) options.gatewayTimeoutMs = static_cast<std::uint32_t>(*n);
      ok = n.has_value();
    } else if (arg == "--drop-after") {
      const auto n = ParseNumber(value, 1, 1000000);
      if (n) options.dropAfter = static_cast<int>(*n);
      ok = n.has_value();
    } else if (arg == "--seed") {
      // The bound is the largest 32-bit value, so the cast below loses nothing; it takes a long
      // long to hold it before the check.
      const auto n = ParseNumber(value, 0, 0xFFFFFFFFLL);
      if (n) options.module.seed = static_cast<std::uint32_t>(*n);
      ok = n.has_value();
    } else {
      std::cerr << "tw17-sim: unknown option " << arg << '\n';
      return std::nullopt;
    }
    // One refusal for every option above. A rejected number was not stored, and the options
    // gathered so far are dropped with it.
    if (!ok) {
      std::cerr << "tw17-sim: bad value for " << arg << ": " << value << '\n';
      return std::nullopt;
    }
  }
  // Checked after the loop, so the answer does not depend on which of the two options came first.
  if (options.network && !options.link.empty()) {
    std::cerr << "tw17-sim: --link makes a link to a pty; over TCP there is none\n";
    return std::nullopt;
  }
  return options;
}

// Set by main before the first handler is installed and not changed afterwards, so a handler finds
// a valid descriptor whenever it runs.
int gControlWrite = -1;  // write end of the self-pipe; only the signal handlers write it

// Runs inside a signal handler, so it is limited to write, which is async-signal-safe; no stream
// or allocation may be added. errno is put back because the signal may have struck between a
// failed call and the code that reads its error. The pipe does not block: if it is full, the byte
// is dropped rather than the program hung, and the result is ignored for want of anything a
// handler could do about it.
void Request(char request) {
  const int saved = errno;
  [[maybe_unused]] const ssize_t n = write(gControlWrite, &request, 1);
  errno = saved;
}

// The two handlers differ only in the byte they send, by which the reader of the pipe tells a
// request to stop from one to clear exclusive mode.
extern "C" void OnStopSignal(int) { Request(sim::PtyServer::kStopRequest); }
extern "C" void OnReleaseSignal(int) { Request(sim::PtyServer::kReleaseRequest); }

// Links path to target, replacing a stale link; refuses to replace anything else.
bool MakeLink(const std::string& path, const std::string& target) {
  struct stat st {};
  // lstat looks at the link itself. stat would follow it, and a link left behind by a terminal
  // that is gone would seem not to exist.
  if (lstat(path.c_str(), &st) == 0) {
    if (!S_ISLNK(st.st_mode)) {
      std::cerr << "tw17-sim: " << path << " exists and is not a symbolic link\n";
      return false;
    }
    // symlink does not replace an existing name but fails with EEXIST, so the old link has to go
    // first.
    unlink(path.c_str());
  }
  if (symlink(target.c_str(), path.c_str()) != 0) {
    std::cerr << "tw17-sim: cannot link " << path << ": " << std::strerror(errno) << '\n';
    return false;
  }
  return true;
}

// Removes the link only while it still points at our terminal.
void RemoveLink(const std::string& path, const std::string& target) {
  // readlink writes no terminating zero, so the text is compared by the length it returns.
  char buffer[PATH_MAX];
  const ssize_t n = readlink(path.c_str(), buffer, sizeof buffer - 1);
  // The name is gone or no longer a symbolic link; either way there is nothing of ours to remove.
  if (n < 0) return;
  // Another simulator started with the same --link may have pointed it at its own terminal in the
  // meantime; that link is left in place.
  if (std::string_view(buffer, static_cast<std::size_t>(n)) == target) unlink(path.c_str());
}

// Serves the model on a TCP port until Run returns, and gives back the exit status for main.
// options.network is dereferenced without a test, so the caller must have seen that it is set.
// controlFd is the read end of the self-pipe, through which the signals end the run.
int ServeTcp(const Options& options, sim::Tw17Model& model, int controlFd) {
  std::string error;
  auto server = sim::TcpServer::Create(*options.network, options.tcpPort, error);
  if (!server) {
    std::cerr << "tw17-sim: " << error << '\n';
    return 1;
  }
  // Flushed at once: standard output into a pipe is buffered, and a script waiting for the first
  // line would otherwise not see it while the server runs.
  std::cout << server->Address() << '\n' << std::flush;
  std::cerr << "tw17-sim: station " << int{model.ActiveStation()} << " at "
            << sim::Describe(model.ActiveLine()) << ", hardware ID "
            << *model.Register(sim::reg::kHardwareId)
            << (options.module.sensorError ? ", sensor open" : "") << ", serving "
            << server->Address()
            << (*options.network == sim::TcpServer::Mode::ModbusTcp ? " as a Modbus TCP gateway"
                                                                   : " as a serial device server")
            << (options.run.strictTiming ? ", strict timing" : "") << '\n';
  sim::TcpServer::Options run;
  // Carries the echo, delays, strict timing, seed and second module over in one piece, so these
  // options act alike on a pty and over TCP. The two fields set below exist for TCP alone.
  run.wire = options.run;
  run.gatewayTimeoutMs = options.gatewayTimeoutMs;
  run.dropAfter = options.dropAfter;
  const int status = server->Run(model, controlFd, run, std::cerr);
  std::cerr << "tw17-sim: stopped\n";
  return status;
}

}  // namespace

// Exits with 2 for a bad command line, 1 when the pipe, the server or the link cannot be set up, 0
// after --help or --version, and otherwise with what Run returns. The order matters: pipe, then
// handlers, then model, then server, so that a signal already has somewhere to go when the address
// is printed.
int main(int argc, char** argv) {
  auto options = ParseOptions(argc, argv);
  if (!options) {
    std::cerr << kUsage;
    return 2;
  }
  if (options->help) {
    std::cout << kUsage;
    return 0;
  }
  if (options->version) {
    std::cout << version::VersionLine("tw17-sim");
    return 0;
  }

  int pipeFds[2];
  if (pipe(pipeFds) != 0) {
    std::cerr << "tw17-sim: pipe: " << std::strerror(errno) << '\n';
    return 1;
  }
  for (int fd : pipeFds) {
    // Neither end may block: the handlers must not wait on a full pipe, nor a reader on an empty
    // one.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    // Keeps the pipe out of any program this process might execute.
    fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
  // Must precede the sigaction calls: a handler that ran earlier would write to descriptor -1 and
  // its request would be lost.
  gControlWrite = pipeFds[1];
  // Zeroed, so sa_flags holds no SA_RESTART: a blocking call struck by one of these signals can
  // return with EINTR, and the code running then has to expect that.
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
  action.sa_handler = OnReleaseSignal;
  sigaction(SIGUSR1, &action, nullptr);
  // A write to a connection the other side has closed then fails with EPIPE instead of killing the
  // process.
  signal(SIGPIPE, SIG_IGN);

  sim::Tw17Model model(options->module, platform::SteadyTicks());
  // Completed in a copy and stored back, after which both ways of serving read the same finished
  // options. With --seed 5 --also-station 7 the drawn delays use seed 5, the first module 5 and
  // the second 6.
  Options served = *options;
  served.run.seed = options->module.seed;
  if (options->alsoStation != 0) {
    // Copied whole, so the second module shares the line settings, automatic sending, sensor state
    // and power-up delay of the first. Only the station and the seed differ; the seed also feeds
    // the hardware ID and the noise.
    sim::ModuleConfig second = options->module;
    second.station = options->alsoStation;
    second.seed = options->module.seed + 1;
    served.run.second = second;
  }
  options = served;
  std::string error;
  // Leaves before any terminal or link is made, so nothing below needs to consider the network
  // case.
  if (options->network) return ServeTcp(*options, model, pipeFds[0]);
  auto server = sim::PtyServer::Create(model.ActiveLine(), error);
  if (!server) {
    std::cerr << "tw17-sim: " << error << '\n';
    return 1;
  }
  // Made before the path is printed, so that whoever waits for the first line finds the link in
  // place. MakeLink has already said why it failed.
  if (!options->link.empty() && !MakeLink(options->link, server->SlavePath())) return 1;

  // The path alone goes to standard output; all the messages go to standard error, so a script can
  // take the path without sorting lines.
  std::cout << server->SlavePath() << '\n' << std::flush;
  std::cerr << "tw17-sim: station " << int{model.ActiveStation()} << " at "
            << sim::Describe(model.ActiveLine()) << ", hardware ID "
            << *model.Register(sim::reg::kHardwareId)
            << (options->module.sensorError ? ", sensor open" : "") << ", serving "
            << server->SlavePath() << (options->link.empty() ? "" : " as " + options->link)
            << (options->run.strictTiming ? ", strict timing" : "") << '\n';
  // Without parity on the module there is nothing the terminal could fail to show, hence both
  // conditions.
  if (model.ActiveLine().parity != sim::Parity::None && !server->ShowsParity()) {
    std::cerr << "tw17-sim: warning: this pseudo-terminal carries no parity, so the module at "
              << sim::Describe(model.ActiveLine())
              << " also answers a tool set to another parity (a real line would not)\n";
  }

  const int status = server->Run(model, pipeFds[0], options->run, std::cerr);
  // No return lies between MakeLink and this line, so the link goes whenever Run returns. An early
  // exit added in between would have to remove it too. The server is still alive here, as its path
  // is what the link is compared with.
  if (!options->link.empty()) RemoveLink(options->link, server->SlavePath());
  std::cerr << "tw17-sim: stopped\n";
  return status;
}
