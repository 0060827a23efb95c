#!/usr/bin/env bash
# An installed TalvorIOS as another project meets it. usage: install_test.sh prefix|deb BUILD SOURCE VERSION
#   prefix: `cmake --install` into a temporary prefix, then the same prefix moved elsewhere;
#   deb:    the Debian package CPack makes, unpacked with dpkg-deb -x (its tree under usr/).
# Each tree: every run path of every installed ELF file is relative to $ORIGIN; sdl-host builds
# against it with pkg-config and with find_package and runs headless (and, in the moved prefix, on
# a virtual X display, loading the installed desktop backend); the installed GameHost runs.
set -euo pipefail
mode=$1 build=$2 source=$3 version=$4
work=$(mktemp -d "${TMPDIR:-/tmp}/talvor-install-XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }

check_tree() {  # PREFIX
    local prefix=$1 f entry found=0
    [ "$(readlink "$prefix/lib/libTalvorIOS.so.1")" = "libTalvorIOS.so.$version" ] ||
        fail "lib/libTalvorIOS.so.1 does not lead to libTalvorIOS.so.$version"
    while IFS= read -r -d '' f; do
        [ "$(head -c 4 "$f")" = $'\x7fELF' ] || continue
        found=$((found + 1))
        for entry in $(readelf -d "$f" | sed -nE 's/.*R(UN)?PATH.*\[(.*)\]/\2/p' | tr ':' ' '); do
            case $entry in
                '$ORIGIN' | '$ORIGIN/'*) ;;
                *) fail "${f#"$prefix"/} has the run path entry $entry" ;;
            esac
        done
    done < <(find "$prefix" -type f -print0)
    [ $found -ge 4 ] || fail "only $found ELF files under $prefix"
    grep -rqIF "$build" "$prefix" && fail "an installed text file names the build folder $build"
    echo "tree: $found ELF files, every run path relative to \$ORIGIN"
}

run_sdl_host() {  # PROGRAM PREFIX
    local home out
    home=$(mktemp -d "$work/home-XXXXXX")
    chmod 700 "$home"
    out=$(SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy TALVOR_BACKEND=headless \
          TALVOR_MAIN_BUNDLE="$source/tests/abi/bundle" TALVOR_HOME="$home" \
          timeout 60 "$1" --frames 3 2>&1) || fail "$1 exited with status $?: $out"
    grep -qF "attached to TalvorIOS $version;" <<<"$out" || fail "$1 said: $out"
    local loaded
    loaded=$(ldd "$1" | awk '$1 == "libTalvorIOS.so.1" {print $3}')
    [ -n "$loaded" ] && [ "$(realpath "$loaded")" = "$(realpath "$2/lib/libTalvorIOS.so.1")" ] ||
        fail "$1 loads libTalvorIOS.so.1 from '$loaded', not from $2/lib"
}

build_and_run() {  # PREFIX NAME [desktop]
    local prefix=$1 pc="$work/$2-pkg-config" cm="$work/$2-cmake" cflags libs libdir home out
    export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
    [ "$(pkg-config --modversion talvor-ios)" = "$version" ] || fail "pkg-config version"
    cflags=$(pkg-config --cflags talvor-ios sdl2)
    libs=$(pkg-config --libs talvor-ios sdl2)
    libdir=$(pkg-config --variable=libdir talvor-ios)
    # shellcheck disable=SC2086
    cc -std=c11 -Wall -Wextra -Werror $cflags "$source/samples/sdl-host/main.c" -o "$pc" $libs \
        -Wl,-rpath,"$libdir"
    run_sdl_host "$pc" "$prefix"
    cmake -S "$source/samples/sdl-host" -B "$cm" -DCMAKE_PREFIX_PATH="$prefix" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS=-Werror >"$work/$2-cmake.log" 2>&1 ||
        { cat "$work/$2-cmake.log"; fail "configuring sdl-host with find_package"; }
    cmake --build "$cm" >>"$work/$2-cmake.log" 2>&1 ||
        { cat "$work/$2-cmake.log"; fail "building sdl-host with find_package"; }
    run_sdl_host "$cm/sdl-host" "$prefix"
    # The desktop backend and its modules come from the installed tree, found from the library.
    if [ "${3:-}" = desktop ] && command -v Xvfb >/dev/null; then
        home=$(mktemp -d "$work/home-XXXXXX")
        chmod 700 "$home"
        out=$(TALVOR_BACKEND=desktop SDL_AUDIODRIVER=dummy TALVOR_HOME="$home" \
              TALVOR_MAIN_BUNDLE="$source/tests/abi/bundle" \
              timeout 120 "$source/tests/desktop/xvfb.sh" "$cm/sdl-host" --frames 3 2>&1) ||
            fail "sdl-host on the desktop: $out"
        grep -q "desktop: screen window" <<<"$out" || fail "no desktop backend: $out"
    fi
    home=$(mktemp -d "$work/home-XXXXXX")
    chmod 700 "$home"
    out=$(printf 'library-version\nversion\n' | TALVOR_BACKEND=headless TALVOR_HOME="$home" \
          timeout 60 "$prefix/bin/GameHost" --script - 2>/dev/null) || fail "GameHost: $out"
    grep -qxF "= library-version \"$version\"" <<<"$out" || fail "GameHost said: $out"
    grep -qxF "= version \"$version\"" <<<"$out" || fail "GameHost said: $out"
    echo "$2: sdl-host with pkg-config and with find_package, and GameHost, ran from $prefix"
}

case $mode in
    prefix)
        cmake --install "$build" --prefix "$work/prefix" >"$work/install.log" ||
            { cat "$work/install.log"; fail "cmake --install"; }
        check_tree "$work/prefix"
        build_and_run "$work/prefix" installed
        mv "$work/prefix" "$work/moved"
        build_and_run "$work/moved" moved desktop
        ;;
    deb)
        deb=$work/talvor-ios_${version}_amd64.deb
        (cd "$work" && cpack -G DEB -B "$work" --config "$build/CPackConfig.cmake" >cpack.log 2>&1) ||
            { cat "$work/cpack.log"; fail "cpack"; }
        [ -f "$deb" ] || fail "no $(basename "$deb"): $(ls "$work")"
        depends=$(dpkg-deb -f "$deb" Depends)
        for p in libc6 libstdc++6 libplist; do
            grep -q "$p" <<<"$depends" || fail "Depends lacks $p: $depends"
        done
        [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version"
        echo "package: $(basename "$deb"), Depends: $depends"
        dpkg-deb -x "$deb" "$work/root"
        check_tree "$work/root/usr"
        build_and_run "$work/root/usr" unpacked
        ;;
    *) fail "unknown mode $mode" ;;
esac
