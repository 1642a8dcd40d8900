#!/usr/bin/env bash
# Fails unless PROGRAM links nothing beyond the C++ runtime, the maths library and the
# system's own (and the sanitizers' runtimes in the sanitizer build): no GL, GLU, SDL or
# sound. Linux asks ldd; for a Windows program give the cross objdump, which lists its DLLs,
# and the other system DLLs it may import besides (WS2_32 for sockets).
#   links_alone.sh PROGRAM [OBJDUMP [DLL...]]
set -euo pipefail
program=$1
if [ $# -ge 2 ]; then
    linked=$("$2" -p "$program" | sed -n 's/^\s*DLL Name: //p')
    allowed='KERNEL32|msvcrt|api-ms-win-crt-[a-z0-9-]+'
    for dll in "${@:3}"; do
        allowed+="|$dll"
    done
    allowed="^($allowed)\.dll$"
else
    linked=$(ldd "$program" | awk '{print $1}')
    allowed='^(linux-vdso\.so\.1|/lib64/ld-linux-x86-64\.so\.2|lib(stdc\+\+|m|gcc_s|c|asan|ubsan)\.so\.[0-9.]+)$'
fi
echo "$program links:" $linked
status=0
for library in $linked; do
    if ! grep -Eiq "$allowed" <<<"$library"; then
        echo "links $library, which it must not need" >&2
        status=1
    fi
done
exit $status
