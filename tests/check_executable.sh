#!/usr/bin/env bash
# check_executable.sh OBJDUMP EXE: the shipped executable stands on its own.
# It may import only Windows system DLLs, and it must carry its manifest
# (highest available rights, which also turns off virtualization) and its
# version resource.
set -euo pipefail
objdump=$1 exe=$2
status=0

allowed='^(KERNEL32|ADVAPI32|USER32|msvcrt)\.dll$'
imports=$("$objdump" -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p')
[ -n "$imports" ] || { echo "no imports found in $exe"; status=1; }
while read -r dll; do
  if ! [[ $dll =~ $allowed ]]; then
    echo "imports a DLL that is not part of Windows: $dll"
    status=1
  fi
done <<<"$imports"

grep -q 'requestedExecutionLevel level="highestAvailable"' "$exe" ||
  { echo "no manifest asking for the highest available rights"; status=1; }
grep -q 'supportedOS Id="{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"' "$exe" ||
  { echo "the manifest does not name Windows 10 and 11"; status=1; }
resource_strings=$(strings -el "$exe")
for field in ProductName FileVersion FileDescription; do
  grep -qx "$field" <<<"$resource_strings" ||
    { echo "no $field in the version resource"; status=1; }
done
exit $status
