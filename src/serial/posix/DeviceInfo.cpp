/*
 * Looks up facts about a serial device in the device, sysfs and proc trees named by the roots,
 * without opening the device itself. Paths go through Resolved before they are compared, so a
 * by-id link and the node it leads to count as one device. Describe joins the results of ByIdName
 * and UsbAdapterOf into one listing entry, and HolderOf words its answer through ProcessText. A
 * lookup that finds nothing gives an empty string or nullopt.
 */
#include "serial/posix/DeviceInfo.h"

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

namespace serial::posix {
namespace {

namespace fs = std::filesystem;

// The real path, or the path as given when it cannot be resolved (a fake tree's dangling link).
fs::path Resolved(const fs::path& path) {
  std::error_code ec;
  // canonical fails unless the whole path exists. The fallback then only folds the text, so
  // "/dev/serial/by-id/../../ttyUSB0" still becomes "/dev/ttyUSB0".
  fs::path real = fs::canonical(path, ec);
  return ec ? path.lexically_normal() : real;
}

// The first line of a small sysfs file, trailing spaces dropped; "" when absent.
std::string FirstLine(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  // An empty file ends here just like an absent one. The cast in the loop below is needed because
  // isspace is undefined for negative char values.
  if (!in || !std::getline(in, line)) return {};
  while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
  return line;
}

}  // namespace

std::string ByIdName(const std::string& devicePath, const SystemRoots& roots) {
  const fs::path folder = fs::path(roots.dev) / "serial" / "by-id";
  const fs::path given(devicePath);
  // A path inside the by-id folder is answered from its text alone, so it keeps its name even
  // while the adapter is unplugged.
  if (given.parent_path().lexically_normal() == folder.lexically_normal()) {
    return given.filename().string();
  }
  const fs::path real = Resolved(given);
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  std::string best;
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::error_code linkError;
    if (!it->is_symlink(linkError)) continue;
    const fs::path target = fs::read_symlink(it->path(), linkError);
    if (linkError) continue;
    // A relative target counts from the folder that holds the link, not from the working
    // directory, so it is joined to that folder before it is resolved.
    const fs::path resolved = Resolved(target.is_absolute() ? target : folder / target);
    // Several links may lead to one device; the smallest name keeps the choice stable.
    const std::string name = it->path().filename().string();
    if (resolved == real && (best.empty() || name < best)) best = name;
  }
  return best;
}

std::optional<UsbAdapter> UsbAdapterOf(const std::string& devicePath, const SystemRoots& roots) {
  // sysfs files the tty under its node name, so a by-id link must first be followed to, say,
  // "ttyUSB0".
  const std::string name = Resolved(devicePath).filename().string();
  if (name.empty()) return std::nullopt;
  std::error_code ec;
  // The root is resolved as well, because the loop below compares it as a text prefix with the
  // resolved device folder.
  const fs::path sys = Resolved(roots.sys);
  // "device" is a link out of the class folder; only from its real location do the parent folders
  // lead up to the USB device.
  fs::path folder = Resolved(fs::path(roots.sys) / "class" / "tty" / name / "device");
  if (!fs::is_directory(folder, ec)) return std::nullopt;
  // Up from the interface to the USB device, never out of the sysfs tree.
  for (int depth = 0; depth < 8 && folder.string().starts_with(sys.string()) && folder != sys;
       ++depth, folder = folder.parent_path()) {
    // The search ends at the nearest idVendor. A hub further up has one too and would be the wrong
    // device.
    if (!fs::exists(folder / "idVendor", ec)) continue;
    UsbAdapter usb;
    usb.vendorId = FirstLine(folder / "idVendor");
    usb.productId = FirstLine(folder / "idProduct");
    usb.manufacturer = FirstLine(folder / "manufacturer");
    usb.product = FirstLine(folder / "product");
    usb.serial = FirstLine(folder / "serial");
    return usb;
  }
  return std::nullopt;
}

PortListing Describe(const PortEntry& entry, const SystemRoots& roots) {
  PortListing port;
  port.number = entry.number;
  port.path = entry.path;
  if (IsLinkAddress(entry.path)) {
    port.device = false;
    port.stableName = entry.path;
    port.description = entry.path;
    return port;
  }
  const std::string byId = ByIdName(entry.path, roots);
  port.stableName = byId.empty() ? entry.path : byId;

  std::vector<std::string> parts{entry.path};
  const std::string real = Resolved(entry.path).string();
  if (real != entry.path) parts.back() += " (" + real + ")";
  if (const auto usb = UsbAdapterOf(entry.path, roots)) {
    std::string what = usb->manufacturer;
    if (!usb->product.empty()) what += (what.empty() ? "" : " ") + usb->product;
    // The whole right side is evaluated before the append, so both tests see the same text: "USB
    // 0403:6001" without names, "FTDI (USB 0403:6001)" with one.
    what += (what.empty() ? "USB " : " (USB ") + usb->vendorId + ":" + usb->productId +
            (what.empty() ? "" : ")");
    parts.push_back(what);
    if (!usb->serial.empty()) parts.push_back("S/N " + usb->serial);
  }
  // When the path given is the by-id link itself, its name already stands in the first part.
  if (!byId.empty() && fs::path(entry.path).filename() != byId) parts.push_back("by-id " + byId);
  for (std::size_t i = 0; i < parts.size(); ++i) port.description += (i ? ", " : "") + parts[i];
  return port;
}

std::string GroupOf(const std::string& devicePath) {
  struct stat st {};
  if (::stat(devicePath.c_str(), &st) != 0) return {};
  std::vector<char> buffer(4096);
  group entry{};
  group* found = nullptr;
  // gr_name points into buffer, so it must be copied into the returned string before the buffer
  // goes. A group without an entry gives 0 with found left null, and the number is used instead.
  if (::getgrgid_r(st.st_gid, &entry, buffer.data(), buffer.size(), &found) == 0 &&
      found != nullptr && found->gr_name != nullptr) {
    return found->gr_name;
  }
  return std::to_string(st.st_gid);
}

std::string ProcessText(int pid, const SystemRoots& roots) {
  const std::string name = FirstLine(fs::path(roots.proc) / std::to_string(pid) / "comm");
  const std::string id = "pid " + std::to_string(pid);
  return name.empty() ? id : name + " (" + id + ")";
}

std::string HolderOf(const std::string& devicePath, const SystemRoots& roots) {
  const fs::path real = Resolved(devicePath);
  const std::string self = std::to_string(::getpid());
  std::error_code ec;
  fs::directory_iterator processes(roots.proc, ec);
  for (; !ec && processes != fs::directory_iterator(); processes.increment(ec)) {
    const std::string pid = processes->path().filename().string();
    // Only all-digit names in proc are processes; this test also keeps other text away from stoi
    // below.
    if (pid.empty() || pid == self ||
        pid.find_first_not_of("0123456789") != std::string::npos) {
      continue;
    }
    // Each process has its own error code, so one whose fd folder cannot be read is passed over
    // without ending the outer loop.
    std::error_code fdError;
    fs::directory_iterator fds(processes->path() / "fd", fdError);
    for (; !fdError && fds != fs::directory_iterator(); fds.increment(fdError)) {
      std::error_code linkError;
      // The fd links hold the full path of the opened node, so the match is against the resolved
      // path, not the one given.
      const fs::path target = fs::read_symlink(fds->path(), linkError);
      if (!linkError && target == real) return ProcessText(std::stoi(pid), roots);
    }
  }
  return {};
}

}  // namespace serial::posix
