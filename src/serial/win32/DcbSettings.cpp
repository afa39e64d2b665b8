/*
 * Translates the serial library's numeric words into the fields of a Windows DCB, and Windows
 * error codes into the library's own terms. The settings functions check a word before they write,
 * so a refused one leaves the DCB as it was. They change only the structure in memory; handing it
 * to the device is up to the caller. Flow control and modem levels meet in the RTS field, where a
 * hardware handshake takes precedence over a fixed level.
 */
#include "serial/win32/DcbSettings.h"

#include <array>
#include <cstdint>

#include "serial/Global.h"

namespace serial::win32 {
namespace {

constexpr int kDataBitsMask = 0x03;
constexpr int kStopBitsMask = 0x04;
constexpr int kParityMask = 0x38;
constexpr int kHardwareFlow = 0x03;
constexpr int kXonOutput = 0x04;
constexpr int kXonInput = 0x08;

}  // namespace

bool IsValidModeWord(int mode) {
  // Refuses stray bits, and with them negative words.
  if ((mode & ~(kDataBitsMask | kStopBitsMask | kParityMask)) != 0) return false;
  const int parity = mode & kParityMask;
  // Of the eight values the mask can yield, three pass. Mode 27 is 3 + 24: 8 data bits, one stop
  // bit, even parity.
  return parity == 0 || parity == 8 || parity == 24;
}

bool IsValidFlowControlWord(int word) {
  if (word < 0 || word > 15) return false;
  const int hardware = word & kHardwareFlow;
  // The two hardware bits go together: 3 and 15 pass, 1 and 2 do not.
  return hardware == 0 || hardware == kHardwareFlow;
}

bool ApplyLineSettings(DCB& dcb, int baudCode, int mode) {
  const std::int32_t rate = CodeToBaud(baudCode);
  if (rate <= 0 || !IsValidModeWord(mode)) return false;
  static constexpr std::array<BYTE, 4> kSizes{5, 6, 7, 8};
  dcb.BaudRate = static_cast<DWORD>(rate);
  dcb.ByteSize = kSizes[static_cast<std::size_t>(mode & kDataBitsMask)];
  dcb.StopBits = (mode & kStopBitsMask) != 0 ? TWOSTOPBITS : ONESTOPBIT;
  switch (mode & kParityMask) {
    case 8: dcb.Parity = ODDPARITY; break;
    case 24: dcb.Parity = EVENPARITY; break;
    default: dcb.Parity = NOPARITY; break;
  }
  // The frame's CRC judges the bytes: nothing is replaced, stripped or made to stall reads.
  dcb.fParity = dcb.Parity != NOPARITY ? TRUE : FALSE;
  dcb.fBinary = TRUE;
  dcb.fErrorChar = FALSE;
  dcb.fNull = FALSE;
  dcb.fAbortOnError = FALSE;
  return true;
}

bool ApplyFlowControlWord(DCB& dcb, int word, bool dtrOn, bool rtsOn) {
  if (!IsValidFlowControlWord(word)) return false;
  const bool hardware = (word & kHardwareFlow) != 0;
  dcb.fOutxCtsFlow = hardware ? TRUE : FALSE;
  dcb.fOutxDsrFlow = FALSE;
  dcb.fDsrSensitivity = FALSE;
  dcb.fOutX = (word & kXonOutput) != 0 ? TRUE : FALSE;
  dcb.fInX = (word & kXonInput) != 0 ? TRUE : FALSE;
  // Our own output goes on after we have sent XOFF for a filling input buffer.
  dcb.fTXContinueOnXoff = TRUE;
  if (dcb.fOutX || dcb.fInX) {
    dcb.XonChar = 0x11;
    dcb.XoffChar = 0x13;
  }
  // Must come before ApplyModemLevels, which reads this field: a handshake left from an earlier
  // word would otherwise stay and rtsOn would be ignored.
  dcb.fRtsControl = hardware ? RTS_CONTROL_HANDSHAKE : RTS_CONTROL_DISABLE;
  ApplyModemLevels(dcb, dtrOn, rtsOn);
  return true;
}

void ApplyModemLevels(DCB& dcb, bool dtrOn, bool rtsOn) {
  dcb.fDtrControl = dtrOn ? DTR_CONTROL_ENABLE : DTR_CONTROL_DISABLE;
  // Under a handshake the driver moves RTS itself, so rtsOn has no effect; DTR is set either way.
  if (dcb.fRtsControl != RTS_CONTROL_HANDSHAKE) {
    dcb.fRtsControl = rtsOn ? RTS_CONTROL_ENABLE : RTS_CONTROL_DISABLE;
  }
}

bool IsNoModemLinesError(DWORD error) {
  return error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION;
}

bool IsDeviceGoneError(DWORD error) {
  switch (error) {
    // On a port already open this counts as a lost device; OpenCauseOf reads the same code as
    // Busy.
    case ERROR_ACCESS_DENIED:
    case ERROR_NOT_READY:
    case ERROR_BAD_COMMAND:
    case ERROR_GEN_FAILURE:
    case ERROR_OPERATION_ABORTED:
    case ERROR_DEVICE_NOT_CONNECTED:
    case ERROR_DEVICE_REMOVED:
      return true;
    default:
      return false;
  }
}

// The prefix is needed from COM10 up, which plain names do not reach; it works for the lower
// numbers too.
std::wstring DeviceName(int port) { return L"\\\\.\\COM" + std::to_wstring(port); }

OpenCause OpenCauseOf(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return OpenCause::Missing;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
      return OpenCause::Busy;
    default:
      return OpenCause::Failed;
  }
}

}  // namespace serial::win32
