// The decodings (device/Decoding.h) run on read replies into the window's controls. A reply to a
// read of one register holds the value at bytes 3 (high) and 4 (low). Each decoding is a short
// sequence of steps; a step either applies or fails, and a failed step leaves its target as it
// was while the next step still runs. A step that needs what an earlier step failed to produce
// does not apply either, so a reply lacking byte 3 or 4 changes nothing at all (no stale
// DecodedValue is shown, no "PT100" is selected).
//
// The decodings never test address, function code or byte count; the caller has tested the CRC
// and kept exception replies away.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "device/Decoding.h"
#include "pipeline/View.h"

namespace pipeline {

// Which steps of one decoding applied.
struct DecodeReport {
  int steps = 0;
  unsigned applied = 0;  // bit i: step i applied
  bool Applied(int step) const { return (applied >> step) & 1u; }
  bool AnyApplied() const { return applied != 0; }
};

// Runs decoding on reply into the control target of view. DecodedValue is the window's value
// shared by all signed decodings; it changes only when a signed decoding's first step applies.
DecodeReport Decode(device::Decoding decoding, std::span<const std::uint8_t> reply, View& view,
                    std::string_view target, float& DecodedValue);

}  // namespace pipeline
