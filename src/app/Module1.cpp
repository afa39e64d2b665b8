/*
 * Sets the splash flag before showing the splash, so that whatever the showing triggers finds it
 * set.
 */
#include "app/Module1.h"

#include "app/frmSplash.h"

namespace app {

void Module1::Main(frmSplash& splash) {
  SplashRunning = true;
  splash.ShowSplash();
}

void Module1::ModOpenFile(const std::string& FileName, const std::string& WorkDir, int ShowMode) {
  shell_.Open(FileName, WorkDir, ShowMode);
}

}  // namespace app
