#!/usr/bin/env python3
"""The Windows executables run on Windows 7 SP1: their headers ask for Windows 6.1 at most, and
they import only DLLs that Windows 7 has and no function it lacks. Wine, even set to Windows 7,
exports everything, so this is checked on the files: a newer function called directly would
make the program refuse to start on Windows 7 ("找不到入口点"); it must be looked up at run time.

  windows7_imports_test.py EXE...   (OBJDUMP: objdump for PE files, default the x86_64 MinGW one)
Prints "windows7: P passed, F failed" last; exit 0 when nothing failed.
"""

import os
import re
import subprocess
import sys

OBJDUMP = os.environ.get("OBJDUMP", "x86_64-w64-mingw32-objdump")

# System DLLs that Windows 7 SP1 has (lower case).
WINDOWS7_DLLS = {
    "kernel32.dll", "user32.dll", "gdi32.dll", "advapi32.dll", "comctl32.dll", "comdlg32.dll",
    "shell32.dll", "shlwapi.dll", "ole32.dll", "oleaut32.dll", "msvcrt.dll", "ws2_32.dll",
    "uxtheme.dll", "setupapi.dll", "cfgmgr32.dll", "winmm.dll", "version.dll", "imm32.dll",
    "dwmapi.dll", "iphlpapi.dll", "bcrypt.dll", "userenv.dll", "gdiplus.dll",
}

# Functions of those DLLs that came after Windows 7, among them the ones a toolchain or a
# window program is likely to reach for.
AFTER_WINDOWS7 = {
    # Windows 8
    "GetSystemTimePreciseAsFileTime", "CreateFile2", "CopyFile2", "GetOverlappedResultEx",
    "WaitOnAddress", "WakeByAddressSingle", "WakeByAddressAll", "GetCurrentThreadStackLimits",
    "PrefetchVirtualMemory", "CreateFileMappingFromApp", "MapViewOfFileFromApp",
    "GetPointerType", "GetPointerInfo", "EnableMouseInPointer", "InitializeTouchInjection",
    # Windows 8.1 (shcore.dll is not on Windows 7 at all)
    "SetProcessDpiAwareness", "GetDpiForMonitor", "GetProcessDpiAwareness",
    # Windows 10
    "GetDpiForWindow", "GetDpiForSystem", "SetProcessDpiAwarenessContext",
    "SetThreadDpiAwarenessContext", "GetThreadDpiAwarenessContext",
    "GetWindowDpiAwarenessContext", "AreDpiAwarenessContextsEqual", "AdjustWindowRectExForDpi",
    "GetSystemMetricsForDpi", "SystemParametersInfoForDpi", "EnableNonClientDpiScaling",
    "SetThreadDescription", "GetThreadDescription", "GetSystemDpiForProcess",
    "VirtualAlloc2", "MapViewOfFile3", "CreatePseudoConsole",
}


def check(exe):
    text = subprocess.run([OBJDUMP, "-p", exe], capture_output=True, text=True,
                          check=True).stdout
    problems = []
    major = re.search(r"^MajorSubsystemVersion\s+(\d+)", text, re.M)
    minor = re.search(r"^MinorSubsystemVersion\s+(\d+)", text, re.M)
    subsystem = (int(major.group(1)), int(minor.group(1))) if major and minor else None
    if subsystem != (6, 1):
        problems.append("subsystem version %s, not 6.1 (Windows 7)" % (subsystem,))
    dll = None
    count = 0
    for line in text.splitlines():
        named = re.match(r"^\s*DLL Name: (\S+)", line)
        if named:
            dll = named.group(1)
            if dll.lower() not in WINDOWS7_DLLS:
                problems.append("imports %s, which Windows 7 lacks or is not a system DLL" % dll)
            continue
        member = re.match(r"^\s*[0-9a-f]+\s+\d+\s+(\w+)\s*$", line)
        if dll and member:
            count += 1
            if member.group(1) in AFTER_WINDOWS7:
                problems.append("imports %s!%s, which came after Windows 7" % (dll, member.group(1)))
    if count == 0:
        problems.append("no imported function found: objdump's listing was not understood")
    return problems, count


def main(exes):
    passed = failed = 0
    for exe in exes:
        problems, count = check(exe)
        name = os.path.basename(exe)
        if problems:
            failed += 1
            for problem in problems:
                print("FAIL %s: %s" % (name, problem))
        else:
            passed += 1
            print("PASS %s: Windows 6.1 headers, %d imports all on Windows 7" % (name, count))
    print("windows7: %d passed, %d failed" % (passed, failed))
    return 0 if failed == 0 and passed > 0 else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
