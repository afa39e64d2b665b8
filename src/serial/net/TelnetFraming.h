// An RFC 2217 serial device server: the bytes travel inside a Telnet stream (a data byte 0xFF
// doubled as IAC IAC, both ways) and the line is set with COM-PORT-OPTION (44)
// subnegotiations, which the server answers with the command code plus 100 and the value it
// applied.
//
// At the start the client offers WILL COM-PORT-OPTION, and BINARY and SUPPRESS-GO-AHEAD both
// ways; the server must agree (DO COM-PORT-OPTION) before the link counts as RFC 2217.
// Other options the server asks for are refused (WONT, DONT), each once. The server's
// notifications (line and modem state) are taken and dropped.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "serial/net/LinkFraming.h"

namespace serial::net::telnet {

inline constexpr std::uint8_t kIac = 255, kDont = 254, kDo = 253, kWont = 252, kWill = 251,
                              kSb = 250, kSe = 240;
inline constexpr std::uint8_t kBinary = 0, kSuppressGoAhead = 3, kComPortOption = 44;

// COM-PORT-OPTION commands from the client; the server answers with the code + 100.
enum class ComCommand : std::uint8_t {
  SetBaudRate = 1,
  SetDataSize = 2,
  SetParity = 3,
  SetStopSize = 4,
  SetControl = 5,
  PurgeData = 12,
};
inline constexpr std::uint8_t kServerOffset = 100;

// Values of SET-PARITY, SET-STOPSIZE, SET-CONTROL and PURGE-DATA.
inline constexpr std::uint8_t kParityNone = 1, kParityOdd = 2, kParityEven = 3;
inline constexpr std::uint8_t kStopOne = 1, kStopTwo = 2;
inline constexpr std::uint8_t kControlNoFlow = 1, kControlXonXoff = 2, kControlHardware = 3,
                              kControlDtrOn = 8, kControlDtrOff = 9, kControlRtsOn = 11,
                              kControlRtsOff = 12;
inline constexpr std::uint8_t kPurgeReceive = 1;

}  // namespace serial::net::telnet

namespace serial::net {

class TelnetFraming final : public LinkFraming {
 public:
  // What the client says first.
  static codec::Bytes Greeting();
  // IAC SB COM-PORT-OPTION command value... IAC SE, with 0xFF in the value doubled.
  static codec::Bytes Command(telnet::ComCommand command, std::span<const std::uint8_t> value);

  void FromTool(std::span<const std::uint8_t> bytes, codec::Bytes& wire) override;
  bool FromNetwork(std::span<const std::uint8_t> bytes, codec::Bytes& forTool,
                   codec::Bytes& reply) override;

  // Whether the server has agreed to COM-PORT-OPTION; false after it refused (Refused()).
  bool Agreed() const { return agreed_; }
  bool Refused() const { return refused_; }
  // The value of the server's last answer to command, cleared by Forget; nullopt before one.
  std::optional<codec::Bytes> Answer(telnet::ComCommand command) const;
  void Forget(telnet::ComCommand command);

 private:
  enum class State { Data, Iac, Verb, Sub, SubIac };
  void Negotiate(std::uint8_t verb, std::uint8_t option, codec::Bytes& reply);
  void SubnegotiationEnded();

  State state_ = State::Data;
  std::uint8_t verb_ = 0;
  codec::Bytes sub_;
  bool agreed_ = false;
  bool refused_ = false;
  std::array<bool, 256> answeredDo_{};    // options we answered a DO for
  std::array<bool, 256> answeredWill_{};  // options we answered a WILL for
  std::array<std::optional<codec::Bytes>, 32> answers_{};
};

}  // namespace serial::net
