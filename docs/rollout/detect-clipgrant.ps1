# Detection script for Intune or Configuration Manager. The app counts as
# installed when the script writes something on standard output and exits
# with 0: here when clipgrant.exe is in %ProgramFiles%\clipgrant and every
# registered Java Plug-in version holds the grant (clipgrant's exit code 0)
# or there is no Java Plug-in to patch (4). Without the executable the app
# is not installed, on a machine with Java or without: the uninstall
# deletes it.
$options = @()  # the install's --codebase, e.g. @('--codebase', 'https://apps.example.com/-')
# The 64-bit Program Files, where the install put it, also when this script
# runs as a 32-bit process.
$programFiles = if ($env:ProgramW6432) { $env:ProgramW6432 } else { $env:ProgramFiles }
$exe = Join-Path $programFiles 'clipgrant\clipgrant.exe'
if (-not (Test-Path -LiteralPath $exe -PathType Leaf)) { exit 0 }
& $exe --check @options | Out-Null
if ($LASTEXITCODE -eq 0 -or $LASTEXITCODE -eq 4) {
  Write-Output "clipgrant: installed (exit code $LASTEXITCODE)"
}
exit 0
