#!/usr/bin/env python3
"""tw17ctl.exe under Wine against the real tw17-sim, whose pseudo-terminal is mapped to COM5
of the Wine prefix (dosdevices/com5 links to the pty's slave).

Run by scripts/test-windows with:

  WINEPREFIX      the prefix (its wineserver already running)
  TW17_CTL_EXE    path of tw17ctl.exe
  TW17_SIM        path of the Linux tw17-sim
  TW17_WINE       the wine program (default "wine")

A pty carries no parity, so the line settings checked here are rate and stop bits.
"""

import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

PREFIX = os.environ.get("WINEPREFIX", "")
CTL = os.environ.get("TW17_CTL_EXE", "")
SIM = os.environ.get("TW17_SIM", "")
WINE = os.environ.get("TW17_WINE", "wine")
DOSDEVICES = os.path.join(PREFIX, "dosdevices")
PORT = 5
RUN_TIMEOUT_S = 60.0


def com_link(number):
    return os.path.join(DOSDEVICES, "com%d" % number)


class Sim:
    """One tw17-sim; its slave is COM5 of the prefix while it runs."""

    def __init__(self, *args):
        self.log = tempfile.TemporaryFile()
        self.proc = subprocess.Popen([SIM, *args], stdin=subprocess.DEVNULL,
                                     stdout=subprocess.PIPE, stderr=self.log)
        self.slave = self.proc.stdout.readline().decode().strip()
        if not self.slave:
            raise AssertionError("tw17-sim printed no terminal")
        link = com_link(PORT)
        if os.path.lexists(link):
            os.unlink(link)
        os.symlink(self.slave, link)

    def close(self):
        link = com_link(PORT)
        if os.path.lexists(link):
            os.unlink(link)
        self.proc.terminate()
        try:
            self.proc.wait(timeout=5)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        self.proc.stdout.close()
        self.log.close()


def ctl(*args):
    done = subprocess.run([WINE, CTL, *args], stdin=subprocess.DEVNULL, capture_output=True,
                          timeout=RUN_TIMEOUT_S)
    return done.returncode, done.stdout.decode("utf-8", "replace").replace("\r\n", "\n"), \
        done.stderr.decode("utf-8", "replace").replace("\r\n", "\n")


class WineCtlTest(unittest.TestCase):
    def setUp(self):
        self.sim = Sim()
        self.addCleanup(self.sim.close)

    def test_ports_lists_the_mapped_port(self):
        rc, out, _ = ctl("ports")
        self.assertEqual(rc, 0)
        # The path, then what the system says of the port (no friendly name under Wine).
        self.assertIn("COM5    \\\\.\\COM5  COM5\n", out)

    def test_read_all_with_the_windows_labels(self):
        rc, out, err = ctl("read", "all", "--port", "COM5")
        self.assertEqual(rc, 0, err)
        self.assertEqual(out.count("\n"), 21, out)
        self.assertIn("baud                      波特率                       9600\n", out)
        rc, out, err = ctl("read", "sensor_type", "--port", "COM5", "--json")
        self.assertEqual(rc, 0, err)
        reading = json.loads(out)["values"][0]
        self.assertEqual((reading["value"], reading["index"], reading["raw"]), ("K", 2, 0x10))

    def test_write_is_verified_and_bad_values_send_nothing(self):
        rc, out, err = ctl("write", "sensor_correction=-0.5", "--port", "COM5")
        self.assertEqual(rc, 0, err)
        self.assertIn("-0.5  written, verified", out)
        rc, _, err = ctl("write", "sensor_correction=20", "--port", "COM5")
        self.assertEqual(rc, 2)
        self.assertIn("outside the stated limit", err)

    def test_apply_with_a_restart_at_new_line_settings(self):
        with tempfile.NamedTemporaryFile("w", suffix=".txt", delete=False) as profile:
            profile.write("station=6\nbaud=19200\nstop_bits=2\nsensor_type=J\n")
        self.addCleanup(os.unlink, profile.name)
        rc, out, err = ctl("apply", "Z:" + profile.name.replace("/", "\\"), "--restart",
                           "--port", "COM5")
        self.assertEqual(rc, 0, out + err)
        self.assertIn("Restarted; found again at COM5 19200 8N2 station 6", out)
        self.assertIn("Verified 4 settings.", out)

    def test_a_profile_named_in_any_script(self):
        # Hangul is outside the Chinese ANSI code page this prefix runs in: only the wide
        # command line and wide file names carry it.
        folder = tempfile.mkdtemp(suffix="-配置-한글")
        self.addCleanup(shutil.rmtree, folder)
        profile = os.path.join(folder, "模块.txt")
        with open(profile, "w", encoding="utf-8") as out:
            out.write("sensor_type=J\n")
        rc, out, err = ctl("apply", "Z:" + profile.replace("/", "\\"), "--port", "COM5")
        self.assertEqual(rc, 0, out + err)
        self.assertIn("Verified 1 setting.", out)

    def test_version_is_the_one_of_the_native_programs(self):
        native = subprocess.run([SIM, "--version"], capture_output=True, text=True, check=True)
        rc, out, _ = ctl("--version")
        self.assertEqual(rc, 0)
        self.assertEqual(out, native.stdout.replace("tw17-sim", "tw17ctl", 1))

    def test_a_port_that_is_not_there(self):
        rc, _, err = ctl("read", "--port", "COM9")
        self.assertEqual(rc, 3)
        # ERROR_FILE_NOT_FOUND: absent, not "held by another program".
        self.assertIn("cannot open COM9", err)
        self.assertIn("the port is not there", err)

    def test_log_polls_with_time_stamps(self):
        rc, out, err = ctl("log", "temperature", "--every", "0.2", "--duration", "1",
                           "--port", "COM5")
        self.assertEqual(rc, 0, err)
        lines = out.splitlines()
        self.assertGreaterEqual(len(lines), 4)
        self.assertRegex(lines[0], r"^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}  temperature=")


def main():
    if not PREFIX or not os.path.isdir(DOSDEVICES) or not os.path.isfile(CTL) or \
            not os.access(SIM, os.X_OK):
        print("wine_ctl_test: WINEPREFIX with dosdevices/, TW17_CTL_EXE and TW17_SIM are needed",
              file=sys.stderr)
        return 2
    result = unittest.main(argv=sys.argv[:1], exit=False, verbosity=2).result
    failed = len(result.failures) + len(result.errors)
    passed = result.testsRun - failed - len(result.skipped)
    print("wine-ctl: %d passed, %d failed" % (passed, failed))
    return 0 if result.wasSuccessful() and result.testsRun > 0 else 1


if __name__ == "__main__":
    sys.exit(main())
