/*
 * Runs Windows communication ports through synchronous Win32 calls and turns each outcome into one
 * of the contract's result codes. sio_open stores a handle and the DTR and RTS levels in ports_,
 * and the settings, read and write calls look that entry up, so they need the port opened first. A
 * settings change reads the device's present DCB, alters it with the DcbSettings.h helpers and
 * writes it back. Listing draws on the DOS device list, the registry and SetupAPI, with a trial
 * open as the last resort. MakeSystemSerialLibrary places the class behind the network links.
 */
#include "serial/win32/Win32SerialLibrary.h"

#include <cstdlib>
#include <string_view>
#include <vector>

#include "serial/net/NetSerialLibrary.h"

#include "serial/win32/DcbSettings.h"  // <windows.h>, which <setupapi.h> needs first

#include <setupapi.h>

namespace serial {
namespace {

HANDLE HandleOf(void* handle) { return static_cast<HANDLE>(handle); }

// GetCommState needs DCBlength filled in beforehand. Callers alter the DCB read here rather than
// build one from nothing, so fields they do not touch keep the device's values. After false they
// must take GetLastError before making another call.
bool ReadState(HANDLE handle, DCB& dcb) {
  dcb = DCB{};
  dcb.DCBlength = sizeof(DCB);
  return GetCommState(handle, &dcb) != FALSE;
}

// A failed call on an open port: the device has gone, or the driver refused.
int DeviceError(DWORD error) {
  return win32::IsDeviceGoneError(error) ? kSioDeviceGone : kSioBadParameter;
}

std::string ToUtf8(std::wstring_view text) {
  if (text.empty()) return {};
  // This first call has no output buffer and only measures. The length is passed explicitly, so
  // size counts no terminator and the string below gets exactly that many bytes. Empty text has
  // already returned, because the function fails on a length of 0.
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                       nullptr, 0, nullptr, nullptr);
  if (size <= 0) return {};
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size,
                      nullptr, nullptr);
  return out;
}

// The value name under SERIALCOMM whose data is portName ("COM3"), e.g. "\Device\VCP0".
std::wstring SerialCommDevice(const std::wstring& portName) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key) !=
      ERROR_SUCCESS) {
    return {};
  }
  std::wstring found;
  std::vector<wchar_t> name(512);
  std::vector<wchar_t> data(512);
  for (DWORD index = 0;; ++index) {
    // Both lengths are overwritten by each call with what it stored, so they are set afresh every
    // round. The name is counted in characters and the data in bytes: 511 characters of 2 bytes
    // give 1022.
    DWORD nameLength = static_cast<DWORD>(name.size());
    DWORD dataBytes = static_cast<DWORD>((data.size() - 1) * sizeof(wchar_t));
    DWORD type = 0;
    const LONG result = RegEnumValueW(key, index, name.data(), &nameLength, nullptr, &type,
                                      reinterpret_cast<BYTE*>(data.data()), &dataBytes);
    if (result == ERROR_NO_MORE_ITEMS) break;
    if (result != ERROR_SUCCESS || type != REG_SZ) continue;
    // Registry strings need not be terminated.
    std::wstring value(data.data(), dataBytes / sizeof(wchar_t));
    while (!value.empty() && value.back() == L'\0') value.pop_back();
    // The comparison ignores case, so "com3" matches "COM3". The -1 lengths rely on terminated
    // strings, which is why the data was first copied into value.
    if (CompareStringOrdinal(value.c_str(), -1, portName.c_str(), -1, TRUE) == CSTR_EQUAL) {
      found.assign(name.data(), nameLength);
      break;
    }
  }
  RegCloseKey(key);
  return found;
}

