#!/usr/bin/env python3
"""tw17ctl.exe under Wine against the real tw17-sim, whose pseudo-terminal is mapped to COM5
of the Wine prefix (dosdevices/com5 links to the pty's slave), and over the network links
(Winsock) to tw17-sim --tcp and --modbus-tcp on this host's loopback, and to python3-serial's
RFC 2217 server in front of the simulator's pty.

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
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest

PREFIX = os.environ.get("WINEPREFIX", "")
CTL = os.environ.get("TW17_CTL_EXE", "")
SIM = os.environ.get("TW17_SIM", "")
WINE = os.environ.get("TW17_WINE", "wine")
DOSDEVICES = os.path.join(PREFIX, "dosdevices")
PORT = 5
RUN_TIMEOUT_S = 60.0
# python3-serial's RFC 2217 server example in front of a pty, the independent far end of the
# rfc2217:// test (the Linux tests use it the same way).
RFC2217_SERVER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "sim",
                              "rfc2217_pty_server.py")
RFC2217_EXAMPLE = "/usr/share/doc/python3-serial/examples/rfc2217_server.py"


def com_link(number):
    return os.path.join(DOSDEVICES, "com%d" % number)


class Sim:
    """One tw17-sim; its slave is COM5 of the prefix while it runs. Served over a network link
    (--tcp 0, --modbus-tcp 0) it maps nothing, and slave is the address it prints."""

    def __init__(self, *args):
        self.log = tempfile.TemporaryFile()
        self.proc = subprocess.Popen([SIM, *args], stdin=subprocess.DEVNULL,
                                     stdout=subprocess.PIPE, stderr=self.log)
        self.slave = self.proc.stdout.readline().decode().strip()
        if not self.slave:
            raise AssertionError("tw17-sim printed no terminal")
        self.mapped = "://" not in self.slave
        if self.mapped:
            link = com_link(PORT)
            if os.path.lexists(link):
                os.unlink(link)
            os.symlink(self.slave, link)

    def sent(self):
        """The simulator's log so far and the register words its replies to reads carried, by
        address. Read with pread: a seek would move the simulator's own write position too."""
        fd = self.log.fileno()
        text = os.pread(fd, os.fstat(fd).st_size, 0).decode("utf-8", "replace")
        words = {}
        asked = None
        for line in text.splitlines():
            frame = line.split()
            if frame[:1] == ["rx"] and len(frame) == 9 and frame[2] == "03":
                asked = int(frame[3] + frame[4], 16)
            elif frame[:1] == ["tx"] and len(frame) > 4 and frame[2] == "03" and asked is not None:
                data = frame[4:4 + int(frame[3], 16)]
                for i in range(0, len(data) - 1, 2):
                    words[asked + i // 2] = int(data[i] + data[i + 1], 16)
                asked = None
        return text, words

    def close(self):
        link = com_link(PORT)
        if self.mapped and os.path.lexists(link):
            os.unlink(link)
        self.proc.terminate()
        try:
            self.proc.wait(timeout=5)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        self.proc.stdout.close()
        self.log.close()


def ctl(*args, ports=None):
    env = dict(os.environ)
    env.pop("TW17_SERIAL_PORTS", None)
    if ports is not None:
        env["TW17_SERIAL_PORTS"] = ports
    done = subprocess.run([WINE, CTL, *args], stdin=subprocess.DEVNULL, capture_output=True,
                          timeout=RUN_TIMEOUT_S, env=env)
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

    def test_read_all_gives_what_the_module_sent(self):
        rc, out, err = ctl("read", "all", "--port", "COM5", "--json")
        self.assertEqual(rc, 0, err)
        values = {v["name"]: v for v in json.loads(out)["values"]}
        log, words = self.sim.sent()
        self.assertEqual(len(values), 21, out)
        for name, v in values.items():
            with self.subTest(name):
                self.assertEqual(v["raw"] & 0xFFFF, words.get(int(v["address"], 16)), log)
        # The settings of a module as it starts, decoded.
        for name, value in (("station", 1), ("baud", "9600"), ("sensor_correction", 0.0),
                            ("cold_junction_correction", 0.0), ("sensor_type", "K"),
                            ("stop_bits", "1.0"), ("parity", "NONE"), ("autosend", "off"),
                            ("autosend_interval", 10), ("autosend_protocol", "protocol1")):
            self.assertEqual(values[name]["value"], value, name)
        banner = re.search(r"hardware ID (\d+)", log)
        self.assertIsNotNone(banner, log)
        self.assertEqual(values["hardware_id"]["value"], int(banner.group(1)))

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


class Gateway:
    """A Modbus TCP gateway on 127.0.0.1 that answers every request with one exception of its
    own (0x0A, 0x0B): the module behind it is never reached."""

    def __init__(self, code):
        self.code = code
        self.listener = socket.create_server(("127.0.0.1", 0))
        self.port = self.listener.getsockname()[1]
        self.thread = threading.Thread(target=self.serve, daemon=True)
        self.thread.start()

    def serve(self):
        while True:
            try:
                conn, _ = self.listener.accept()
            except OSError:
                return
            with conn:
                conn.settimeout(10)
                try:
                    while True:
                        request = conn.recv(260)
                        if len(request) < 8:
                            break
                        conn.sendall(request[0:2] + bytes([0, 0, 0, 3, request[6],
                                                          request[7] | 0x80, self.code]))
                except OSError:
                    pass

    def close(self):
        self.listener.close()


class WineCtlNetworkTest(unittest.TestCase):
    """tw17ctl.exe over Winsock: the same links as the Linux program."""

    def sim(self, *args):
        sim = Sim(*args)
        self.addCleanup(sim.close)
        return sim

    def test_read_all_over_each_kind_of_link(self):
        for kind in ("--tcp", "--modbus-tcp"):
            with self.subTest(kind):
                sim = self.sim(kind, "0")
                rc, out, err = ctl("read", "all", "--port", sim.slave)
                self.assertEqual(rc, 0, err)
                self.assertEqual(out.count("\n"), 21, out)
                self.assertIn("baud                      波特率                       9600\n", out)

    def test_the_variable_names_a_network_port_beside_the_com_ports(self):
        sim = self.sim("--modbus-tcp", "0")
        rc, out, err = ctl("ports", ports="77=" + sim.slave)
        self.assertEqual(rc, 0, err)
        self.assertRegex(out, r"(?m)^COM77 .*" + re.escape(sim.slave))
        rc, out, err = ctl("write", "sensor_correction=-0.5", "--port", "COM77",
                           ports="77=" + sim.slave)
        self.assertEqual(rc, 0, err)
        self.assertIn("-0.5  written, verified", out)

    def test_a_refused_connection_says_so_and_sends_nothing(self):
        closed = socket.create_server(("127.0.0.1", 0))
        port = closed.getsockname()[1]
        closed.close()
        rc, out, err = ctl("read", "all", "--port", "tcp://127.0.0.1:%d" % port)
        self.assertEqual(rc, 3, out + err)
        self.assertIn("127.0.0.1:%d refused the connection (no server listens there)" % port, err)
        self.assertEqual(out, "")

    def test_an_unknown_host_and_a_malformed_address(self):
        rc, _, err = ctl("read", "--port", "tcp://no-such-host.invalid:4001")
        self.assertEqual(rc, 3, err)
        self.assertIn("unknown host no-such-host.invalid", err)
        rc, _, err = ctl("read", "--port", "tcp://10.0.0.7")
        self.assertEqual(rc, 3, err)
        self.assertIn("names no TCP port", err)

    def test_a_gateways_own_exceptions_in_plain_words(self):
        sim = self.sim("--modbus-tcp", "0", "--station", "7", "--gateway-timeout", "200")
        rc, out, err = ctl("read", "temperature", "--port", sim.slave, "--station", "1")
        self.assertEqual(rc, 1, out + err)
        self.assertIn("gateway target device failed to respond", out + err)
        gateway = Gateway(0x0A)
        self.addCleanup(gateway.close)
        rc, out, err = ctl("read", "temperature", "--port", "modbus-tcp://127.0.0.1:%d" % gateway.port)
        self.assertEqual(rc, 1, out + err)
        self.assertIn("gateway path unavailable", out + err)

    def test_over_rfc2217_the_tool_sets_the_far_line(self):
        self.assertTrue(os.access(RFC2217_EXAMPLE, os.R_OK), "python3-serial is missing")
        sim = self.sim("--baud", "19200")
        probe = socket.create_server(("127.0.0.1", 0))
        port = probe.getsockname()[1]
        probe.close()
        server = subprocess.Popen(["/usr/bin/python3", RFC2217_SERVER, "-p", str(port), sim.slave],
                                  stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL)
        self.addCleanup(server.wait)
        self.addCleanup(server.kill)
        deadline = time.monotonic() + 10
        while True:  # until the server listens
            try:
                socket.create_connection(("127.0.0.1", port), timeout=1).close()
                break
            except OSError:
                if time.monotonic() > deadline or server.poll() is not None:
                    self.fail("the RFC 2217 server did not start")
                time.sleep(0.1)
        address = "rfc2217://127.0.0.1:%d" % port
        # The pty takes the rate the tool asks for through the server; the module answers only
        # at its own.
        rc, out, err = ctl("detect", "--port", address)
        self.assertEqual(rc, 0, out + err)
        self.assertIn("9600 8N1: no answer", err)
        self.assertIn("19200 8N1: station 1 answers", err)
        rc, out, err = ctl("read", "all", "--port", address, "--baud", "19200")
        self.assertEqual(rc, 0, err)
        self.assertEqual(out.count("\n"), 21, out)

    def test_a_link_lost_mid_answer_is_a_vanished_port(self):
        sim = self.sim("--tcp", "0", "--drop-after", "3")
        rc, out, err = ctl("read", "all", "--port", sim.slave)
        self.assertNotEqual(rc, 0, out + err)
        self.assertIn("gone", out + err)
        rc, out, err = ctl("read", "hardware_id", "--port", sim.slave)
        self.assertEqual(rc, 0, err)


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
