/*
 * Turns the two constant texts into the rate list and the CRC-closed probe, each built once on
 * first use, and steps one port through the rates. A caller alternates Next and Ended. The index
 * is the only state that changes, and setting it to the last entry finishes the port.
 */
#include "detect/Search.h"

namespace detect {

const std::vector<std::int32_t>& DetectionRates() {
  // A constant: an unreadable list would leave a detection with nothing to try.
  static const std::vector<std::int32_t> rates =
      codec::initArr_Long(kBaudListText).value_or(std::vector<std::int32_t>{});
  return rates;
}

const codec::Bytes& ProbeFrame() {
  static const codec::Bytes probe = [] {
    codec::Bytes frame = codec::GetByteArrForHexString(kProbeText, " ").value_or(codec::Bytes{});
    codec::AppendCRC(frame);
    return frame;
  }();
  return probe;
}

PortSearch::PortSearch(bool fixedLine, std::int32_t fixedLineRate)
    : fixedLine_(fixedLine), fixedLineRate_(fixedLineRate) {}

// An empty list gives -1, so Next returns nullopt at once.
int PortSearch::LastIndex() const { return static_cast<int>(DetectionRates().size()) - 1; }

std::optional<std::int32_t> PortSearch::Next() {
  if (index_ >= LastIndex()) return std::nullopt;
  // With eleven rates a fixed line jumps from -1 to 10, and the following call stops there.
  index_ = fixedLine_ ? LastIndex() : index_ + 1;
  return Rate();
}

void PortSearch::Ended(TryEnd end) {
  // The other ends leave the index alone, since Next advances by itself.
  if (end == TryEnd::PortUnusable) index_ = LastIndex();
}

std::int32_t PortSearch::Rate() const {
  if (index_ < 0 || index_ > LastIndex()) return 0;
  if (fixedLine_) return fixedLineRate_;
  return DetectionRates()[static_cast<std::size_t>(index_)];
}

}  // namespace detect
