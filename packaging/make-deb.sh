#!/usr/bin/env bash
# Builds kvarnel_<version>_<arch>.deb from a Release build: the standalone and kvarnel-cli in
# /usr/bin, the plug-ins where Linux hosts look for system-wide ones, a desktop entry with the
# rotor as its icon, manual pages and the copyright. Its dependencies come from dpkg-shlibdeps.
#
#   make-deb.sh BUILD_DIR OUT_DIR
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="$(cd "$1" && pwd)"
out="$(mkdir -p "$2" && cd "$2" && pwd)"
artefacts="$build/KVARNEL_artefacts/Release"

version="$("$build/cli/kvarnel-cli" --version | awk '{ print $2 }')"
arch="$(dpkg --print-architecture)"
stage="$(mktemp -d)"
trap 'rm -rf "$stage"' EXIT
root="$stage/debian/kvarnel" # where dpkg-shlibdeps expects the package

install -D -m 0755 "$artefacts/Standalone/KVARNEL" "$root/usr/bin/kvarnel"
install -D -m 0755 "$build/cli/kvarnel-cli" "$root/usr/bin/kvarnel-cli"
mkdir -p "$root/usr/lib/vst3" "$root/usr/lib/lv2"
cp -r "$artefacts/VST3/KVARNEL.vst3" "$root/usr/lib/vst3/"
cp -r "$artefacts/LV2/KVARNEL.lv2" "$root/usr/lib/lv2/"
find "$root/usr/lib" -type f -name '*.so' -exec chmod 0644 {} +
find "$root/usr/lib" -type f ! -name '*.so' -exec chmod 0644 {} +
find "$root" -type d -exec chmod 0755 {} +
strip --strip-unneeded --remove-section=.comment --remove-section=.note \
    "$root/usr/bin/kvarnel" "$root/usr/bin/kvarnel-cli" \
    "$root/usr/lib/vst3/KVARNEL.vst3/Contents/"*/KVARNEL.so "$root/usr/lib/lv2/KVARNEL.lv2/libKVARNEL.so"

install -D -m 0644 "$here/kvarnel.desktop" "$root/usr/share/applications/kvarnel.desktop"
install -D -m 0644 "$here/kvarnel.svg" "$root/usr/share/icons/hicolor/scalable/apps/kvarnel.svg"
for page in kvarnel.1 kvarnel-cli.1; do
    install -D -m 0644 "$here/$page" "$root/usr/share/man/man1/$page"
    gzip -9n "$root/usr/share/man/man1/$page"
done
install -D -m 0644 "$here/copyright" "$root/usr/share/doc/kvarnel/copyright"
printf 'kvarnel (%s) unstable; urgency=medium\n\n  * Release %s.\n\n -- %s  %s\n' \
    "$version" "$version" "$(sed -n 's/^Maintainer: //p' "$here/control")" \
    "$(date -R -d "@${SOURCE_DATE_EPOCH:-$(git -C "$here" log -1 --format=%ct 2>/dev/null || date +%s)}")" \
    | gzip -9n > "$root/usr/share/doc/kvarnel/changelog.gz"
chmod 0644 "$root/usr/share/doc/kvarnel/changelog.gz"

# dpkg-shlibdeps reads the package's names from a debian/control beside it.
mkdir -p "$stage/debian" "$root/DEBIAN"
printf 'Source: kvarnel\n\nPackage: kvarnel\nArchitecture: any\n' > "$stage/debian/control"
binaries=()
cd "$stage"
for binary in debian/kvarnel/usr/bin/kvarnel debian/kvarnel/usr/bin/kvarnel-cli \
    debian/kvarnel/usr/lib/vst3/KVARNEL.vst3/Contents/*/KVARNEL.so debian/kvarnel/usr/lib/lv2/KVARNEL.lv2/libKVARNEL.so; do
    binaries+=("-e$binary")
done
depends="$(dpkg-shlibdeps -O "${binaries[@]}" | sed -n 's/^shlibs:Depends=//p')"

(cd "$root" && find usr -type f -exec md5sum {} + | sort -k 2) > "$root/DEBIAN/md5sums"
{
    sed "s/@VERSION@/$version/; s/@ARCH@/$arch/; s/@DEPENDS@/$depends/" "$here/control"
    echo "Installed-Size: $(du -sk --exclude=DEBIAN "$root" | cut -f1)"
} > "$root/DEBIAN/control"

deb="$out/kvarnel_${version}_${arch}.deb"
dpkg-deb --root-owner-group -Zxz --build "$root" "$deb" >/dev/null
echo "$deb"
