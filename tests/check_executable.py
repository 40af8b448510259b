#!/usr/bin/python3
"""Checks a shipped clipgrant.exe: what Windows reads from it before it runs.

check_executable.py --bits 32|64 --version 1.2.3.4 --time-stamp SECONDS
                    [--objdump OBJDUMP] EXE

Needs Debian's python3-pefile (hence /usr/bin/python3). Prints one line per
problem and exits with 1 when there is any, 0 with "ok" otherwise.
"""

import argparse
import re
import subprocess
import sys
import xml.etree.ElementTree as ElementTree

import pefile

ASM_V1 = "urn:schemas-microsoft-com:asm.v1"
ASM_V3 = "urn:schemas-microsoft-com:asm.v3"
COMPATIBILITY_V1 = "urn:schemas-microsoft-com:compatibility.v1"

SUPPORTED_OS = {
    "{e2011457-1546-43c5-a5fe-008deee3d3f0}": "Windows Vista",
    "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}": "Windows 7",
    "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}": "Windows 8",
    "{1f676c76-80e1-4239-95bb-83d0f6d0da78}": "Windows 8.1",
    "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}": "Windows 10 and 11",
}

SYSTEM_DLLS = {"kernel32.dll", "advapi32.dll", "user32.dll", "msvcrt.dll"}

MACHINES = {32: ("I386", 0x14C), 64: ("AMD64", 0x8664)}

DLL_FLAGS = pefile.DLL_CHARACTERISTICS
REQUIRED_FLAGS = {
    32: ["DYNAMIC_BASE", "NX_COMPAT", "TERMINAL_SERVER_AWARE", "NO_SEH"],
    64: ["DYNAMIC_BASE", "NX_COMPAT", "TERMINAL_SERVER_AWARE",
         "HIGH_ENTROPY_VA"],
}

RT_MANIFEST = pefile.RESOURCE_TYPE["RT_MANIFEST"]  # 24

# The licence of LICENSE, which the copyright notice must name.
LICENSE = "MIT License"


def check_header(pe, bits, time_stamp):
    name, machine = MACHINES[bits]
    if pe.FILE_HEADER.Machine != machine:
        yield (f"machine type {pe.FILE_HEADER.Machine:#x}, "
               f"not {name} ({machine:#x})")
    if pe.FILE_HEADER.TimeDateStamp != time_stamp:
        yield (f"link time stamp {pe.FILE_HEADER.TimeDateStamp} in the "
               f"header, not {time_stamp} (SOURCE_DATE_EPOCH, or 0): the "
               "build is not reproducible")
    flags = pe.OPTIONAL_HEADER.DllCharacteristics
    for flag in REQUIRED_FLAGS[bits]:
        if not flags & DLL_FLAGS[f"IMAGE_DLLCHARACTERISTICS_{flag}"]:
            yield f"DllCharacteristics {flags:#06x} lack {flag}"


def check_imports(pe):
    dlls = [entry.dll.decode("ascii", "replace")
            for entry in getattr(pe, "DIRECTORY_ENTRY_IMPORT", [])]
    if not dlls:
        yield "no imports found"
    for dll in dlls:
        if dll.lower() not in SYSTEM_DLLS:
            yield f"imports a DLL that is not part of Windows: {dll}"


def manifest_of(pe):
    """The data of the manifest resource 1, or None."""
    resources = getattr(pe, "DIRECTORY_ENTRY_RESOURCE", None)
    for resource_type in resources.entries if resources else []:
        if resource_type.id != RT_MANIFEST:
            continue
        for resource in resource_type.directory.entries:
            if resource.id == 1:
                data = resource.directory.entries[0].data.struct
                return pe.get_data(data.OffsetToData, data.Size)
    return None


def check_manifest(pe, version):
    data = manifest_of(pe)
    if data is None:
        yield "no manifest (resource type 24, ID 1)"
        return
    try:
        assembly = ElementTree.fromstring(data)
    except ElementTree.ParseError as error:
        yield f"the manifest is not well-formed XML: {error}"
        return
    if assembly.tag != f"{{{ASM_V1}}}assembly":
        yield f"the manifest's root is {assembly.tag}, not assembly in {ASM_V1}"
        return

    identity = assembly.find(f"{{{ASM_V1}}}assemblyIdentity")
    if identity is None:
        yield "the manifest has no assemblyIdentity"
    elif identity.get("version") != version:
        yield (f"the manifest's assemblyIdentity version is "
               f"{identity.get('version')}, not {version}")

    level = assembly.find(
        f"{{{ASM_V3}}}trustInfo/{{{ASM_V3}}}security/"
        f"{{{ASM_V3}}}requestedPrivileges/{{{ASM_V3}}}requestedExecutionLevel")
    if level is None:
        yield f"the manifest has no requestedExecutionLevel in {ASM_V3}"
    elif (level.get("level"), level.get("uiAccess")) != ("highestAvailable",
                                                         "false"):
        yield (f"the manifest asks for level={level.get('level')} "
               f"uiAccess={level.get('uiAccess')}, not highestAvailable "
               "and false")

    named = {os.get("Id", "").lower() for os in assembly.iterfind(
        f"{{{COMPATIBILITY_V1}}}compatibility/{{{COMPATIBILITY_V1}}}application/"
        f"{{{COMPATIBILITY_V1}}}supportedOS")}
    for guid, system in SUPPORTED_OS.items():
        if guid not in named:
            yield f"the manifest does not name {system} as supported ({guid})"
    for guid in sorted(named - SUPPORTED_OS.keys()):
        yield f"the manifest names an unknown supportedOS {guid}"


