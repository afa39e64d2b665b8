// Start-up: the splash flag and the routine that shows the splash. The program's main() builds
// the windows and the seams, then calls Main().
#pragma once

namespace app {

class frmSplash;

class Module1 {
 public:
  // While true, the splash's timer runs whenever the splash becomes the active window.
  bool SplashRunning = false;

  // Sets SplashRunning and shows the splash (not modally); returns at once.
  void Main(frmSplash& splash);
};

}  // namespace app
