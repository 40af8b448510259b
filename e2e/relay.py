"""Wine's relay trace of the program (WINEDEBUG=+relay), which writes a line
for every call into a system DLL, read back as the calls the program makes
and what each returned."""

import re
from dataclasses import dataclass
from typing import Optional, Sequence

# A Call line for each call, and a Ret line with the value it returned.
_CALL = re.compile(r"^([0-9a-f]+):Call (\w+)\.(\w+)\((.*)\) ret=")
_RET = re.compile(r"^([0-9a-f]+):Ret  (\w+)\.(\w+)\(\) retval=([0-9a-f]+)")
# One argument: a number, and after it the text it points to, if any.
_ARGUMENT = re.compile(r'(?:[^,"]|"(?:[^"\\]|\\.)*")+')
_STRING = re.compile(r'"((?:[^"\\]|\\.)*)"')


@dataclass
class Call:
    function: str  # without its DLL, e.g. "ReadFile"
    arguments: Sequence[str]  # as the trace shows them
    result: Optional[int] = None  # once it has returned

    def number(self, index):
        return int(self.arguments[index].split()[0], 16)

    def text(self):
        """The text that the first argument points to (a file name), or
        None."""
        match = _STRING.search(self.arguments[0]) if self.arguments else None
        return re.sub(r"\\(.)", r"\1", match.group(1)) if match else None


def trace_only_the_program(clipgrant):
    """Makes Wine's relay trace show the Windows calls that the executable
    makes, and only those: not the calls the system DLLs make among
    themselves, nor those into the C runtime (msvcrt: malloc, memcpy...,
    where the growth of a container adds a few calls each time the number of
    versions doubles).

    Wine tells the caller by its module, whose name is the file's name:
    whatever that is, it is the one traced. Wine's own RelayExclude would
    leave out some kernel32 calls, and its RelayFromExclude would make it
    ignore RelayFromInclude. The trace is on only in runs that ask for it
    (run_traced()).
    """
    prefix = clipgrant.prefix
    key = r"HKCU\Software\Wine\Debug"
    prefix.wine("reg", "delete", key, "/v", "RelayFromExclude", "/f",
                check=False)
    for value, data in (("RelayExclude", "msvcrt.*"),
                        ("RelayFromInclude", clipgrant.exe.name)):
        prefix.wine("reg", "add", key, "/v", value, "/d", data, "/f")


def read_calls(trace):
    """The calls in the lines of a relay trace, in order."""
    calls = []
    running = {}  # thread: its call that has not returned yet
    for line in trace:
        call = _CALL.match(line)
        if call:
            thread, _, function, arguments = call.groups()
            calls.append(Call(function, _ARGUMENT.findall(arguments)))
            running[thread] = calls[-1]
            continue
        ret = _RET.match(line)
        if ret and ret.group(1) in running:
            running.pop(ret.group(1)).result = int(ret.group(4), 16)
    return calls


def run_traced(clipgrant, args, **run):
    """Runs the program under the relay trace (see trace_only_the_program);
    returns its result, without standard error, and its calls."""
    trace_path = clipgrant.prefix.root / "relay.txt"
    # A file: a pipe would hold the whole trace in memory.
    with open(trace_path, "wb") as trace:
        result = clipgrant.run(args, stderr=trace,
                               env={"WINEDEBUG": "-all,+relay"}, **run)
    with open(trace_path, errors="replace") as lines:
        calls = read_calls(lines)
    trace_path.unlink()
    return result, calls
