#!/bin/bash
# The core's layers, lowest first: platform, text, display, input, shell.
# Fails when a folder reaches a folder above it, by an #include in its
# sources or by a symbol its objects use that an object of a folder above
# defines. Usage: check_layers.sh SOURCE_DIR OBJECT...
set -euo pipefail
src=$1
shift
# CTest hands each target's objects as one list, separated by semicolons.
objects=()
for argument in "$@"; do
    IFS=';' read -ra listed <<< "$argument"
    objects+=("${listed[@]}")
done
layers=(platform text display input shell)
rank() {
    local i
    for i in "${!layers[@]}"; do [ "${layers[$i]}" = "$1" ] && echo "$i" && return; done
    echo -1
}
failed=0

# Includes: a folder's own sources (not its tests, nor the web page's entry,
# which like shell/main.cpp starts the editor).
for folder in "${layers[@]}"; do
    own=$(rank "$folder")
    while IFS= read -r file; do
        while IFS= read -r included; do
            target=$(rank "${included%%/*}")
            if [ "$target" -gt "$own" ]; then
                echo "${file#"$src"/} includes $included"
                failed=1
            fi
        done < <(sed -n 's/^#include "\([a-z_]*\/[^"]*\)".*/\1/p' "$file")
    done < <(find "$src/$folder" \( -name '*.cpp' -o -name '*.h' \) ! -name '*_test.cpp' ! -name '*_test_helpers.h' \
                 ! -name '*_support.h' ! -path "$src/platform/web/*")
done

# Symbols: the folder of an object is the first of its path inside the
# target's object directory (CMakeFiles/TARGET.dir/text/layout.cpp.o).
folder_of() {
    local inside=${1##*.dir/}
    local folder=${inside%%/*}
    [ "$(rank "$folder")" -ge 0 ] && echo "$folder" || echo platform
}
defined=$(mktemp)
trap 'rm -f "$defined"' EXIT
for object in "${objects[@]}"; do
    nm --defined-only "$object" | awk -v f="$(folder_of "$object")" '$2 ~ /^[TDBRVW]$/ {print $3, f}'
done | sort -u > "$defined"
for object in "${objects[@]}"; do
    own=$(rank "$(folder_of "$object")")
    while read -r symbol owner; do
        if [ "$(rank "$owner")" -gt "$own" ]; then
            echo "$(basename "$object") uses $(echo "$symbol" | c++filt) of $owner/"
            failed=1
        fi
    done < <(nm --undefined-only "$object" | awk '{print $2}' | sort -u | join - "$defined")
done
exit $failed
