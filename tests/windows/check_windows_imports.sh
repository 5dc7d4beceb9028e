#!/usr/bin/env bash
# Checks the Windows deliverables' import tables: they may need only DLLs that
# every Windows installation has (the compiler's runtime, pthreads and zlib
# must be linked in statically), and the VST3 module must export the three
# entry points a VST3 host looks up.
# Usage: check_windows_imports.sh <objdump> <Morvelle.vst3 module> <Morvelle.exe>
set -euo pipefail
objdump="$1"
module="$2"
program="$3"

# The Win32 system DLLs the framework's Windows back-ends use, and msvcrt,
# the C runtime mingw-w64 links against.
system_dlls=(
    advapi32 comctl32 comdlg32 crypt32 d2d1 dwmapi dwrite dxgi gdi32 imm32
    kernel32 msvcrt ole32 oleaut32 opengl32 rpcrt4 setupapi shell32 shlwapi
    user32 uuid uxtheme version winhttp wininet winmm ws2_32 wsock32
)

failures=0

imports_of() {
    "$objdump" -p "$1" | sed -n 's/^\s*DLL Name: \(.*\)$/\1/p' | tr -d '\r'
}

check_imports() {
    local file="$1" dll name allowed found=0
    while read -r dll; do
        found=$((found + 1))
        name="$(echo "${dll%.*}" | tr '[:upper:]' '[:lower:]')"
        allowed=0
        for s in "${system_dlls[@]}"; do
            [ "$name" = "$s" ] && allowed=1
        done
        if [ "$allowed" = 1 ]; then
            echo "  $(basename "$file") imports $dll"
        else
            echo "FAIL: $(basename "$file") imports $dll, which is not a Windows system DLL"
            failures=$((failures + 1))
        fi
    done < <(imports_of "$file")
    if [ "$found" = 0 ]; then
        echo "FAIL: no import table found in $file"
        failures=$((failures + 1))
    fi
    # A DLL that is not a system DLL under a system name would still show up by
    # name: the runtime libraries must be absent altogether.
    if imports_of "$file" | grep -qiE 'libstdc|libgcc|winpthread|zlib|libpng|libjpeg'; then
        echo "FAIL: $(basename "$file") needs a compiler or library DLL"
        failures=$((failures + 1))
    fi
}

for f in "$module" "$program"; do
    if [ ! -f "$f" ]; then
        echo "FAIL: $f does not exist"
        exit 1
    fi
    check_imports "$f"
done

# Exported names sit in the export table's "[Ordinal/Name Pointer] Table".
exports="$("$objdump" -p "$module" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' \
    | sed -n 's/^\s*\[\s*[0-9]*\]\s*\(\S*\)\s*$/\1/p')"
for entry in GetPluginFactory InitDll ExitDll; do
    if echo "$exports" | grep -qx "$entry"; then
        echo "  $(basename "$module") exports $entry"
    else
        echo "FAIL: $(basename "$module") does not export $entry"
        failures=$((failures + 1))
    fi
done

if "$objdump" -f "$program" | grep -q 'pei-x86-64' && "$objdump" -f "$module" | grep -q 'pei-x86-64'; then
    echo "  both are x86-64 PE files"
else
    echo "FAIL: the deliverables are not x86-64 PE files"
    failures=$((failures + 1))
fi

if [ "$failures" -gt 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "imports and exports are as a Windows host expects"
