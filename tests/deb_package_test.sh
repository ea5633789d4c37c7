#!/bin/sh
# The package `cpack -G DEB` makes in the build directory: its contents and
# control fields, that apt would install it, and that the unpacked tree finds
# its own font and dictionary (copied into the user's data directory).
#   deb_package_test.sh BUILD_DIR VERSION
set -eu
build=$1
version=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
cd "$work"

echo "Making the package with cpack (a few seconds) ..."
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >cpack.log 2>&1 || {
    cat cpack.log
    fail "cpack -G DEB failed"
}
set -- out/*.deb
[ $# -eq 1 ] && [ -f "$1" ] || fail "not one .deb: $*"
deb=$1

dpkg-deb -c "$deb" | awk '{ print $6 }' | grep -v '/$' | sort >contents
cat >expected <<LIST
./usr/bin/miv
./usr/bin/miv-d14
./usr/bin/miv-d16
./usr/bin/miv-m14
./usr/bin/miv-m16
./usr/lib/miv/miv-window.so
./usr/share/doc/miv/copyright
./usr/share/man/man1/miv.1
./usr/share/miv/dic/jisyo.dic
./usr/share/miv/dic/jisyo.idx
./usr/share/miv/font/font.14
./usr/share/miv/font/font.16
LIST
diff expected contents >&2 || fail "the package holds other files than expected (- expected, + held)"

[ "$(dpkg-deb -f "$deb" Package)" = miv ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "version"
dpkg-deb -f "$deb" Depends | grep -q 'libsdl2-2\.0-0' || fail "Depends does not name SDL: $(dpkg-deb -f "$deb" Depends)"
apt-get install -s "./$deb" >apt.log 2>&1 || {
    cat apt.log
    fail "apt would not install the package"
}
grep -q '^Inst miv ' apt.log || fail "apt's simulation does not install miv"

dpkg-deb -x "$deb" root
for package in xfonts-shinonome console-data fonts-misaki skkdic mecab-ipadic manpages-ja maint-guide-ja libc6; do
    grep -q "^==== $package " root/usr/share/doc/miv/copyright || fail "no copyright notice of $package"
done
[ "$(root/usr/bin/miv --version)" = "MIV $version (miv-m16, v0.4r)" ] || fail "miv --version: $(root/usr/bin/miv --version)"

# Each program, unpacked anywhere, finds its font and dictionary under
# ../share/miv, copies them into an empty HOME, and only then finds no screen
# (no display, no terminal).
mkdir home documents
for build_name in m14 m16 d16 d14 ""; do
    program=root/usr/bin/miv${build_name:+-$build_name}
    output=$(cd documents && HOME="$work/home" setsid -w env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_DATA_HOME \
        "$work/$program" memo.txt </dev/null) || fail "$program ended with status $?"
    [ "$output" = "This video card does not support CGA B/W mode." ] || fail "$program said: $output"
done
for file in dic/jisyo.dic dic/jisyo.idx font/font.14 font/font.16; do
    cmp -s "root/usr/share/miv/$file" "home/.local/share/miv/$file" || fail "$file was not copied for the user"
done
[ -z "$(ls documents)" ] || fail "the documents directory got files: $(ls documents)"
echo "The package is whole and its programs find their files."
