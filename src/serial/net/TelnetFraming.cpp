/*
 * Separates serial data from Telnet control in both directions. FromTool and Command build
 * outgoing bytes; FromNetwork runs a state machine over incoming ones, passing data on, handing
 * option verbs to Negotiate and finished subnegotiations to SubnegotiationEnded. These leave their
 * results in agreed_, refused_ and answers_, which the caller polls after feeding in more bytes.
 */
#include "serial/net/TelnetFraming.h"

namespace serial::net {

using namespace telnet;

codec::Bytes TelnetFraming::Greeting() {
  return {kIac, kWill, kComPortOption, kIac, kWill, kBinary, kIac, kDo, kBinary,
          kIac, kWill, kSuppressGoAhead, kIac, kDo, kSuppressGoAhead};
}

codec::Bytes TelnetFraming::Command(ComCommand command, std::span<const std::uint8_t> value) {
  // SetBaudRate with the value 0 0 37 128 (9600) becomes 255 250 44 1 0 0 37 128 255 240.
  codec::Bytes out{kIac, kSb, kComPortOption, static_cast<std::uint8_t>(command)};
  for (std::uint8_t b : value) {
    out.push_back(b);
    if (b == kIac) out.push_back(kIac);
  }
  out.push_back(kIac);
  out.push_back(kSe);
  return out;
}

void TelnetFraming::FromTool(std::span<const std::uint8_t> bytes, codec::Bytes& wire) {
  for (std::uint8_t b : bytes) {
    wire.push_back(b);
    if (b == kIac) wire.push_back(kIac);
  }
}

void TelnetFraming::Negotiate(std::uint8_t verb, std::uint8_t option, codec::Bytes& reply) {
  const bool ours = option == kComPortOption || option == kBinary || option == kSuppressGoAhead;
  if (option == kComPortOption && (verb == kDo || verb == kDont)) {
    // No reply is due, since Greeting already offered this option; the server's latest word
    // replaces any earlier one.
    agreed_ = verb == kDo;
    refused_ = verb == kDont;
    return;
  }
  // The options we offered are answered by what we said first; anything else is refused once.
  if (ours) return;
  // One refusal per option keeps the two ends from answering each other endlessly: a first DO 1
  // gets WONT 1, a repeat gets nothing.
  if ((verb == kDo || verb == kDont) && !answeredDo_[option]) {
    answeredDo_[option] = true;
    if (verb == kDo) reply.insert(reply.end(), {kIac, kWont, option});
  } else if ((verb == kWill || verb == kWont) && !answeredWill_[option]) {
    answeredWill_[option] = true;
    if (verb == kWill) reply.insert(reply.end(), {kIac, kDont, option});
  }
}

void TelnetFraming::SubnegotiationEnded() {
  Trace("rfc2217 rx", sub_);
  // An answer of 44 101 0 0 37 128 is stored under command 1 as 0 0 37 128. Codes up to 100 are
  // not answers and are dropped.
  if (sub_.size() < 2 || sub_[0] != kComPortOption || sub_[1] <= kServerOffset) return;
  const std::size_t command = sub_[1] - kServerOffset;
  // The bound matters because the code comes from the network and may be as high as 255.
  if (command < answers_.size()) answers_[command] = codec::Bytes(sub_.begin() + 2, sub_.end());
}

bool TelnetFraming::FromNetwork(std::span<const std::uint8_t> bytes, codec::Bytes& forTool,
                                codec::Bytes& reply) {
  // The state outlives the call, so a sequence split between two reads, such as IAC at the end of
  // one and SB at the start of the next, is still recognised.
  for (std::uint8_t b : bytes) {
    switch (state_) {
      case State::Data:
        if (b == kIac) state_ = State::Iac;
        else forTool.push_back(b);
        break;
      case State::Iac:
        if (b == kIac) {
          forTool.push_back(b);
          state_ = State::Data;
        } else if (b == kSb) {
          sub_.clear();
          state_ = State::Sub;
        } else if (b >= kWill && b <= kDont) {
          // WILL, WONT, DO and DONT are the consecutive codes 251 to 254; the option they concern
          // is the next byte.
          verb_ = b;
          state_ = State::Verb;
        } else {
          state_ = State::Data;  // NOP, GA and the like carry nothing for us
        }
        break;
      case State::Verb:
        Negotiate(verb_, b, reply);
        state_ = State::Data;
        break;
      case State::Sub:
        if (b == kIac) state_ = State::SubIac;
        else sub_.push_back(b);
        break;
      case State::SubIac:
        if (b == kIac) {
          sub_.push_back(b);
          state_ = State::Sub;
        } else {
          // Only SE completes the subnegotiation; after any other byte what was gathered is not
          // evaluated.
          if (b == kSe) SubnegotiationEnded();
          state_ = State::Data;
        }
        break;
    }
  }
  return true;
}

std::optional<codec::Bytes> TelnetFraming::Answer(ComCommand command) const {
  return answers_[static_cast<std::size_t>(command)];
}

// Clearing before a new request keeps an earlier answer from being taken for the new one.
void TelnetFraming::Forget(ComCommand command) { answers_[static_cast<std::size_t>(command)].reset(); }

}  // namespace serial::net
