// DCB helpers of the Windows back end: the baud code and mode word as line settings, the
// flow-control word as handshake fields, and which Win32 errors mean what to the contract.
// Pure functions on a DCB or an error code.
//
// Mode word: data bits in bits 0-1 (0, 1, 2, 3 = 5, 6, 7, 8 bits), stop bits in bit 2 (0 = one,
// 4 = two), parity in bits 3-5 (0 none, 8 odd, 24 even). Any other bit or parity value is
// refused. Flow-control word: bits 0-1 together (3) = RTS/CTS, bit 2 (4) = XON/XOFF on output,
// bit 3 (8) = XON/XOFF on input; 0 = none. Bit 0 or 1 alone is refused, as on POSIX, so that
// both back ends accept the same words.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>

#include "serial/SerialLibrary.h"

namespace serial::win32 {

bool IsValidModeWord(int mode);
bool IsValidFlowControlWord(int word);

// Sets BaudRate (from the baud table), ByteSize, Parity, fParity and StopBits, and the fields
// every port runs with: binary, no abort on error, no NUL stripping, no error replacement.
// False, with dcb untouched, for a code outside the table or an invalid mode word.
bool ApplyLineSettings(DCB& dcb, int baudCode, int mode);

// Sets the handshake fields for the word. With hardware flow off, DTR and RTS are held at the
// given levels (a DCB written later must not undo sio_DTR/sio_RTS); with it on, RTS is the
// receive handshake. DSR is ignored always. False, with dcb untouched, for an invalid word.
bool ApplyFlowControlWord(DCB& dcb, int word, bool dtrOn, bool rtsOn);

// Holds DTR and RTS at the given levels; RTS is left alone while it is the handshake line.
void ApplyModemLevels(DCB& dcb, bool dtrOn, bool rtsOn);

// EscapeCommFunction's answer on a device without modem lines (a virtual or pty-backed port).
bool IsNoModemLinesError(DWORD error);

// Errors that mean the open device has vanished (USB adapter unplugged, mapping gone):
// ERROR_ACCESS_DENIED and ERROR_BAD_COMMAND (a surprise-removed device's handle),
// ERROR_NOT_READY (Wine, and some drivers, once the device behind the handle is gone),
// ERROR_GEN_FAILURE, ERROR_DEVICE_NOT_CONNECTED, ERROR_DEVICE_REMOVED, and
// ERROR_OPERATION_ABORTED, which a port opened without fAbortOnError gets only when the
// driver tears its requests down.
bool IsDeviceGoneError(DWORD error);

// The highest COM number Windows gives.
inline constexpr int kLastComPort = 255;

// The cause a failed CreateFileW on a COM port gives the contract: ERROR_FILE_NOT_FOUND and
// ERROR_PATH_NOT_FOUND are Missing, ERROR_ACCESS_DENIED and ERROR_SHARING_VIOLATION Busy
// (Windows refuses a second opener of a port so), anything else Failed.
OpenCause OpenCauseOf(DWORD error);

// L"\\\\.\\COMn": the device namespace form, needed from COM10 on and harmless below.
std::wstring DeviceName(int port);

}  // namespace serial::win32
