// The mode and flow-control words as DCB fields, and the error classes the back end acts on.
#include <gtest/gtest.h>

#include <cstring>

#include "serial/SerialLibrary.h"
#include "serial/win32/DcbSettings.h"

namespace serial::win32 {
namespace {

// A DCB as a driver might hand it over: every field set to something we must overwrite.
DCB DirtyDcb() {
  // Fields not named below start at zero, so two calls give the same structure, and the Xon and
  // Xoff characters are zero until the code under test sets them.
  DCB dcb{};
  dcb.DCBlength = sizeof(DCB);
  dcb.BaudRate = 38400;
  dcb.ByteSize = 7;
  dcb.Parity = MARKPARITY;
  dcb.StopBits = ONE5STOPBITS;
  dcb.fParity = TRUE;
  dcb.fBinary = FALSE;
  dcb.fErrorChar = TRUE;
  dcb.fNull = TRUE;
  dcb.fAbortOnError = TRUE;
  dcb.fOutxCtsFlow = TRUE;
  dcb.fOutxDsrFlow = TRUE;
  dcb.fDsrSensitivity = TRUE;
  dcb.fOutX = TRUE;
  dcb.fInX = TRUE;
  dcb.fTXContinueOnXoff = FALSE;
  dcb.fDtrControl = DTR_CONTROL_HANDSHAKE;
  dcb.fRtsControl = RTS_CONTROL_TOGGLE;
  return dcb;
}

// Compares the whole structure, so a refused call that changed any field is noticed, even one no
// test names.
bool SameBytes(const DCB& a, const DCB& b) { return std::memcmp(&a, &b, sizeof(DCB)) == 0; }

// A mode word and the three DCB fields it should become.
struct ModeCase {
  int mode;
  BYTE byteSize;
  BYTE parity;
  BYTE stopBits;
};

class LineSettings : public ::testing::TestWithParam<ModeCase> {};

TEST_P(LineSettings, ModeWordBecomesFrameFormat) {
  const ModeCase c = GetParam();
  DCB dcb = DirtyDcb();
  // Baud code 12 is 9600, the entry at position 12 of the rate table further down.
  ASSERT_TRUE(ApplyLineSettings(dcb, 12, c.mode));
  EXPECT_EQ(dcb.BaudRate, 9600u);
  EXPECT_EQ(dcb.ByteSize, c.byteSize);
  EXPECT_EQ(dcb.Parity, c.parity);
  EXPECT_EQ(dcb.StopBits, c.stopBits);
  // Parity checking is on exactly when there is a parity. DirtyDcb starts with it on, so the cases
  // without parity prove that it is switched off.
  EXPECT_EQ(dcb.fParity != FALSE, c.parity != NOPARITY);
  // Binary, nothing replaced or stripped, no stall after a line error.
  EXPECT_TRUE(dcb.fBinary);
  EXPECT_FALSE(dcb.fErrorChar);
  EXPECT_FALSE(dcb.fNull);
  EXPECT_FALSE(dcb.fAbortOnError);
  // Flow control belongs to sio_flowctrl.
  EXPECT_TRUE(dcb.fOutxCtsFlow);
  // DirtyDcb set both flow-control fields, so finding them still set shows that the call left them
  // alone.
  EXPECT_TRUE(dcb.fOutX);
}

// The low two bits give the data bits, from 0 for five to 3 for eight; 4 adds the second stop bit,
// 8 is odd parity and 24 even. So 31 is 3 + 4 + 24: eight data bits, two stop bits, even parity.
INSTANTIATE_TEST_SUITE_P(Words, LineSettings,
                         ::testing::Values(ModeCase{3, 8, NOPARITY, ONESTOPBIT},
                                           ModeCase{11, 8, ODDPARITY, ONESTOPBIT},
                                           ModeCase{27, 8, EVENPARITY, ONESTOPBIT},
                                           ModeCase{7, 8, NOPARITY, TWOSTOPBITS},
                                           ModeCase{31, 8, EVENPARITY, TWOSTOPBITS},
                                           ModeCase{15, 8, ODDPARITY, TWOSTOPBITS},
                                           ModeCase{0, 5, NOPARITY, ONESTOPBIT},
                                           ModeCase{1, 6, NOPARITY, ONESTOPBIT},
                                           ModeCase{2, 7, NOPARITY, ONESTOPBIT}));

TEST(LineSettingsRates, EveryBaudCodeGivesItsTableRate) {
  // The position is the baud code: 0 gives 50, 12 gives 9600 and 19 gives 921600. The order is
  // therefore part of the test.
  const DWORD rates[] = {50,   75,   110,  134,   150,   300,   600,    1200,   1800,   2400,
                         4800, 7200, 9600, 19200, 38400, 57600, 115200, 230400, 460800, 921600};
  for (int code = 0; code < 20; ++code) {
    DCB dcb = DirtyDcb();
    ASSERT_TRUE(ApplyLineSettings(dcb, code, 3)) << code;
    EXPECT_EQ(dcb.BaudRate, rates[code]) << code;
  }
}

TEST(LineSettingsRefused, BadCodeOrWordLeavesDcbUntouched) {
  struct Case {
    int baudCode;
    int mode;
  };
  // Codes outside the table; parity 16, 32, 40, 48, 56; bits above the parity field.
  const Case cases[] = {{-1, 3}, {20, 3}, {100, 3}, {12, 16 | 3}, {12, 32 | 3}, {12, 40 | 3},
                        {12, 48 | 3}, {12, 56 | 3}, {12, 64 | 3}, {12, 0x100 | 3}, {12, -1}};
  // Each case pairs one bad value with a good one, 3 as the mode or 12 as the code, so a refusal
  // has a single cause.
  for (const Case& c : cases) {
    const DCB before = DirtyDcb();
    DCB dcb = before;
    EXPECT_FALSE(ApplyLineSettings(dcb, c.baudCode, c.mode)) << c.baudCode << " " << c.mode;
    // A refusal has to come before the first change, or the caller would be left with a half-set
    // DCB.
    EXPECT_TRUE(SameBytes(dcb, before)) << c.baudCode << " " << c.mode;
  }
}

// A flow-control word and the handshake fields it should become.
struct FlowCase {
  int word;
  bool cts;
  DWORD rtsControl;  // with RTS held high
  bool outX;
  bool inX;
};

class FlowControl : public ::testing::TestWithParam<FlowCase> {};

TEST_P(FlowControl, WordBecomesHandshakeFields) {
  const FlowCase c = GetParam();
  DCB dcb = DirtyDcb();
  // The last two arguments hold DTR and RTS high, the levels that the expected values in the table
  // assume.
  ASSERT_TRUE(ApplyFlowControlWord(dcb, c.word, true, true));
  EXPECT_EQ(dcb.fOutxCtsFlow != FALSE, c.cts);
  EXPECT_EQ(dcb.fRtsControl, c.rtsControl);
  EXPECT_EQ(dcb.fOutX != FALSE, c.outX);
  EXPECT_EQ(dcb.fInX != FALSE, c.inX);
  // No word turns DSR on, yet DirtyDcb had both of its fields set, so the call must clear them
  // each time.
  EXPECT_FALSE(dcb.fOutxDsrFlow);
  EXPECT_FALSE(dcb.fDsrSensitivity);
  EXPECT_EQ(dcb.fDtrControl, static_cast<DWORD>(DTR_CONTROL_ENABLE));
  // The characters matter only when software flow control runs in at least one direction. They are
  // the usual XON and XOFF codes, and DirtyDcb left both at zero.
  if (c.outX || c.inX) {
    EXPECT_EQ(dcb.XonChar, 0x11);
    EXPECT_EQ(dcb.XoffChar, 0x13);
  }
  // Line settings belong to sio_ioctl.
  EXPECT_EQ(dcb.BaudRate, 38400u);
  // The rate and parity are still those of DirtyDcb, so this call does not touch the line
  // settings.
  EXPECT_EQ(dcb.Parity, MARKPARITY);
}

// 3 is the RTS/CTS pair, 4 lets a received XOFF pause sending, and 8 sends XON and XOFF for the
// receiving side. 15 is 3 + 4 + 8 and turns everything on.
INSTANTIATE_TEST_SUITE_P(
    Words, FlowControl,
    ::testing::Values(FlowCase{0, false, RTS_CONTROL_ENABLE, false, false},
                      FlowCase{3, true, RTS_CONTROL_HANDSHAKE, false, false},
                      FlowCase{12, false, RTS_CONTROL_ENABLE, true, true},
                      FlowCase{4, false, RTS_CONTROL_ENABLE, true, false},
                      FlowCase{8, false, RTS_CONTROL_ENABLE, false, true},
                      FlowCase{15, true, RTS_CONTROL_HANDSHAKE, true, true}));

TEST(FlowControlRefused, HalfHandshakeOrOutOfRangeLeavesDcbUntouched) {
  // 1 and 2 are each half of the RTS/CTS pair, and 5 (4 + 1) and 14 (8 + 4 + 2) hide such a half
  // among valid bits. 16, -1 and 0x7FFFFFFF have bits above the four that are known.
  for (const int word : {1, 2, 5, 14, 16, -1, 0x7FFFFFFF}) {
    const DCB before = DirtyDcb();
    DCB dcb = before;
    EXPECT_FALSE(ApplyFlowControlWord(dcb, word, true, true)) << word;
    EXPECT_TRUE(SameBytes(dcb, before)) << word;
  }
}

TEST(ModemLevels, LowLevelsSurviveAFlowControlWrite) {
  DCB dcb = DirtyDcb();
  // Without hardware handshake the levels passed in decide both lines. A flow-control write that
  // always enabled them would raise lines the caller had set low.
  ASSERT_TRUE(ApplyFlowControlWord(dcb, 0, false, false));
  EXPECT_EQ(dcb.fDtrControl, static_cast<DWORD>(DTR_CONTROL_DISABLE));
  EXPECT_EQ(dcb.fRtsControl, static_cast<DWORD>(RTS_CONTROL_DISABLE));
}

TEST(ModemLevels, RtsStaysTheHandshakeLineUnderHardwareFlow) {
  DCB dcb = DirtyDcb();
  ASSERT_TRUE(ApplyFlowControlWord(dcb, 3, true, true));
  // Both levels are asked to go low, but RTS belongs to the handshake under word 3, so only DTR
  // follows. Forcing RTS here would switch the hardware flow control off.
  ApplyModemLevels(dcb, false, false);
  EXPECT_EQ(dcb.fRtsControl, static_cast<DWORD>(RTS_CONTROL_HANDSHAKE));
  EXPECT_EQ(dcb.fDtrControl, static_cast<DWORD>(DTR_CONTROL_DISABLE));
}

TEST(Errors, ClassesOfWin32Errors) {
  struct Case {
    DWORD error;
    bool gone;
    bool noModemLines;
  };
  // No row has both flags set: an error means that the device is gone, that it has no modem lines,
  // or neither. A timeout or a bad parameter is in the last group and must not pass for a removed
  // device.
  const Case cases[] = {
      {ERROR_ACCESS_DENIED, true, false},       {ERROR_NOT_READY, true, false},
      {ERROR_BAD_COMMAND, true, false},         {ERROR_GEN_FAILURE, true, false},
      {ERROR_OPERATION_ABORTED, true, false},   {ERROR_DEVICE_NOT_CONNECTED, true, false},
      {ERROR_DEVICE_REMOVED, true, false},      {ERROR_NOT_SUPPORTED, false, true},
      {ERROR_INVALID_FUNCTION, false, true},    {ERROR_INVALID_PARAMETER, false, false},
      {ERROR_INVALID_HANDLE, false, false},     {ERROR_SUCCESS, false, false},
      {ERROR_FILE_NOT_FOUND, false, false},     {ERROR_SEM_TIMEOUT, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsDeviceGoneError(c.error), c.gone) << c.error;
    EXPECT_EQ(IsNoModemLinesError(c.error), c.noModemLines) << c.error;
  }
}

// An absent COM port is not "held": Windows answers a second opener with access denied.
TEST(Errors, OpenFailuresTellAbsentFromHeld) {
  EXPECT_EQ(OpenCauseOf(ERROR_FILE_NOT_FOUND), OpenCause::Missing);
  EXPECT_EQ(OpenCauseOf(ERROR_PATH_NOT_FOUND), OpenCause::Missing);
  // The same code counts as a removed device in the table above. There it stands for an error on a
  // port in use, here for one while opening, so the two functions must stay separate.
  EXPECT_EQ(OpenCauseOf(ERROR_ACCESS_DENIED), OpenCause::Busy);
  EXPECT_EQ(OpenCauseOf(ERROR_SHARING_VIOLATION), OpenCause::Busy);
  EXPECT_EQ(OpenCauseOf(ERROR_GEN_FAILURE), OpenCause::Failed);
}

// With the escapes undone, the name is \\.\COM10. Windows needs this prefix from COM10 upwards and
// also accepts it for the lower numbers, so one form serves them all.
TEST(DeviceNames, DeviceNamespaceFormForEveryNumber) {
  EXPECT_EQ(DeviceName(1), L"\\\\.\\COM1");
  EXPECT_EQ(DeviceName(10), L"\\\\.\\COM10");
  EXPECT_EQ(DeviceName(256), L"\\\\.\\COM256");
}

}  // namespace
}  // namespace serial::win32
