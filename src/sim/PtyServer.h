// Serves a Tw17Model on a pseudo-terminal (POSIX). The tool opens the slave side like a serial
// port; the server reads and writes the master side. It keeps a descriptor of the slave open
// for its whole life, so the pty survives the tool's closes and the server can read the line
// settings the tool last set: bytes are handed to the model only when those settings match the
// module's (LineMatches) as far as the pty shows them, and frames the module sends are
// delivered only when they match too (a mismatched frame would arrive as garbage; it is dropped
// and logged instead).
//
// A pty carries bytes at no speed at all, so the server times them as a wire would, through a
// WireLink (WireLink.h): the tool's bytes reach the model a character apart, the module's frames
// are written byte by byte at its framing and rate, a reply beginning t3.5 plus the reply delay
// after the request's last byte; strict timing and the echo as told there.
//
// Logged to the given stream in hexadecimal: every frame the module takes in ("rx "), each as a
// whole however the bytes came, and every frame that goes out ("tx ", "tx auto ", "echo ") once
// its last byte is out; bytes refused for the line settings or a reboot are logged as they
// were read, and a frame dropped for its timing as "rx dropped".
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>

#include "sim/Tw17Model.h"
#include "sim/WireLink.h"

namespace sim {

class PtyServer {
 public:
  // Makes the pty (posix_openpt, grantpt, unlockpt), opens and keeps its slave, and puts the
  // slave into raw mode at the module's settings. nullopt with a reason on failure.
  static std::optional<PtyServer> Create(const LineSettings& initialLine, std::string& error);

  PtyServer(PtyServer&& other) noexcept;
  PtyServer& operator=(PtyServer&&) = delete;
  PtyServer(const PtyServer&) = delete;
  ~PtyServer();

  // Whether the pty can be set to this rate (it has a termios speed code for it).
  static bool Carries(std::int32_t baud);

  const std::string& SlavePath() const { return slavePath_; }

  using RunOptions = WireLink::Options;

  // Serves until a stop request arrives on controlFd (the signal self-pipe: kStopRequest, or
  // its end) or the pty fails. kReleaseRequest clears the terminal's exclusive mode and serves
  // on. Returns 0 after a stop request, 1 after a failure of the pty.
  static constexpr char kStopRequest = 's';
  static constexpr char kReleaseRequest = 'x';
  int Run(Tw17Model& model, int controlFd, const RunOptions& options, std::ostream& log);

  // Clears exclusive mode (TIOCEXCL) on the terminal. Our own slave keeps the pty alive, so a
  // tool that ended without clearing it would otherwise lock every later open out.
  bool ClearExclusive() const;

  // The host's settings as the slave's terminal settings show them now.
  HostLine ReadHostLine() const;

  // Whether the pty keeps the parity the tool sets (a Linux pty does not).
  bool ShowsParity() const { return showsParity_; }

 private:
  PtyServer(int master, int slave, std::string slavePath);

  class Writer;

  int master_ = -1;
  int slave_ = -1;
  std::string slavePath_;
  // Which framing fields the pty keeps, found by trying at start-up; what it drops (a Linux
  // pty drops parity and data bits) cannot be checked and is taken as matching.
  bool showsParity_ = false;
  bool showsStopBits_ = false;
  bool showsDataBits_ = false;
};

}  // namespace sim
