// What the system tells about a serial device beyond its path, for the port listing and for the
// cause of a failed open: the /dev/serial/by-id name udev gives an adapter (the same after a
// replug or a renumbering, so a stored choice is found again), the USB adapter's vendor,
// product and serial number from sysfs, the group that owns the device node, and which program
// holds it open (from /proc, where this user may look).
//
// The /dev, /sys and /proc roots can be replaced, so that tests run against a fake tree.
#pragma once

#include <optional>
#include <string>

#include "serial/SerialLibrary.h"
#include "serial/posix/PortMap.h"

namespace serial::posix {

struct SystemRoots {
  std::string dev = "/dev";
  std::string sys = "/sys";
  std::string proc = "/proc";
};

// The name of the link in <dev>/serial/by-id that leads to devicePath
// ("usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0"); "" when none does. A path that is itself
// such a link gives its own name.
std::string ByIdName(const std::string& devicePath, const SystemRoots& roots);

struct UsbAdapter {
  std::string vendorId;      // "0403"
  std::string productId;     // "6001"
  std::string manufacturer;  // "FTDI"; "" when the device does not say
  std::string product;       // "FT232R USB UART"
  std::string serial;        // "A50285BI"
};
// The USB device behind a tty (<sys>/class/tty/<name>/device, up to the first folder with
// idVendor); nullopt for a device that is not on USB.
std::optional<UsbAdapter> UsbAdapterOf(const std::string& devicePath, const SystemRoots& roots);

// The listing entry of a map entry: its stable name (the by-id name, else the path as given)
// and its description ("/dev/ttyUSB0, FTDI FT232R USB UART (USB 0403:6001), S/N A50285BI,
// by-id usb-FTDI_..."). A link address is its own stable name and description, no device.
PortListing Describe(const PortEntry& entry, const SystemRoots& roots);

// The group that owns the device node, by name (its number when it has no name); "" when the
// node cannot be looked at.
std::string GroupOf(const std::string& devicePath);

// The first other process with devicePath open: "minicom (pid 1234)"; "" when none is seen
// (none, or only ones this user may not look into).
std::string HolderOf(const std::string& devicePath, const SystemRoots& roots);
// The process pid as the holder text: "minicom (pid 1234)", "pid 1234" without a name.
std::string ProcessText(int pid, const SystemRoots& roots);

}  // namespace serial::posix
