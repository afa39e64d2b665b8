#!/usr/bin/env python3
"""The Win32 serial back end under Wine, against real pseudo-terminals.

The Linux side of each test makes a pty pair, links the Wine prefix's dosdevices/comN to the
slave, and drives tw17_serial_probe.exe (tests/win32/SerialProbe.cpp) line by line. It keeps a
slave descriptor of its own, never read, to see the line settings the back end chose and how
many bytes wait for the probe. Run by scripts/test-windows with:

  WINEPREFIX          the throw-away prefix (its wineserver already running)
  TW17_SERIAL_PROBE   path of tw17_serial_probe.exe
  TW17_WINE           the wine program (default "wine")
  TW17_WINE_LOG       file for the probe's stderr (default: discarded)

What Wine 8 cannot show: a pty is always 8 data bits without parity (only the rate, the stop
bits and flow control are checked on the line; the DCB mapping has unit tests), and Wine
does not refuse a second program opening the same port, so Windows' exclusive open is not
tested here; only this library's refusal of its own second open is.
"""

import fcntl
import os
import pty
import select
import struct
import subprocess
import sys
import termios
import threading
import time
import tty
import unittest

PREFIX = os.environ.get("WINEPREFIX", "")
PROBE = os.environ.get("TW17_SERIAL_PROBE", "")
WINE = os.environ.get("TW17_WINE", "wine")
LOG = os.environ.get("TW17_WINE_LOG", os.devnull)
DOSDEVICES = os.path.join(PREFIX, "dosdevices")

ANSWER_TIMEOUT_S = 30.0   # one probe answer; Wine's first start in a prefix is the slow one
BYTES_TIMEOUT_S = 5.0     # bytes crossing the pty

# A Modbus request (station 1, read register 0) and its answer, then every byte value, so that
# anything a cooked terminal would change (CR, LF, XON, XOFF, ^C, DEL, 0xFF) is caught.
REQUEST = bytes.fromhex("010300000001840A")
ANSWER = bytes.fromhex("01030200FA3807")
ALL_BYTES = bytes(range(256))

SIO_BAD_PORT = -1
SIO_OPEN_FAILED = -3
SIO_DEVICE_GONE = -4


def com_link(number):
    return os.path.join(DOSDEVICES, "com%d" % number)


def map_port(number, target):
    link = com_link(number)
    if os.path.lexists(link):
        os.unlink(link)
    os.symlink(target, link)


def unmap_port(number):
    link = com_link(number)
    if os.path.lexists(link):
        os.unlink(link)


class PtyPort:
    """A pty pair whose slave is COMn of the prefix."""

    def __init__(self, number):
        self.number = number
        self.master, self.slave = pty.openpty()
        # Raw like a serial line until the back end sets it: no echo, no line editing.
        tty.setraw(self.slave)
        map_port(number, os.ttyname(self.slave))

    def waiting(self):
        """Bytes received on the slave side that nobody has read yet."""
        raw = fcntl.ioctl(self.slave, termios.TIOCINQ, struct.pack("i", 0))
        return struct.unpack("i", raw)[0]

    def send(self, data):
        """Writes data towards the probe and returns once all of it waits on the slave."""
        os.write(self.master, data)
        deadline = time.monotonic() + BYTES_TIMEOUT_S
        while self.waiting() < len(data):
            remaining = deadline - time.monotonic()
            if remaining <= 0:
                raise AssertionError("%d of %d bytes reached the slave" % (self.waiting(), len(data)))
            select.select([self.slave], [], [], remaining)

    def receive(self, count):
        """Exactly count bytes that the probe wrote, or fails after BYTES_TIMEOUT_S."""
        data = b""
        deadline = time.monotonic() + BYTES_TIMEOUT_S
        while len(data) < count:
            remaining = deadline - time.monotonic()
            if remaining <= 0:
                break
            ready, _, _ = select.select([self.master], [], [], remaining)
            if ready:
                data += os.read(self.master, count - len(data))
        return data

    def nothing_more(self):
        ready, _, _ = select.select([self.master], [], [], 0)
        return not ready

    def settings(self):
        return termios.tcgetattr(self.slave)

    def hang_up(self):
        """The device vanishes: both ends closed, the slave's node removed."""
        for fd in (self.master, self.slave):
            if fd is not None:
                os.close(fd)
        self.master = self.slave = None

    def close(self):
        self.hang_up()
        unmap_port(self.number)


