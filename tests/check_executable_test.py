#!/usr/bin/python3
"""The executable check rejects a broken clipgrant.exe.

check_executable_test.py CHECKER --bits 32|64 --version V --time-stamp S
                         [--objdump O] EXE

Copies EXE, breaks one thing in the copy at a time with pefile (in place,
same length) and expects the checker to reject it with the right message;
the copy written back unchanged must pass.
"""

import argparse
import pathlib
import subprocess
import sys
import tempfile

import pefile


def replace_once(old, new):
    def corrupt(pe):
        assert len(old) == len(new), (old, new)
        data = pe.__data__
        offset = data.find(old)
        assert offset >= 0 and data.find(old, offset + 1) < 0, old
        pe.set_bytes_at_offset(offset, new)
    return corrupt


def clear_dll_flag(name):
    def corrupt(pe):
        pe.OPTIONAL_HEADER.DllCharacteristics &= ~pefile.DLL_CHARACTERISTICS[
            f"IMAGE_DLLCHARACTERISTICS_{name}"]
    return corrupt


def bump_time_stamp(pe):
    pe.FILE_HEADER.TimeDateStamp ^= 1


def bump_fixed_file_version(pe):
    pe.VS_FIXEDFILEINFO[0].FileVersionLS ^= 1


def rename_licence(pe):
    # Through pefile's own table, which write() puts back over the bytes.
    for info in pe.FileInfo[0]:
        for table in getattr(info, "StringTable", []):
            copyright = table.entries[b"LegalCopyright"]
            table.entries[b"LegalCopyright"] = copyright.replace(
                b"License", b"Licence")


def import_libgcc(pe):
    user32 = next(entry for entry in pe.DIRECTORY_ENTRY_IMPORT
                  if entry.dll.lower() == b"user32.dll")
    pe.set_bytes_at_rva(user32.struct.Name, b"libgcc.dll")


def register_seh_handler(pe):
    # mov %esp,%fs:0x0 where the program starts: the usual registration.
    pe.set_bytes_at_rva(pe.OPTIONAL_HEADER.AddressOfEntryPoint,
                        b"\x64\x89\x25\x00\x00\x00\x00")


def cases(bits, version):
    other_version = version[:-1] + ("1" if version[-1] != "1" else "2")
    yield ("manifest tag broken", replace_once(b"</assembly>", b"</assembli>"),
           "the manifest is not well-formed XML")
    yield ("manifest asks for the caller's rights",
           replace_once(b'level="highestAvailable"', b'level="asInvoker"       '),
           "the manifest asks for level=asInvoker")
    yield ("manifest without Windows 10",
           replace_once(b"8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a",
                        b"00000000-0000-0000-0000-000000000000"),
           "the manifest does not name Windows 10 and 11")
    yield ("manifest trustInfo in the wrong namespace",
           replace_once(b"urn:schemas-microsoft-com:asm.v3",
                        b"urn:schemas-microsoft-com:asm.v2"),
           "the manifest has no requestedExecutionLevel")
    yield ("manifest of another version",
           replace_once(f'version="{version}"'.encode(),
                        f'version="{other_version}"'.encode()),
           "the manifest's assemblyIdentity version")
    yield ("version resource of another version", bump_fixed_file_version,
           "the version resource's fixed FileVersion")
    yield ("no DEP", clear_dll_flag("NX_COMPAT"), "lack NX_COMPAT")
    yield ("another link time stamp", bump_time_stamp, "link time stamp")
    yield ("copyright without the licence", rename_licence,
           "MIT Licence' does not name the MIT License")
    yield ("imports a DLL of the compiler", import_libgcc,
           "imports a DLL that is not part of Windows: libgcc.dll")
    if bits == 32:
        yield ("registers an SEH handler", register_seh_handler,
               "registers an SEH handler")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("checker")
    parser.add_argument("--bits", type=int, choices=(32, 64), required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--time-stamp", required=True)
    parser.add_argument("--objdump")
    parser.add_argument("exe")
    args = parser.parse_args()
    original = pathlib.Path(args.exe).read_bytes()
    checker_options = ["--bits", str(args.bits), "--version", args.version,
                       "--time-stamp", args.time_stamp]
    if args.objdump:
        checker_options += ["--objdump", args.objdump]

    failures = 0
    with tempfile.TemporaryDirectory() as folder:
        copy = pathlib.Path(folder, "clipgrant.exe")

        def check(name, corrupt, message):
            pe = pefile.PE(data=original)
            if corrupt:
                corrupt(pe)
            copy.write_bytes(pe.write())
            result = subprocess.run(
                [sys.executable, args.checker, *checker_options, str(copy)],
                capture_output=True, text=True)
            output = result.stdout + result.stderr
            if corrupt is None:
                passed = result.returncode == 0
            else:
                passed = result.returncode == 1 and message in output
            verdict = "ok" if passed else "FAILED"
            print(f"{verdict}: {name}\n  " + output.strip().replace("\n", "\n  "))
            return passed

        failures += not check("unchanged copy", None, "")
        for case in cases(args.bits, args.version):
            failures += not check(*case)
    if failures:
        print(f"{failures} case(s) not as expected")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
