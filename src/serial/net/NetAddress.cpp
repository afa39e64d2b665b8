/*
 * Converts between the written form of a network port and its parts. Parsing peels the text from
 * the outside in: the scheme first, then the unit after '#', then host and port, and each step
 * that fails fills why and gives up. Text puts the same parts together again, so a parsed address
 * can be written out and parsed to an equal one.
 */
#include "serial/net/NetAddress.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace serial::net {
namespace {

struct Scheme {
  std::string_view prefix;
  LinkKind kind;
};
constexpr std::array<Scheme, 3> kSchemes{{
    {"tcp://", LinkKind::RtuOverTcp},
    {"modbus-tcp://", LinkKind::ModbusTcp},
    {"rfc2217://", LinkKind::Rfc2217},
}};

std::string_view PrefixOf(LinkKind kind) {
  for (const Scheme& s : kSchemes) {
    if (s.kind == kind) return s.prefix;
  }
  return {};
}

bool IsDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<unsigned> Number(std::string_view text, unsigned lo, unsigned hi) {
  // Five digits at most keep the value at 99999 or below, so the conversion cannot overflow; a
  // sign or a blank fails IsDigits. Leading zeros pass: "00502" is 502.
  if (!IsDigits(text) || text.size() > 5) return std::nullopt;
  unsigned value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  if (value < lo || value > hi) return std::nullopt;
  return value;
}

bool IsHostChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '-' || c == '_';
}

bool IsIpv6Char(char c) {
  return (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || (c >= '0' && c <= '9') || c == ':' ||
         c == '.';
}

}  // namespace

std::string NetAddress::Text() const {
  std::string text(PrefixOf(kind));
  // Only an IPv6 host holds a colon, and without brackets its last group would read as the port:
  // "fe80::1" with port 502 becomes "[fe80::1]:502".
  text += host.find(':') != std::string::npos ? "[" + host + "]" : host;
  text += ":" + std::to_string(port);
  if (unit) text += "#" + std::to_string(*unit);
  return text;
}

bool LooksLikeNetAddress(std::string_view text) { return text.find("://") != std::string_view::npos; }

std::optional<NetAddress> ParseNetAddress(std::string_view text, std::string& why) {
  const std::string quoted = "\"" + std::string(text) + "\"";
  NetAddress address;
  const Scheme* scheme = nullptr;
  for (const Scheme& s : kSchemes) {
    // The match is case-sensitive, and no prefix begins with another, so at most one scheme fits.
    if (text.starts_with(s.prefix)) scheme = &s;
  }
  if (scheme == nullptr) {
    why = quoted + " is no network port: write tcp://HOST:PORT, modbus-tcp://HOST:PORT[#UNIT] "
          "or rfc2217://HOST:PORT";
    return std::nullopt;
  }
  address.kind = scheme->kind;
  std::string_view rest = text.substr(scheme->prefix.size());

  // The unit is cut off before the port is looked for; otherwise "502#3" would fail as a port
  // number.
  if (const auto hash = rest.find('#'); hash != std::string_view::npos) {
    if (address.kind != LinkKind::ModbusTcp) {
      why = quoted + ": only a modbus-tcp:// address takes a #UNIT";
      return std::nullopt;
    }
    const auto unit = Number(rest.substr(hash + 1), 0, 255);
    if (!unit) {
      why = quoted + ": the unit after # must be a number from 0 to 255";
      return std::nullopt;
    }
    address.unit = static_cast<std::uint8_t>(*unit);
    rest = rest.substr(0, hash);
  }

  std::string_view host;
  std::string_view portText;
  if (rest.starts_with("[")) {
    const auto close = rest.find(']');
    // The size test comes before the look at the character after the bracket, which may not exist.
    if (close == std::string_view::npos || close + 1 >= rest.size() || rest[close + 1] != ':') {
      why = quoted + ": an IPv6 address is written [ADDRESS]:PORT";
      return std::nullopt;
    }
    host = rest.substr(1, close - 1);
    portText = rest.substr(close + 2);
    if (host.empty() || !std::all_of(host.begin(), host.end(), IsIpv6Char)) {
      why = quoted + ": \"" + std::string(host) + "\" is not an IPv6 address";
      return std::nullopt;
    }
  } else {
    // With the last colon as the divider, an IPv6 address without brackets leaves colons in the
    // host, which IsHostChar then refuses.
    const auto colon = rest.rfind(':');
    if (colon == std::string_view::npos) {
      why = quoted + " names no TCP port: write HOST:PORT";
      return std::nullopt;
    }
    host = rest.substr(0, colon);
    portText = rest.substr(colon + 1);
    if (host.empty()) {
      why = quoted + " names no host";
      return std::nullopt;
    }
    if (host.size() > 253 || !std::all_of(host.begin(), host.end(), IsHostChar) ||
        host.front() == '-' || host.front() == '.') {
      why = quoted + ": \"" + std::string(host) + "\" is not a host name or address";
      return std::nullopt;
    }
  }
  const auto port = Number(portText, 1, 65535);
  if (!port) {
    why = quoted + ": the TCP port must be a number from 1 to 65535";
    return std::nullopt;
  }
  address.host = std::string(host);
  address.port = static_cast<std::uint16_t>(*port);
  return address;
}

}  // namespace serial::net
