// Network ports written as addresses: "tcp://HOST:PORT" (a transparent serial device server:
// RTU bytes both ways), "modbus-tcp://HOST:PORT[#UNIT]" (a Modbus TCP gateway) and
// "rfc2217://HOST:PORT" (a device server whose line the tool sets over Telnet COM-port
// control). HOST is a name or IPv4 address of letters, digits, '.', '-' and '_', or an IPv6
// address in brackets; PORT is 1..65535; UNIT (modbus-tcp only) is 0..255 and replaces the
// station address as the MBAP unit. Nothing else is taken (no user, path or query), so a host
// from a settings file or the environment can only ever be a connection target.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace serial::net {

enum class LinkKind { RtuOverTcp, ModbusTcp, Rfc2217 };

struct NetAddress {
  LinkKind kind = LinkKind::RtuOverTcp;
  std::string host;  // without the brackets of an IPv6 address
  std::uint16_t port = 0;
  std::optional<std::uint8_t> unit;  // modbus-tcp only

  // The address as written back: "modbus-tcp://10.0.0.7:502#3".
  std::string Text() const;
  bool operator==(const NetAddress&) const = default;
};

// True when text starts like a network address (has "://"), whether or not it is a good one:
// such text is never a device path.
bool LooksLikeNetAddress(std::string_view text);

// The address text names; nullopt with why (one English sentence naming the fault) otherwise.
std::optional<NetAddress> ParseNetAddress(std::string_view text, std::string& why);

// Whether the far line's rate follows the tool's settings (only over RFC 2217).
inline bool LineFollowsTool(LinkKind kind) { return kind == LinkKind::Rfc2217; }

}  // namespace serial::net
