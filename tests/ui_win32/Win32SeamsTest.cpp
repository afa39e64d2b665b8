// The Win32 seams that can be seen in-process: the timer's states, a tick delivered through the
// event pump, and the settings store's key (the registry tests of the window use it fully).
#include <windows.h>

#include <chrono>

#include <gtest/gtest.h>

#include "ui_win32/Win32Seams.h"

namespace win32test {
namespace {

TEST(Win32TimerTest, RunsOnlyWhileEnabledWithAPositiveInterval) {
  ui_win32::Win32Timer timer;
  EXPECT_FALSE(timer.Running());
  timer.SetEnabled(true);
  EXPECT_FALSE(timer.Running());  // no interval yet
  timer.SetInterval(50);
  EXPECT_TRUE(timer.Running());
  timer.SetInterval(-5);
  EXPECT_FALSE(timer.Running());
  EXPECT_TRUE(timer.Enabled());
  timer.SetInterval(300);
  EXPECT_TRUE(timer.Running());
  timer.SetEnabled(false);
  EXPECT_FALSE(timer.Running());
  EXPECT_EQ(timer.Interval(), 300);
}

// Waits for the tick by waiting for messages, at most 2 s; no sleep decides the outcome.
TEST(Win32TimerTest, TicksReachTheSubscribersThroughThePump) {
  ui_win32::Win32Timer timer;
  ui_win32::Win32EventPump pump;
  int ticks = 0;
  const platform::Subscription subscription = timer.Tick.Subscribe([&] {
    if (++ticks == 2) timer.SetEnabled(false);
  });
  timer.SetInterval(10);
  timer.SetEnabled(true);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (ticks < 2 && std::chrono::steady_clock::now() < end) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
    pump.ProcessPending();
  }
  EXPECT_EQ(ticks, 2);
  EXPECT_FALSE(timer.Running());
}

TEST(RegistrySettingsStoreTest, SectionsAreKeysBelowTheApplicationsKey) {
  EXPECT_EQ(ui_win32::RegistrySettingsStore::KeyPath("tw17", "Config"), L"Software\\tw17\\Config");
  ui_win32::RegistrySettingsStore store;
  RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\tw17-seams-test");
  EXPECT_EQ(store.GetSetting("tw17-seams-test", "Config", "ComPort", "dflt"), "dflt");
  EXPECT_TRUE(store.SaveSetting("tw17-seams-test", "Config", "ComPort", "中文 3"));
  EXPECT_EQ(store.GetSetting("tw17-seams-test", "Config", "ComPort", "dflt"), "中文 3");
  EXPECT_EQ(store.GetSetting("tw17-seams-test", "Other", "ComPort", "dflt"), "dflt");
  RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\tw17-seams-test");
}

}  // namespace
}  // namespace win32test
