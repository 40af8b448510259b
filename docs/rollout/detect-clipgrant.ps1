# Detection script for Intune or Configuration Manager: the machine counts as
# done (something on standard output, exit code 0) when every registered Java
# Plug-in version holds the grant (clipgrant's exit code 0) or none is
# registered (4). Give the same --codebase here as in the install command.
$exe = Join-Path $env:ProgramData 'clipgrant\clipgrant.exe'
if (-not (Test-Path -LiteralPath $exe)) { exit 0 }
& $exe --check | Out-Null
if ($LASTEXITCODE -eq 0 -or $LASTEXITCODE -eq 4) {
  Write-Output "clipgrant: done (exit code $LASTEXITCODE)"
}
exit 0
