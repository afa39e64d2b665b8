#include "app/Module1.h"

#include "app/frmSplash.h"

namespace app {

void Module1::Main(frmSplash& splash) {
  SplashRunning = true;
  splash.ShowSplash();
}

}  // namespace app
