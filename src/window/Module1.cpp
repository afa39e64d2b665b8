/*
 * Shows the splash with SplashRunning already true, so its first activation finds the flag set,
 * and forwards open requests.
 */
#include "window/Module1.h"

#include "window/frmSplash.h"

namespace window {

void Module1::Main(frmSplash& splash) {
  SplashRunning = true;
  splash.Show();
}

void Module1::ModOpenFile(const std::string& FileName, const std::string& WorkDir, int ShowMode) {
  shell_.Open(FileName, WorkDir, ShowMode);
}

}  // namespace window