// The friendly name Device Manager shows for the port whose "PortName" is portName, from the
// Ports device class; "" when SetupAPI knows none (Wine's ports, say).
std::wstring FriendlyName(const std::wstring& portName) {
  static const GUID kPortsClass = {0x4d36e978, 0xe325, 0x11ce,
                                   {0xbf, 0xc1, 0x08, 0x00, 0x2b, 0xe1, 0x03, 0x18}};
  // DIGCF_PRESENT leaves out devices Windows remembers but that are not attached, so an unplugged
  // adapter cannot lend its name to a port.
  HDEVINFO devices = SetupDiGetClassDevsW(&kPortsClass, nullptr, nullptr, DIGCF_PRESENT);
  if (devices == INVALID_HANDLE_VALUE) return {};
  std::wstring found;
  SP_DEVINFO_DATA info{};
  info.cbSize = sizeof info;
  // A matching device without a friendly name leaves found empty, so the search goes on to the
  // next device.
  for (DWORD index = 0; found.empty() && SetupDiEnumDeviceInfo(devices, index, &info); ++index) {
    HKEY key = SetupDiOpenDevRegKey(devices, &info, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
    if (key == INVALID_HANDLE_VALUE) continue;
    wchar_t name[64] = {};
    // One character is held back: 128 bytes less 2 gives 126. The array starts zeroed, so name
    // stays terminated even when the registry string is not. The friendly buffer below is handled
    // the same way.
    DWORD bytes = sizeof name - sizeof(wchar_t);
    DWORD type = 0;
    const bool named = RegQueryValueExW(key, L"PortName", nullptr, &type,
                                        reinterpret_cast<BYTE*>(name), &bytes) == ERROR_SUCCESS &&
                       type == REG_SZ;
    // Closed before the test, so that the skipped devices release their key too.
    RegCloseKey(key);
    if (!named || CompareStringOrdinal(name, -1, portName.c_str(), -1, TRUE) != CSTR_EQUAL) {
      continue;
    }
    wchar_t friendly[256] = {};
    if (SetupDiGetDeviceRegistryPropertyW(devices, &info, SPDRP_FRIENDLYNAME, nullptr,
                                          reinterpret_cast<BYTE*>(friendly),
                                          sizeof friendly - sizeof(wchar_t), nullptr)) {
      found = friendly;
    }
  }
  SetupDiDestroyDeviceInfoList(devices);
  return found;
}

bool IsDosDevice(const std::wstring& name) {
  wchar_t target[512];
  return QueryDosDeviceW(name.c_str(), target, static_cast<DWORD>(std::size(target))) != 0;
}

// Whether COMn is there when neither the DOS device list nor SERIALCOMM names it (Wine's
// dosdevices links, some virtual port drivers): an open that does not find it says so; one
// that finds it held (access denied) still shows it there.
bool OpensOrIsHeld(int number) {
  HANDLE handle = CreateFileW(win32::DeviceName(number).c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                              nullptr, OPEN_EXISTING, 0, nullptr);
  // The handle is closed at once, so a trial open leaves no port held and no entry in ports_.
  if (handle != INVALID_HANDLE_VALUE) {
    CloseHandle(handle);
    return true;
  }
  return win32::OpenCauseOf(GetLastError()) != OpenCause::Missing;
}

}  // namespace

// sio_close erases an entry as soon as it has closed the handle, so what is left in the map is
// still open and gets closed once.
Win32SerialLibrary::~Win32SerialLibrary() {
  for (auto& [port, state] : ports_) CloseHandle(HandleOf(state.handle));
}

// The pointer leads into the map and is good until sio_close erases that entry. Callers turn null
// into kSioBadPort.
Win32SerialLibrary::OpenPort* Win32SerialLibrary::Find(int port) {
  const auto it = ports_.find(port);
  return it == ports_.end() ? nullptr : &it->second;
}

