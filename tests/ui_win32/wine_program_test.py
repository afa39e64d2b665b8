#!/usr/bin/env python3
"""tw17.exe itself under Wine against tw17-sim on a pseudo-terminal mapped to a COM port, or
over a network link.

Starts the native tw17-sim, links the Wine prefix's dosdevices/com5 to its terminal (COM5:
Wine relinks com1 to com4 whenever its server starts), removes the stored choices, starts
tw17.exe, and runs tw17_program_driver.exe (tests/ui_win32/ProgramDriver.cpp) beside it, which
opens COM5 through the window, presses every visible read button, checks the values, sets one
and reads it back, and closes the window.

With an argument, tcp or modbus-tcp, the simulator serves that link on the loopback instead
(--tcp 0, --modbus-tcp 0) and tw17.exe is started with TW17_SERIAL_PORTS naming its address
as COM6, a network port over Winsock; the driver does the same through COM6, and the command
line checks (the same either way) are left out. Run by scripts/test-windows with:

  WINEPREFIX      the prefix (its wineserver already running, null graphics driver)
  TW17_EXE        tw17.exe          TW17_DRIVER   tw17_program_driver.exe
  TW17_SIM        the native tw17-sim
  TW17_LOGS       folder for the logs of the three programs
Prints "wine-program: P passed, F failed" last; exit 0 when nothing failed.
"""

import os
import re
import subprocess
import sys
import time

PREFIX = os.environ["WINEPREFIX"]
EXE = os.environ["TW17_EXE"]
DRIVER = os.environ["TW17_DRIVER"]
SIM = os.environ["TW17_SIM"]
LOGS = os.environ.get("TW17_LOGS", ".")
PORT = 5
NETWORK_PORT = 6
LINKS = {"tcp": "--tcp", "modbus-tcp": "--modbus-tcp"}


def main(link=None):
    # The simulator writes its log through a descriptor of its own; reading it through another
    # one leaves the writer's file position alone (a shared one, moved back by a seek, would
    # let later lines overwrite the first).
    name = "program-" + link if link else "program"  # the logs' names
    sim_log_path = os.path.join(LOGS, name + "-sim.log")
    sim_log = open(sim_log_path, "w")
    sim_args = [LINKS[link], "0"] if link else []
    sim = subprocess.Popen([SIM, *sim_args], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=sim_log,
                           text=True)
    tool = None
    try:
        terminal = sim.stdout.readline().strip()
        deadline = time.time() + 10
        hardware_id = None
        while hardware_id is None and time.time() < deadline:
            with open(sim_log_path, encoding="utf-8", errors="replace") as reading:
                found = re.search(r"hardware ID (\d+)", reading.read())
            hardware_id = found.group(1) if found else None
            time.sleep(0.05)
        expected = link + "://" if link else "/dev/"
        if not terminal.startswith(expected) or hardware_id is None:
            print("tw17-sim did not start: %r" % terminal)
            print("wine-program: 0 passed, 1 failed")
            return 1
        tool_env = dict(os.environ)
        tool_env.pop("TW17_SERIAL_PORTS", None)
        if link:
            port = NETWORK_PORT
            tool_env["TW17_SERIAL_PORTS"] = "%d=%s" % (port, terminal)
        else:
            port = PORT
            com = os.path.join(PREFIX, "dosdevices", "com%d" % port)
            if os.path.lexists(com):
                os.unlink(com)
            os.symlink(terminal, com)
        subprocess.run(["wine", "reg", "delete", "HKCU\\Software\\tw17", "/f"],
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, check=False)

        # The command line is answered before any window: --version (the version the native
        # programs built from the same checkout print), and a refused option.
        version = subprocess.run([SIM, "--version"], capture_output=True, text=True,
                                 check=True).stdout.split()[1]
        cli_checks = []
        for args, status, text in () if link else (
                (["--version"], 0, "tw17 %s\n" % version),
                (["--bogus"], 2, "tw17: unknown option '--bogus'")):
            out_path = os.path.join(LOGS, "program-cli.log")
            with open(out_path, "w") as out:
                rc = subprocess.run(["wine", EXE] + args, stdin=subprocess.DEVNULL, stdout=out,
                                    stderr=subprocess.STDOUT, timeout=60, check=False).returncode
            said = open(out_path, encoding="utf-8", errors="replace").read().replace("\r\n", "\n")
            cli_checks.append((rc == status and text in said,
                               "tw17.exe %s: status %d, %r" % (" ".join(args), rc, said.strip())))

        started = time.time()
        tool = subprocess.Popen(["wine", EXE], stdin=subprocess.DEVNULL,
                                stdout=open(os.path.join(LOGS, name + "-tw17.log"), "w"),
                                stderr=subprocess.STDOUT, env=tool_env)
        driver_log = os.path.join(LOGS, name + "-driver.log")
        with open(driver_log, "w") as out:
            rc = subprocess.run(["wine", DRIVER, "COM%d" % port, hardware_id],
                                stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT,
                                timeout=180, check=False).returncode
        try:
            tool_rc = tool.wait(timeout=20)
        except subprocess.TimeoutExpired:
            tool_rc = None
        took = time.time() - started
        text = open(driver_log, encoding="utf-8", errors="replace").read().replace("\r\n", "\n")
        print(text, end="")
        passed = len(re.findall(r"^PASS ", text, re.M))
        failed = len(re.findall(r"^FAIL ", text, re.M))
        if tool_rc is None:
            print("FAIL tw17.exe did not end after its window closed")
            failed += 1
        else:
            print("PASS tw17.exe ended (status %d) %.1f s after its start" % (tool_rc, took))
            passed += 1
        for ok, what in cli_checks:
            print(("PASS " if ok else "FAIL ") + what)
            passed += ok
            failed += not ok
        if rc != 0 and failed == 0:
            failed = 1
        print("wine-program: %d passed, %d failed" % (passed, failed))
        return 0 if failed == 0 else 1
    finally:
        if tool is not None and tool.poll() is None:
            tool.kill()
        sim.terminate()
        try:
            sim.wait(timeout=5)
        except subprocess.TimeoutExpired:
            sim.kill()


if __name__ == "__main__":
    if len(sys.argv) > 2 or (len(sys.argv) == 2 and sys.argv[1] not in LINKS):
        print("usage: wine_program_test.py [%s]" % "|".join(LINKS), file=sys.stderr)
        sys.exit(2)
    sys.exit(main(sys.argv[1] if len(sys.argv) == 2 else None))
