// register (raw holding registers, for addresses the catalogue does not name and firmware this
// tool does not know yet) and scan (every station that answers on a line of several modules).
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "cli/Json.h"
#include "cli/Session.h"
#include "codec/FrameCodec.h"
#include "detect/Search.h"
#include "serial/Global.h"

namespace cli {

namespace {

// A register address or value: decimal, or hexadecimal after 0x.
std::optional<long long> ParseNumberText(std::string_view text, long long min, long long max) {
  // At most four hex digits are let through, so std::stoll can neither overflow nor throw: "0x1F"
  // gives 31, while "0x" and "0x10000" give nullopt. A sign after 0x is refused too, so negative
  // values can be given in decimal only.
  if (text.starts_with("0x") || text.starts_with("0X")) {
    text.remove_prefix(2);
    if (text.empty() || text.size() > 4 || text.find_first_not_of("0123456789abcdefABCDEF") !=
                                               std::string_view::npos) {
      return std::nullopt;
    }
    const long long value = std::stoll(std::string(text), nullptr, 16);
    return value >= min && value <= max ? std::optional(value) : std::nullopt;
  }
  return ParseWhole(text, min, max);
}

// Always four digits, so 26 becomes "0x001A". The text and its terminator take 7 of the 8 bytes.
std::string Hex4(std::uint16_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%04X", value);
  return text;
}

// Float is the one format that takes two registers a value; RegisterRead steps through the block
// accordingly.
enum class Format { Dec, Hex, Signed, Float };

// One value of a block: one register, or two for a float.
JsonValue FormatValue(Format format, std::uint16_t first, std::uint16_t second, bool lowFirst,
                      std::string& text) {
  // Each case fills text for the terminal and returns the value for JSON. Hex is a string in both;
  // the others are JSON numbers. Register 0xFFFF shows as 65535, 0xFFFF or -1 for Dec, Hex and
  // Signed.
  switch (format) {
    case Format::Dec:
      text = std::to_string(first);
      return first;
    case Format::Hex:
      text = Hex4(first);
      return text;
    case Format::Signed:
      text = std::to_string(static_cast<std::int16_t>(first));
      return static_cast<std::int16_t>(first);
    case Format::Float: {
      // The two registers form one 32-bit pattern. For 1.0, which is 0x3F800000, high-first
      // expects 0x3F80 then 0x0000, and low-first expects 0x0000 then 0x3F80.
      const std::uint32_t bits = lowFirst ? (std::uint32_t{second} << 16) | first
                                          : (std::uint32_t{first} << 16) | second;
      float value = 0;
      // Copying the bytes reinterprets the pattern as a float without breaking the aliasing rules,
      // as a pointer cast would.
      std::memcpy(&value, &bits, sizeof value);
      char buffer[32];
      // Nine significant digits are enough to tell any two float values apart, so the text can be
      // turned back into the same bits.
      std::snprintf(buffer, sizeof buffer, "%.9g", static_cast<double>(value));
      text = buffer;
      if (!std::isfinite(value)) return nullptr;  // JSON has no NaN or infinity
      return static_cast<double>(value);
    }
  }
  return nullptr;
}

// The operand is ADDRESS or ADDRESS:COUNT. "0x10:4" reads registers 16 to 19, and without a colon
// substr takes the whole operand and the count stays 1. Options are all checked before the port is
// opened.
int RegisterRead(Context& c, std::string_view operand) {
  const auto colon = operand.find(':');
  const auto address = ParseNumberText(operand.substr(0, colon), 0, 0xFFFF);
  if (!address) return UsageError(c, "\"" + std::string(operand) + "\": ADDRESS is 0 to 65535 or 0x0000 to 0xFFFF");
  long long count = 1;
  if (colon != std::string_view::npos) {
    const auto n = ParseWhole(operand.substr(colon + 1), 1, 125);
    if (!n) return UsageError(c, "\"" + std::string(operand) + "\": COUNT is 1 to 125 registers");
    count = *n;
  }
  // The sum is one past the last register, so 0xFFFF with a count of 1 gives exactly 0x10000 and
  // is allowed, while a count of 2 is refused.
  if (*address + count > 0x10000) return UsageError(c, "the block runs past address 0xFFFF");
  Format format = Format::Dec;
  if (const auto f = c.args.Get("format")) {
    if (*f == "dec") format = Format::Dec;
    else if (*f == "hex") format = Format::Hex;
    else if (*f == "signed") format = Format::Signed;
    else if (*f == "float") format = Format::Float;
    else return UsageError(c, "--format " + *f + ": dec, hex, signed or float");
  }
  bool lowFirst = false;
  if (const auto order = c.args.Get("word-order")) {
    if (*order != "high-first" && *order != "low-first") {
      return UsageError(c, "--word-order " + *order + ": high-first or low-first");
    }
    lowFirst = *order == "low-first";
    if (format != Format::Float) return UsageError(c, "--word-order goes with --format float");
  }
  // An odd count would leave the last float without its second register, and the loop below would
  // read past the data of the reply.
  if (format == Format::Float && count % 2 != 0) {
    return UsageError(c, "--format float takes two registers a value: give an even COUNT");
  }
  SessionRef session;
  if (const auto status = OpenSession(c, session)) return *status;
  // Station 0 is the broadcast address, which no module answers. The check comes after OpenSession
  // because the station is taken from the session's settings, not just from an option.
  if (session->Settings().station == 0) return UsageError(c, "a read needs a station 1 to 247");

  // A Modbus "read holding registers" request: station, function 3, address and count, high bytes
  // first. The high byte of the count is a plain 0 because the count is at most 125. The CRC is
  // appended last, over all the bytes before it.
  codec::Bytes request{session->Settings().station, 0x03,
                       static_cast<std::uint8_t>(*address >> 8),
                       static_cast<std::uint8_t>(*address & 0xFF), 0,
                       static_cast<std::uint8_t>(count)};
  codec::AppendCRC(request);
  // One or five registers come back in the shape of an automatic frame: held off first (a block
  // that holds the automatic sending register itself is read as it stands).
  const bool holdsAutoSend = *address <= device::registers::kAutoSend &&
                             device::registers::kAutoSend < *address + count;
  std::optional<client::Result> unanswered;
  // If holding off automatic sending yields a result, that result stands in for the reply and the
  // request is not sent. Other counts go straight to Transact.
  if ((count == 1 || count == 5) && !holdsAutoSend) unanswered = session->HoldAutoSend();
  const client::Result result = unanswered ? *unanswered : session->Client().Transact(request);
  // The size is checked before any data byte is used: station, function and byte count in front,
  // two CRC bytes behind, and two bytes a register. Five registers make 15 bytes. A reply of
  // another length is reported as a mismatch even though the exchange itself was Ok.
  const bool whole = result.Ok() && result.reply.size() == 5 + 2 * static_cast<std::size_t>(count);
  JsonValue json{{"ok", whole},
                 {"port", session->Settings().port.name},
                 {"station", session->Settings().station},
                 {"time", c.env.UtcTimestamp()}};
  if (!whole) {
    const std::string why =
        result.Ok() ? "the reply holds another number of registers" : client::Explain(result);
    if (c.json) {
      json["error"] = ErrorObject(result.Ok() ? "mismatch" : ErrorCode(result), why);
      c.env.Out() << JsonLine(json);
    } else {
      c.env.Err() << "tw17ctl register: " << why << " at " << session->Where() << "\n";
    }
    return kExitFailed;
  }
  JsonValue values = JsonValue::array();
  const int step = format == Format::Float ? 2 : 1;
  for (long long i = 0; i < count; i += step) {
    // Register k starts at byte 3 + 2k, after the three leading bytes, high byte first. Bytes 0x01
    // and 0x02 at positions 3 and 4 give word(0) = 0x0102, or 258.
    const auto word = [&](long long k) {
      return static_cast<std::uint16_t>((result.reply[3 + 2 * k] << 8) | result.reply[4 + 2 * k]);
    };
    const auto at = static_cast<std::uint16_t>(*address + i);
    std::string text;
    // The second word is looked up for floats only; for a single register i + 1 could lie past the
    // block.
    JsonValue value = FormatValue(format, word(i), step == 2 ? word(i + 1) : 0, lowFirst, text);
    JsonValue raw = JsonValue::array();
    for (int k = 0; k < step; ++k) raw.push_back(word(i + k));
    // raw is a plain number for one register and an array of two for a float, in the order they
    // were read, whatever the word order.
    values.push_back({{"address", Hex4(at)}, {"value", value}, {"raw", step == 1 ? raw[0] : raw}});
    if (!c.json) c.env.Out() << Hex4(at) << "  " << std::to_string(at) << "  " << text << "\n";
  }
  json["values"] = values;
  if (c.json) c.env.Out() << JsonLine(json);
  return kExitOk;
}

// Writes one register and reads it back to confirm. The operand is split at the first equals sign,
// and both halves are checked before the port is opened.
int RegisterWrite(Context& c, std::string_view operand) {
  const auto eq = operand.find('=');
  if (eq == std::string_view::npos) return UsageError(c, "give ADDRESS=VALUE");
  const auto address = ParseNumberText(operand.substr(0, eq), 0, 0xFFFF);
  if (!address) return UsageError(c, "\"" + std::string(operand) + "\": ADDRESS is 0 to 65535 or 0x0000 to 0xFFFF");
  const std::string_view text = operand.substr(eq + 1);
  auto value = ParseNumberText(text, -32768, 65535);
  if (!value) {
    return UsageError(c, "\"" + std::string(operand) +
                             "\": VALUE is 0 to 65535, -32768 to -1, or 0x0000 to 0xFFFF");
  }
  // A negative value is sent as its 16-bit two's complement: -1 becomes 0xFFFF and -32768 becomes
  // 0x8000. The read-back is compared with this form, not with the number as typed.
  const auto raw = static_cast<std::uint16_t>(*value & 0xFFFF);
  SessionRef session;
  if (const auto status = OpenSession(c, session)) return *status;
  const std::uint8_t station = session->Settings().station;
  const client::Result written = session->Client().Write(station, static_cast<std::uint16_t>(*address), raw);
  std::optional<client::Result> back;
  // back stays empty when the write failed or went to station 0, since a broadcast gets no reply
  // and cannot be read back.
  if (written.Ok() && station != 0) {
    // Automatic sending is held off so that its frames do not mix with the read-back. When its own
    // register was just written the hold is skipped, and that register is read as it stands.
    if (*address != device::registers::kAutoSend) session->HoldAutoSend();
    back = session->Client().Read(station, static_cast<std::uint16_t>(*address));
  }
  const bool verified = back && back->Ok() && back->Value() == raw;
  // A broadcast counts as done once it is sent; any other write must also read back the same
  // value. In JSON, verified stays false for a broadcast although ok is true.
  const bool ok = written.Ok() && (station == 0 || verified);
  std::string why;
  if (!written.Ok()) why = client::Explain(written);
  else if (back && !back->Ok()) why = "read-back: " + client::Explain(*back);
  else if (back && !verified) why = "read back " + Hex4(back->Value()) + ", not the value written";
  if (c.json) {
    JsonValue json{{"ok", ok}, {"address", Hex4(static_cast<std::uint16_t>(*address))},
                   {"raw", raw}, {"written", written.Ok()}, {"verified", verified},
                   {"time", c.env.UtcTimestamp()}};
    if (!ok) {
      // back can be dereferenced here: ok is false and the write succeeded, so the station is not
      // 0 and the read-back was made.
      json["error"] = ErrorObject(!written.Ok() ? ErrorCode(written)
                                  : !back->Ok() ? ErrorCode(*back) : "verify_failed", why);
    }
    c.env.Out() << JsonLine(json);
  } else if (ok) {
    c.env.Out() << Hex4(static_cast<std::uint16_t>(*address)) << "  " << Hex4(raw) << "  "
                << (verified ? "written, verified" : "written (broadcast: no read-back)") << "\n";
  } else {
    c.env.Err() << "tw17ctl register: " << why << " at " << session->Where() << "\n";
  }
  return ok ? kExitOk : kExitFailed;
}

}  // namespace

// The verb is settled here, so the two handlers get only the second operand.
int RunRegister(Context& c) {
  if (c.args.operands.size() != 2 || (c.args.operands[0] != "read" && c.args.operands[0] != "write")) {
    return UsageError(c, "give read ADDRESS[:COUNT] or write ADDRESS=VALUE");
  }
  return c.args.operands[0] == "read" ? RegisterRead(c, c.args.operands[1])
                                      : RegisterWrite(c, c.args.operands[1]);
}

// 8 bytes are the request and 7 the reply with one register. The time on the line depends on the
// rate, so slow lines get a longer wait; dividing by 1000 turns microseconds into whole
// milliseconds, rounded down.
std::uint32_t ScanTimeoutMs(const client::Line& line) {
  // The request and a reply of the hardware ID on the line, and 50 ms for the module to turn
  // round: a station that answers at all answers well within that.
  return static_cast<std::uint32_t>(client::LineTimeUs(8 + 7, line) / 1000) + 50;
}

// Asks every station in the range for its hardware ID, at one rate or at each detection rate in
// turn. Results are printed as they come and also gathered for the JSON line, which is written
// once at the end.
int RunScan(Context& c) {
  if (!c.args.operands.empty()) return UsageError(c, "takes no arguments");
  long long first = 1;
  long long last = 247;
  if (const auto range = c.args.Get("stations")) {
    // "10-20" gives 10 and 20. With no dash, substr takes the whole text and b is a copy of a, so
    // "5" scans station 5 alone. A reversed range such as "20-10" is refused.
    const auto dash = range->find('-');
    const auto a = ParseWhole(range->substr(0, dash), 1, 247);
    const auto b = dash == std::string::npos ? a : ParseWhole(range->substr(dash + 1), 1, 247);
    if (!a || !b || *a > *b) return UsageError(c, "--stations " + *range + ": N or N-M within 1-247");
    first = *a;
    last = *b;
  }
  std::vector<std::int32_t> rates;
  std::string baud = c.args.Get("baud").value_or("");
  Args lineArgs = c.args;
  if (baud == "all") {
    // The code tables are set up before BaudToCode is asked. Rates for which it gives a negative
    // code are left out of the scan.
    serial::InitCodeTables();
    for (const std::int32_t rate : detect::DetectionRates()) {
      if (serial::BaudToCode(rate) >= 0) rates.push_back(rate);
    }
    // "all" is not a rate, so the option is taken out of the copied arguments before OpenSession
    // works out the line from them.
    lineArgs.options.erase("baud");
  }
  std::unique_ptr<Session> session;
  {
    Context lineContext{c.env, lineArgs, c.json, c.leftOff};
    if (const auto status = OpenSession(lineContext, session)) return *status;
  }
  // Without --baud all the list is still empty, and the scan uses the one rate the session was
  // opened with.
  if (rates.empty()) rates.push_back(session->Settings().line.rate);
  const device::Register& id = *device::FindRegisterAt(device::registers::kHardwareId);
  JsonValue found = JsonValue::array();
  int answered = 0;
  bool lost = false;
  for (const std::int32_t rate : rates) {
    // Only the rate changes between rounds; the other line settings stay as the session has them.
    client::Line line = session->Settings().line;
    line.rate = rate;
    std::string why;
    // A rate the port will not take is reported and passed over, and the scan goes on with the
    // next one.
    if (!session->SetLine(line, why)) {
      c.env.Err() << why << "\n";
      continue;
    }
    // A timeout given in the settings wins over the computed wait, which is worked out anew for
    // each rate.
    const std::uint32_t waitMs = session->Settings().client.timeoutMs.value_or(ScanTimeoutMs(line));
    if (!c.json) {
      c.env.Err() << "Scanning " << session->Settings().port.name << " " << client::Describe(line)
                  << " stations " << first << "-" << last << " (" << waitMs
                  << " ms each at most)\n";
    }
    // The interrupt is looked at before each station, so Ctrl-C takes effect after at most the
    // current try, and the stations found so far are still reported.
    for (long long station = first; station <= last && !c.env.Interrupted(); ++station) {
      const client::Bytes request =
          client::ReadRequest(static_cast<std::uint8_t>(station), id.address);
      // One try per station without repeats: most addresses are usually silent, and each silent
      // one costs the full wait.
      const client::Result r = session->Client().TryOnce(request, waitMs);
      // With the port gone, no further station or rate can answer. The break leaves this loop, and
      // lost ends the loop over the rates as well.
      if (r.outcome == client::Outcome::PortLost || r.outcome == client::Outcome::PortError) {
        lost = true;
        break;
      }
      // Progress counts from the first station asked, so a scan from 10 reports at 59, 109 and so
      // on. It comes before the silent stations are skipped, or it would rarely show.
      if ((station - first + 1) % 50 == 0 && !c.json) {
        c.env.Err() << "  ... station " << station << " of " << last << "\n";
      }
      // An exception reply still proves that a station is there, so it is counted and listed with
      // an error in place of its hardware ID. Silence and other failures are passed over.
      if (!r.Ok() && r.outcome != client::Outcome::Exception) continue;
      ++answered;
      JsonValue one{{"station", station}, {"rate", rate}, {"line", client::Describe(line)}};
      if (r.Ok()) one["hardware_id"] = r.Value();
      else one["error"] = ErrorObject("exception", client::Explain(r));
      found.push_back(one);
      if (!c.json) {
        c.env.Out() << "station " << station << "  " << client::Describe(line) << "  "
                    << (r.Ok() ? "hardware ID " + std::to_string(r.Value())
                               : "answers, but refuses the hardware ID: " + client::Explain(r))
                    << "\n" << std::flush;
      }
    }
    if (lost || c.env.Interrupted()) break;
  }
  // Losing the port makes the scan fail even if stations had answered before; they still appear in
  // found. An interrupted scan succeeds if at least one station answered.
  const bool ok = answered > 0 && !lost;
  if (c.json) {
    JsonValue json{{"ok", ok}, {"port", session->Settings().port.name}, {"found", found}};
    // A lost port is named ahead of "no_answer", since the silence of the remaining stations then
    // says nothing about them.
    if (lost) json["error"] = ErrorObject("port_lost", session->Settings().port.name + " has gone");
    else if (!answered) json["error"] = ErrorObject("no_answer", "no station answered");
    c.env.Out() << JsonLine(json);
  } else {
    if (lost) c.env.Err() << "tw17ctl scan: " << session->Settings().port.name << " has gone\n";
    c.env.Err() << answered << (answered == 1 ? " station answers" : " stations answer") << "\n";
  }
  return ok ? kExitOk : kExitFailed;
}

}  // namespace cli
