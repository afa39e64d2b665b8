#!/usr/bin/python3
"""python3-serial's RFC 2217 server example, run unchanged in front of a pseudo-terminal.

A pty has no modem lines, so the ioctls that set and read them (DTR, RTS, CTS, DSR, RI, CD)
fail there with ENOTTY and would end every connection; they are made to do nothing instead.
Everything RFC 2217 (the Telnet negotiation, the COM-port commands and their answers, the line
settings put on the pty) stays python3-serial's own.
Usage: rfc2217_pty_server.py -p TCPPORT PTY
"""
import errno
import runpy
import sys

import serial.serialposix as posix

EXAMPLE = "/usr/share/doc/python3-serial/examples/rfc2217_server.py"


def no_modem_lines(method):
    def call(self, *args):
        try:
            return method(self, *args)
        except OSError as error:
            if error.errno != errno.ENOTTY:
                raise
            return False
    return call


for name in ("_update_dtr_state", "_update_rts_state"):
    setattr(posix.Serial, name, no_modem_lines(getattr(posix.Serial, name)))
for name in ("cts", "dsr", "ri", "cd"):
    setattr(posix.Serial, name, property(no_modem_lines(getattr(posix.Serial, name).fget)))

sys.argv = [EXAMPLE] + sys.argv[1:]
runpy.run_path(EXAMPLE, run_name="__main__")