class Probe:
    """One tw17_serial_probe.exe under Wine; ask() sends a command and returns its answer."""

    def __init__(self):
        self.log = open(LOG, "ab")
        # A probe that ends before it answers a read of a port nobody opened never got as far as
        # a test's own commands (seen once in a CI run, at the first command of a test): it is
        # started once more. A crash on any of a test's own commands still fails the test.
        for attempt in range(2):
            self.proc = subprocess.Popen([WINE, PROBE], stdin=subprocess.PIPE,
                                         stdout=subprocess.PIPE, stderr=self.log)
            self.pending = b""
            try:
                if self.rc("read 99") == SIO_BAD_PORT:
                    return
                raise AssertionError("a read of a port never opened did not say so")
            except AssertionError as e:
                if attempt == 1 or "probe ended" not in str(e):
                    raise
                self.proc.kill()
                self.proc.wait()
                self.proc.stdout.close()

    def ask(self, command):
        self.proc.stdin.write((command + "\n").encode())
        self.proc.stdin.flush()
        deadline = time.monotonic() + ANSWER_TIMEOUT_S
        while b"\n" not in self.pending:
            remaining = deadline - time.monotonic()
            if remaining <= 0:
                raise AssertionError("no answer to %r" % command)
            ready, _, _ = select.select([self.proc.stdout], [], [], remaining)
            if ready:
                chunk = os.read(self.proc.stdout.fileno(), 4096)
                if not chunk:
                    raise AssertionError("probe ended before answering %r" % command)
                self.pending += chunk
        line, self.pending = self.pending.split(b"\n", 1)
        words = line.decode().rstrip("\r").split(" ")
        if words[0] != command.split(" ")[0]:
            raise AssertionError("answer %r to %r" % (words, command))
        return words[1:]

    def rc(self, command):
        return int(self.ask(command)[0])

    def close(self):
        try:
            self.proc.stdin.write(b"quit\n")
            self.proc.stdin.close()
            self.proc.wait(timeout=ANSWER_TIMEOUT_S)
        except (OSError, subprocess.TimeoutExpired):
            self.proc.kill()
            self.proc.wait()
        self.proc.stdout.close()
        self.log.close()


