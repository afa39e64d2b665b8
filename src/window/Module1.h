// Start-up: the splash flag and the routine that shows the splash. A front end's main() builds
// the windows and the seams, then calls Main().
#pragma once

#include <string>

#include "platform/Seams.h"

namespace window {

class frmSplash;

class Module1 {
 public:
  // shell must outlive the module.
  explicit Module1(platform::Shell& shell) : shell_(shell) {}

  // While true, the splash's timer runs whenever the splash becomes the active window.
  bool SplashRunning = false;

  // Sets SplashRunning and shows the splash (not modally); returns at once.
  void Main(frmSplash& splash);

  // Asks the shell to open FileName (a file or web address) with its default action, in WorkDir
  // (none when empty), with the Windows show mode ShowMode. The shell's result is ignored.
  void ModOpenFile(const std::string& FileName, const std::string& WorkDir, int ShowMode);

 private:
  platform::Shell& shell_;
};

}  // namespace window