int Win32SerialLibrary::sio_open(int port) {
  lastFailure_ = OpenFailure{};
  if (port < 1) {
    lastFailure_.cause = OpenCause::Missing;
    return kSioBadPort;
  }
  lastFailure_.path = "COM" + std::to_string(port);
  if (ports_.count(port) != 0) {
    lastFailure_.cause = OpenCause::Busy;
    lastFailure_.holder = "this program";
    return kSioOpenFailed;
  }
  const std::wstring name = win32::DeviceName(port);
  HANDLE handle = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    lastFailure_.systemError = static_cast<int>(error);
    lastFailure_.cause = win32::OpenCauseOf(error);
    return kSioOpenFailed;
  }

  DCB dcb{};
  COMMTIMEOUTS timeouts{};
  timeouts.ReadIntervalTimeout = MAXDWORD;
  timeouts.ReadTotalTimeoutMultiplier = 0;
  timeouts.ReadTotalTimeoutConstant = 0;
  timeouts.WriteTotalTimeoutMultiplier = 0;
  timeouts.WriteTotalTimeoutConstant = kDefaultWriteTimeoutMs;
  // The second call is skipped when the first fails, so GetLastError belongs to the one that
  // failed. It is read before CloseHandle, which could replace it. A handle that refuses the
  // time-outs counts as NotSerial too.
  if (!ReadState(handle, dcb) || !SetCommTimeouts(handle, &timeouts)) {
    lastFailure_.systemError = static_cast<int>(GetLastError());
    lastFailure_.cause = OpenCause::NotSerial;
    CloseHandle(handle);
    return kSioOpenFailed;
  }
  PurgeComm(handle, PURGE_RXCLEAR | PURGE_TXCLEAR);

  OpenPort state;
  state.handle = handle;
  // The remembered levels start from the device's own DCB, so the first sio_ioctl does not move
  // the lines. Any control value but DISABLE counts as on, handshake included.
  state.dtrOn = dcb.fDtrControl != DTR_CONTROL_DISABLE;
  state.rtsOn = dcb.fRtsControl != RTS_CONTROL_DISABLE;
  ports_.emplace(port, state);
  // Drops the path filled in above, so a successful open leaves an empty failure record.
  lastFailure_ = OpenFailure{};
  return 0;
}

int Win32SerialLibrary::sio_close(int port) {
  const auto it = ports_.find(port);
  if (it == ports_.end()) return kSioBadPort;
  CloseHandle(HandleOf(it->second.handle));
  ports_.erase(it);
  return 0;
}

int Win32SerialLibrary::sio_ioctl(int port, int baudCode, int mode) {
  OpenPort* state = Find(port);
  if (state == nullptr) return kSioBadPort;
  DCB dcb{};
  if (!ReadState(HandleOf(state->handle), dcb)) return DeviceError(GetLastError());
  if (!win32::ApplyLineSettings(dcb, baudCode, mode)) return kSioBadParameter;
  // The levels come from the entry, not from the DCB just read: after sio_DTR(port, 0), dtrOn is
  // false and the DCB goes out with DTR off.
  win32::ApplyModemLevels(dcb, state->dtrOn, state->rtsOn);
  if (!SetCommState(HandleOf(state->handle), &dcb)) return DeviceError(GetLastError());
  return 0;
}

int Win32SerialLibrary::sio_flowctrl(int port, int mode) {
  OpenPort* state = Find(port);
  if (state == nullptr) return kSioBadPort;
  DCB dcb{};
  if (!ReadState(HandleOf(state->handle), dcb)) return DeviceError(GetLastError());
  // The levels go in with the word, so turning hardware flow off again brings back the remembered
  // RTS: with rtsOn false, word 3 followed by word 0 ends with RTS off.
  if (!win32::ApplyFlowControlWord(dcb, mode, state->dtrOn, state->rtsOn)) {
    return kSioBadParameter;
  }
  if (!SetCommState(HandleOf(state->handle), &dcb)) return DeviceError(GetLastError());
  return 0;
}

// Any level but 0 means on. The new level is remembered only when the call worked or the device
// has no modem lines; after another failure the old one stays and goes into the next DCB.
int Win32SerialLibrary::SetModemLine(int port, bool dtr, int level) {
  OpenPort* state = Find(port);
  if (state == nullptr) return kSioBadPort;
  const bool on = level != 0;
  const DWORD function = dtr ? (on ? SETDTR : CLRDTR) : (on ? SETRTS : CLRRTS);
  if (!EscapeCommFunction(HandleOf(state->handle), function)) {
    const DWORD error = GetLastError();
    // No modem lines to set: nothing failed, and the line settings still count as applied.
    if (!win32::IsNoModemLinesError(error)) return DeviceError(error);
  }
  (dtr ? state->dtrOn : state->rtsOn) = on;
  return 0;
}

int Win32SerialLibrary::sio_DTR(int port, int level) { return SetModemLine(port, true, level); }

int Win32SerialLibrary::sio_RTS(int port, int level) { return SetModemLine(port, false, level); }