class WineSerialTest(unittest.TestCase):
    PORT = 5

    def setUp(self):
        self.port = PtyPort(self.PORT)
        self.addCleanup(self.port.close)
        self.probe = Probe()
        self.addCleanup(self.probe.close)

    def open_8n1(self):
        p = self.PORT
        self.assertEqual(self.probe.rc("open %d" % p), 0)
        self.assertEqual(self.probe.rc("ioctl %d 12 3" % p), 0)
        self.assertEqual(self.probe.rc("flowctrl %d 0" % p), 0)

    def test_frame_crosses_both_ways_byte_for_byte(self):
        p = self.PORT
        self.open_8n1()
        # A pty has no modem lines: the rule makes DTR and RTS succeed.
        self.assertEqual(self.probe.rc("dtr %d 1" % p), 0)
        self.assertEqual(self.probe.rc("rts %d 1" % p), 0)
        self.assertEqual(self.probe.rc("getbaud %d" % p), 9600)
        # Linux forces a pty to CS8 without parity, so data bits and parity are left to the
        # DCB tests (win32_serial_tests); rate, stop bits and flow control do reach the pty.
        attrs = self.port.settings()
        self.assertEqual(attrs[4], termios.B9600)
        self.assertEqual(attrs[5], termios.B9600)
        self.assertFalse(attrs[2] & termios.CSTOPB)
        self.assertFalse(attrs[2] & termios.CRTSCTS)
        self.assertFalse(attrs[0] & (termios.IXON | termios.IXOFF))

        self.assertEqual(self.probe.rc("write %d %s" % (p, REQUEST.hex().upper())), len(REQUEST))
        self.assertEqual(self.port.receive(len(REQUEST)), REQUEST)
        self.assertEqual(self.probe.rc("write %d %s" % (p, ALL_BYTES.hex().upper())), 256)
        self.assertEqual(self.port.receive(256), ALL_BYTES)
        self.assertTrue(self.port.nothing_more())

        self.port.send(ANSWER + ALL_BYTES)
        rc, _, data = self.probe.ask("read %d" % p)
        self.assertEqual(int(rc), len(ANSWER) + 256)
        self.assertEqual(bytes.fromhex(data), ANSWER + ALL_BYTES)
        self.assertEqual(self.port.waiting(), 0)

    def test_read_returns_at_once_with_nothing_waiting(self):
        self.open_8n1()
        for _ in range(3):
            rc, micros, data = self.probe.ask("read %d" % self.PORT)
            self.assertEqual((int(rc), data), (0, "-"))
            # Loose bound: a read that waited for bytes would never have come back at all.
            self.assertLess(int(micros), 100000)

    def test_wait_read_wakes_on_input_and_otherwise_lasts_its_time_out(self):
        self.open_8n1()
        p = self.PORT
        rc, micros, data = self.probe.ask("waitread %d 300" % p)
        self.assertEqual((int(rc), data), (0, "-"))
        self.assertGreaterEqual(int(micros), 250000)
        # Input that comes while the probe waits ends the wait long before its time-out.
        sender = threading.Timer(0.2, lambda: os.write(self.port.master, ANSWER))
        sender.start()
        try:
            rc, micros, data = self.probe.ask("waitread %d 20000" % p)
        finally:
            sender.join()
        self.assertGreater(int(rc), 0)
        self.assertLess(int(micros), 10000000)
        got = bytes.fromhex(data)
        while len(got) < len(ANSWER):
            rc, _, data = self.probe.ask("waitread %d 2000" % p)
            self.assertGreater(int(rc), 0)
            got += bytes.fromhex(data)
        self.assertEqual(got, ANSWER)
        # Afterwards a plain read returns at once again.
        rc, micros, data = self.probe.ask("read %d" % p)
        self.assertEqual((int(rc), data), (0, "-"))
        self.assertLess(int(micros), 100000)

    def test_write_time_out_honoured_against_a_peer_that_never_reads(self):
        p = self.PORT
        self.open_8n1()
        self.assertEqual(self.probe.rc("settimeout %d 300" % p), 0)
        self.assertEqual(self.probe.ask("gettimeout %d" % p), ["0", "300"])
        rc, ms = map(int, self.probe.ask("flood %d 1048576" % p))
        self.assertGreaterEqual(rc, 0)
        self.assertLess(rc, 1048576)   # the pty filled up; the rest was not written
        self.assertGreaterEqual(ms, 250)
        self.assertLess(ms, 3000)
        # 0 would mean "no time-out" to Windows; the back end keeps the shortest one instead.
        self.assertEqual(self.probe.rc("settimeout %d 0" % p), 0)
        self.assertEqual(self.probe.ask("gettimeout %d" % p), ["0", "1"])

    def test_unmapped_number_fails_to_open(self):
        unmap_port(9)
        self.assertEqual(self.probe.rc("open 9"), SIO_OPEN_FAILED)
        self.assertEqual(self.probe.ask("copen 9 9600 0 0"), ["1", "0"])

    def test_mapping_that_is_no_serial_device_fails_to_open(self):
        # Wine opens it, and only GetCommState tells that it is no port.
        map_port(7, os.devnull)
        self.addCleanup(unmap_port, 7)
        self.assertEqual(self.probe.rc("open 7"), SIO_OPEN_FAILED)
        self.assertEqual(self.probe.rc("read 7"), SIO_BAD_PORT)

    def test_second_open_refused_then_close_and_reopen(self):
        p = self.PORT
        self.assertEqual(self.probe.rc("open %d" % p), 0)
        self.assertEqual(self.probe.rc("open %d" % p), SIO_OPEN_FAILED)
        self.assertEqual(self.probe.rc("close %d" % p), 0)
        self.assertEqual(self.probe.rc("close %d" % p), SIO_BAD_PORT)
        self.assertEqual(self.probe.rc("read %d" % p), SIO_BAD_PORT)
        self.assertEqual(self.probe.rc("write %d 01" % p), SIO_BAD_PORT)
        self.assertEqual(self.probe.rc("open %d" % p), 0)
        self.assertEqual(self.probe.rc("write %d 01" % p), 1)
        self.assertEqual(self.port.receive(1), b"\x01")

    def test_vanished_device_is_reported_as_gone(self):
        self.open_8n1()
        self.assertEqual(self.probe.rc("read %d" % self.PORT), 0)
        self.port.hang_up()
        self.assertEqual(self.probe.rc("read %d" % self.PORT), SIO_DEVICE_GONE)

    def test_ccomm_loses_the_port_when_the_device_vanishes(self):
        self.assertEqual(self.probe.ask("copen %d 9600 0 0" % self.PORT), ["0", "1"])
        self.assertEqual(self.probe.ask("cadvance 50"), ["0", "0", "0", "1"])
        self.port.hang_up()
        self.assertEqual(self.probe.ask("cadvance 50"), ["0", "0", "1", "0"])

    def test_ccomm_open_statuses_and_line_settings(self):
        p = self.PORT
        self.assertEqual(self.probe.ask("copen %d 56000 0 0" % p), ["3", "0"])
        self.assertEqual(self.probe.ask("copen %d 9600 1 0" % p), ["0", "1"])
        attrs = self.port.settings()
        self.assertEqual(attrs[4], termios.B9600)
        self.assertTrue(attrs[2] & termios.CSTOPB)
        # The open-time write time-out.
        self.assertEqual(self.probe.ask("gettimeout %d" % p), ["0", "100"])
        self.assertEqual(self.probe.ask("copen %d 19200 0 0" % p), ["2", "1"])
        self.assertEqual(self.port.settings()[4], termios.B9600)
        self.assertEqual(self.probe.ask("cclose"), ["0"])
        self.assertEqual(self.probe.ask("copen %d 19200 0 0" % p), ["0", "1"])
        attrs = self.port.settings()
        self.assertEqual(attrs[4], termios.B19200)
        self.assertFalse(attrs[2] & termios.CSTOPB)

    def test_ccomm_request_and_a_reply_in_two_pieces(self):
        self.assertEqual(self.probe.ask("copen %d 9600 0 0" % self.PORT), ["0", "1"])
        self.assertEqual(self.probe.ask("csend " + REQUEST.hex().upper()), ["1"])
        self.assertEqual(self.port.receive(len(REQUEST)), REQUEST)
        # Restored after the send's own time-out.
        self.assertEqual(self.probe.ask("gettimeout %d" % self.PORT), ["0", "100"])

        self.port.send(ANSWER[:3])
        self.assertEqual(self.probe.ask("cadvance 50"), ["3", "0", "0", "1"])
        self.port.send(ANSWER[3:])
        self.assertEqual(self.probe.ask("cadvance 50"), ["7", "0", "0", "1"])
        # A whole frame: the first poll that adds nothing ends the burst.
        self.assertEqual(self.probe.ask("cadvance 50"), ["7", "1", "0", "1"])
        self.assertEqual(self.probe.ask("cget"), [ANSWER.hex().upper()])

    def test_ccomm_bytes_that_are_no_frame_wait_for_the_silence(self):
        self.assertEqual(self.probe.ask("copen %d 9600 0 0" % self.PORT), ["0", "1"])
        garbled = ANSWER[:-1] + bytes([ANSWER[-1] ^ 0x01])
        self.port.send(garbled)
        self.assertEqual(self.probe.ask("cadvance 50"), ["7", "0", "0", "1"])
        # Silence of exactly 100 ms is not yet a frame gap; 150 ms is.
        self.assertEqual(self.probe.ask("cadvance 100"), ["7", "0", "0", "1"])
        self.assertEqual(self.probe.ask("cadvance 50"), ["7", "1", "0", "1"])
        self.assertEqual(self.probe.ask("cget"), [garbled.hex().upper()])

    def test_ccomm_send_honours_its_write_time_out(self):
        self.assertEqual(self.probe.ask("copen %d 9600 0 0" % self.PORT), ["0", "1"])
        (ms,) = map(int, self.probe.ask("cflood 1048576"))
        # 512 ms at 9600 baud; generous above for a loaded machine.
        self.assertGreaterEqual(ms, 450)
        self.assertLess(ms, 3500)
        self.assertEqual(self.probe.ask("gettimeout %d" % self.PORT), ["0", "100"])

    def test_port_list_holds_the_mapped_ports(self):
        other = PtyPort(6)
        self.addCleanup(other.close)
        unmap_port(9)
        words = self.probe.ask("cports")
        count, size, listed = int(words[0]), int(words[1]), [int(w) for w in words[2:]]
        self.assertEqual(size, 100)
        self.assertEqual(count, len(listed))
        self.assertIn(5, listed)
        self.assertIn(6, listed)
        self.assertNotIn(9, listed)
        self.assertEqual(listed, sorted(listed))
        # Every port was closed again.
        self.assertEqual(self.probe.rc("open 5"), 0)
        self.assertEqual(self.probe.rc("open 6"), 0)

    def test_an_absent_port_is_missing_and_every_mapped_port_is_listed(self):
        unmap_port(9)
        self.assertNotEqual(self.probe.rc("open 9"), 0)
        # ERROR_FILE_NOT_FOUND: not "held by another program". (Wine lets a second process
        # open a port, so ERROR_ACCESS_DENIED is covered by the unit tests of its mapping.)
        self.assertEqual(self.probe.ask("why"), ["missing", "2"])
        # Listed beyond COM100 too, and a port this library holds stays listed.
        far = PtyPort(150)
        self.addCleanup(far.close)
        self.assertEqual(self.probe.rc("open %d" % self.PORT), 0)
        self.assertEqual(self.probe.ask("why")[0], "none")
        listed = self.probe.ask("list")
        self.assertIn("%d:COM%d" % (self.PORT, self.PORT), listed)
        self.assertIn("150:COM150", listed)
        self.assertNotIn("9:COM9", listed)
        self.assertNotEqual(self.probe.rc("open %d" % self.PORT), 0)
        self.assertEqual(self.probe.ask("why")[0], "busy")

    def test_description_names_the_registry_device(self):
        self.assertEqual(self.probe.ask("describe %d" % self.PORT), ["COM5"])
        key = r"HKLM\HARDWARE\DEVICEMAP\SERIALCOMM"
        name = r"\Device\Tw17Probe5"
        subprocess.run([WINE, "reg", "add", key, "/v", name, "/t", "REG_SZ", "/d", "COM5", "/f"],
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, check=True, timeout=ANSWER_TIMEOUT_S)
        self.addCleanup(subprocess.run, [WINE, "reg", "delete", key, "/v", name, "/f"],
                        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                        stderr=subprocess.DEVNULL, timeout=ANSWER_TIMEOUT_S)
        self.assertEqual(self.probe.ask("describe %d" % self.PORT), ["COM5", "(" + name + ")"])


def main():
    if not PREFIX or not os.path.isdir(DOSDEVICES) or not os.path.isfile(PROBE):
        print("wine_serial_test: WINEPREFIX with dosdevices/ and TW17_SERIAL_PROBE are needed",
              file=sys.stderr)
        return 2
    result = unittest.main(argv=sys.argv[:1] + sys.argv[1:], exit=False, verbosity=2).result
    failed = len(result.failures) + len(result.errors)
    passed = result.testsRun - failed - len(result.skipped)
    print("wine-serial: %d passed, %d failed" % (passed, failed))
    return 0 if result.wasSuccessful() and result.testsRun > 0 else 1


if __name__ == "__main__":
    sys.exit(main())
