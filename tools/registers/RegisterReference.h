// Renders the register catalogue as the Markdown register reference (docs/registers.md). The
// rows are parameters so that a test can show that a changed row changes the text.
#pragma once

#include <span>
#include <string>

#include "device/Catalogue.h"

namespace tools {

struct ReferenceTables {
  std::span<const device::Register> registers;
  std::span<const device::FixedCommand> fixedCommands;
  std::span<const device::AutoSendFormat> autoSendFormats;
  std::span<const device::ExceptionCode> exceptionCodes;
};

// The tables of the catalogue itself.
ReferenceTables CatalogueTables();

// The whole reference, UTF-8 with LF line ends.
std::string RegisterReference(const ReferenceTables& tables);

}  // namespace tools