def check_version_resource(pe, bits, version):
    if not getattr(pe, "VS_FIXEDFILEINFO", None):
        yield "no version resource"
        return
    numbers = [int(part) for part in version.split(".")]
    fixed = pe.VS_FIXEDFILEINFO[0]
    for field in ("FileVersion", "ProductVersion"):
        most = getattr(fixed, field + "MS")
        least = getattr(fixed, field + "LS")
        found = [most >> 16, most & 0xFFFF, least >> 16, least & 0xFFFF]
        if found != numbers:
            yield (f"the version resource's fixed {field} is "
                   f"{'.'.join(map(str, found))}, not {version}")

    strings = {}
    for info in pe.FileInfo[0]:
        for table in getattr(info, "StringTable", []):
            strings.update({key.decode(): value.decode()
                            for key, value in table.entries.items()})
    expected = {"FileVersion": version, "ProductVersion": version,
                "OriginalFilename": "clipgrant.exe"}
    for key, value in expected.items():
        if strings.get(key) != value:
            yield f"the version resource's {key} is {strings.get(key)!r}, not {value!r}"
    for key in ("CompanyName", "LegalCopyright"):
        if not strings.get(key):
            yield f"the version resource has no {key}"
    if LICENSE not in strings.get("LegalCopyright", ""):
        yield (f"the version resource's LegalCopyright "
               f"{strings.get('LegalCopyright')!r} does not name the {LICENSE}")
    other = {32: 64, 64: 32}[bits]
    description = strings.get("FileDescription", "")
    if f"({bits}-bit)" not in description or f"{other}-bit" in description:
        yield (f"the version resource's FileDescription {description!r} "
               f"does not say ({bits}-bit)")


# An instruction from objdump -d --no-show-raw-insn (AT&T syntax):
# "  401190:\tmov    %fs:0x18,%eax".
INSTRUCTION = re.compile(r"^\s*([0-9a-f]+):\t(\S+)\s*(.*)$")
# Instructions whose last operand is only read.
READ_ONLY = re.compile(r"^(push|cmp|test|bt)[bwl]?$")
# The head of the SEH chain, %fs:0; a register-based %fs operand may be too.
SEH_HEAD = re.compile(r"^%fs:(0x0|0)?(\(.*\))?$")
# The commas between operands, not those inside a memory operand's (...).
OPERAND_COMMA = re.compile(r",(?![^(]*\))")


def check_no_seh_handler(path, objdump):
    """A 32-bit program registers an SEH handler by storing to %fs:0."""
    disassembly = subprocess.run([objdump, "-d", "--no-show-raw-insn", path],
                                 capture_output=True, text=True, check=True)
    instructions = 0
    for line in disassembly.stdout.splitlines():
        match = INSTRUCTION.match(line)
        if not match:
            continue
        instructions += 1
        address, mnemonic, operands = match.groups()
        destination = OPERAND_COMMA.split(operands.split("#")[0].strip())[-1]
        if SEH_HEAD.match(destination) and not READ_ONLY.match(mnemonic):
            yield (f"registers an SEH handler: {mnemonic} {operands} at "
                   f"{address} stores to the head of the SEH chain")
    if instructions == 0:
        yield f"{objdump} -d found no code"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--bits", type=int, choices=(32, 64), required=True)
    parser.add_argument("--version", required=True,
                        help="the expected version, four numbers")
    parser.add_argument("--time-stamp", type=int, required=True,
                        help="the expected link time stamp, in seconds")
    parser.add_argument("--objdump", help="objdump for the 32-bit code")
    parser.add_argument("exe")
    args = parser.parse_args()
    if args.bits == 32 and not args.objdump:
        parser.error("--objdump is needed for the 32-bit executable")

    pe = pefile.PE(args.exe)
    problems = [*check_header(pe, args.bits, args.time_stamp),
                *check_imports(pe),
                *check_manifest(pe, args.version),
                *check_version_resource(pe, args.bits, args.version)]
    if args.bits == 32:
        problems += check_no_seh_handler(args.exe, args.objdump)
    for problem in problems:
        print(f"{args.exe}: {problem}")
    if problems:
        return 1
    print(f"{args.exe}: ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