int Win32SerialLibrary::sio_getbaud(int port) {
  OpenPort* state = Find(port);
  if (state == nullptr) return kSioBadPort;
  DCB dcb{};
  if (!ReadState(HandleOf(state->handle), dcb)) return DeviceError(GetLastError());
  // The result is the rate itself, not a baud code: 9600 baud gives 9600. Zero, or a rate too
  // large for an int, gives kSioBadParameter.
  return dcb.BaudRate > 0 && dcb.BaudRate <= 0x7FFFFFFF ? static_cast<int>(dcb.BaudRate)
                                                         : kSioBadParameter;
}

int Win32SerialLibrary::sio_GetWriteTimeouts(int port, std::uint32_t& timeoutMs) {
  OpenPort* state = Find(port);
  if (state == nullptr) return kSioBadPort;
  COMMTIMEOUTS timeouts{};
  if (!GetCommTimeouts(HandleOf(state->handle), &timeouts)) return DeviceError(GetLastError());
  // Written only on success; after any error the caller's variable is unchanged. A time-out set as
  // 0 reads back as 1.
  timeoutMs = timeouts.WriteTotalTimeoutConstant;
  return 0;
}

int Win32SerialLibrary::sio_SetWriteTimeouts(int port, std::uint32_t timeoutMs) {
  OpenPort* state = Find(port);
  if (state == nullptr) return kSioBadPort;
  COMMTIMEOUTS timeouts{};
  // The present values are read first so that the read fields from sio_open survive. Written back
  // as zeros, they would make ReadFile wait without end.
  if (!GetCommTimeouts(HandleOf(state->handle), &timeouts)) return DeviceError(GetLastError());
  timeouts.WriteTotalTimeoutMultiplier = 0;
  timeouts.WriteTotalTimeoutConstant = timeoutMs == 0 ? 1 : timeoutMs;
  if (!SetCommTimeouts(HandleOf(state->handle), &timeouts)) return DeviceError(GetLastError());
  return 0;
}

int Win32SerialLibrary::sio_read(int port, std::uint8_t* buffer, int length) {
  OpenPort* state = Find(port);
  if (state == nullptr) return kSioBadPort;
  if (buffer == nullptr || length < 0) return kSioBadParameter;
  HANDLE handle = HandleOf(state->handle);
  // Asked first because a read on a vanished device may simply report nothing (Wine does);
  // it also clears a latched line error.
  DWORD errors = 0;
  COMSTAT status{};
  if (!ClearCommError(handle, &errors, &status)) {
    return win32::IsDeviceGoneError(GetLastError()) ? kSioDeviceGone : 0;
  }
  // Placed after ClearCommError, so a read of length 0 still tells whether the device has gone.
  if (length == 0) return 0;
  DWORD got = 0;
  if (!ReadFile(handle, buffer, static_cast<DWORD>(length), &got, nullptr)) {
    return win32::IsDeviceGoneError(GetLastError()) ? kSioDeviceGone : 0;
  }
  return static_cast<int>(got);
}

int Win32SerialLibrary::sio_WaitRead(int port, std::uint8_t* buffer, int length,
                                     std::uint32_t timeoutMs) {
  // Bytes already waiting, or an error, end the call here without touching the time-outs. A port
  // that is not open ends here as well, which is why Find's result below is used without a null
  // test.
  const int ready = sio_read(port, buffer, length);
  if (ready != 0 || length == 0 || timeoutMs == 0) return ready;
  OpenPort* state = Find(port);
  HANDLE handle = HandleOf(state->handle);
  COMMTIMEOUTS timeouts{};
  if (!GetCommTimeouts(handle, &timeouts)) return DeviceError(GetLastError());
  // A read of one byte under a total time-out returns once that byte is in; the rest of what
  // has come is then read at once. (Wine does not end the MAXDWORD/MAXDWORD/constant kind of
  // wait when a byte arrives, so that form is not used.)
  COMMTIMEOUTS waiting = timeouts;
  waiting.ReadIntervalTimeout = 0;
  waiting.ReadTotalTimeoutMultiplier = 0;
  // timeoutMs is above 0 here; a constant of 0 would mean no time-out at all. The longest wait is
  // MAXDWORD - 1.
  waiting.ReadTotalTimeoutConstant = timeoutMs < MAXDWORD ? timeoutMs : MAXDWORD - 1;
  if (!SetCommTimeouts(handle, &waiting)) return DeviceError(GetLastError());
  DWORD got = 0;
  const BOOL ok = ReadFile(handle, buffer, 1, &got, nullptr);
  // Taken now, because the SetCommTimeouts below can replace the last error.
  const DWORD error = ok ? 0 : GetLastError();
  // Put back whether the read worked or not; otherwise the next sio_read would wait up to
  // timeoutMs instead of returning at once.
  if (!SetCommTimeouts(handle, &timeouts)) return DeviceError(GetLastError());
  if (!ok) return win32::IsDeviceGoneError(error) ? kSioDeviceGone : 0;
  if (got == 0 || length == 1) return static_cast<int>(got);
  const int more = sio_read(port, buffer + 1, length - 1);
  // With length 10 and 4 bytes come, the wait takes 1, sio_read adds 3 and the result is 4. An
  // error from the second read is not passed on, so the byte already in the buffer still counts.
  return 1 + (more > 0 ? more : 0);
}

int Win32SerialLibrary::sio_write(int port, const std::uint8_t* data, int count) {
  OpenPort* state = Find(port);
  if (state == nullptr) return kSioBadPort;
  // A null pointer is accepted with a count of 0, which then returns 0 without a call to the
  // device.
  if (count < 0 || (data == nullptr && count > 0)) return kSioBadParameter;
  if (count == 0) return 0;
  DWORD written = 0;
  // With a total time-out set, a write that runs out of time succeeds with a short count.
  if (!WriteFile(HandleOf(state->handle), data, static_cast<DWORD>(count), &written, nullptr)) {
    return DeviceError(GetLastError());
  }
  return static_cast<int>(written);
}

std::string Win32SerialLibrary::PortDescription(int port) const {
  if (port < 1) return {};
  const std::wstring portName = L"COM" + std::to_wstring(port);
  const std::wstring friendly = FriendlyName(portName);
  if (!friendly.empty()) return ToUtf8(friendly);
  const std::wstring device = SerialCommDevice(portName);
  if (device.empty()) return ToUtf8(portName);
  return ToUtf8(portName + L" (" + device + L")");
}

std::vector<PortListing> Win32SerialLibrary::ListPorts() {
  std::vector<PortListing> ports;
  // The tests below stop at the first that finds the port, so the trial open is tried only for
  // numbers the other three do not know. The list comes out in rising port order.
  for (int number = 1; number <= win32::kLastComPort; ++number) {
    const std::wstring portName = L"COM" + std::to_wstring(number);
    // A port a program of ours holds open is there whatever the DOS device list says.
    if (ports_.count(number) == 0 && !IsDosDevice(portName) &&
        SerialCommDevice(portName).empty() && !OpensOrIsHeld(number)) {
      continue;
    }
    PortListing port;
    port.number = number;
    port.path = ToUtf8(win32::DeviceName(number));
    port.stableName = ToUtf8(portName);
    port.description = PortDescription(number);
    ports.push_back(std::move(port));
  }
  return ports;
}

std::optional<int> Win32SerialLibrary::ResolvePort(std::string_view text) {
  // The literal is the four characters of the device prefix, so the path ListPorts gives for COM12
  // is parsed as "COM12". Shorter text simply does not match.
  if (text.substr(0, 4) == "\\\\.\\") text.remove_prefix(4);
  const std::optional<int> number = ParsePortName(text);
  if (!number) return std::nullopt;
  // A COM port need not be listed to be named: the open says whether it is there.
  return number;
}

std::unique_ptr<SerialLibrary> MakeSystemSerialLibrary() {
  // The network library starts with no links and is handed ownership of the COM port library. With
  // the variable unset or empty, no links are added.
  auto library = std::make_unique<net::NetSerialLibrary>(std::map<int, net::NetAddress>{},
                                                         std::make_unique<Win32SerialLibrary>());
  // The COM ports are the system's; the variable can only add network ports beside them.
  if (const char* entries = std::getenv("TW17_SERIAL_PORTS"); entries != nullptr && *entries != '\0') {
    library->AddLinks(entries);
  }
  return library;
}

}  // namespace serial
