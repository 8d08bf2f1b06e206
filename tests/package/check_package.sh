#!/usr/bin/env bash
# The Debian package as a user gets it: unpacked into a temporary root, its own program
# answers --version with the package's version, it carries what Debian expects beside the
# binary and the polkit action of its elevated run, it is the Release build (no sanitizer
# runtime), and lintian finds no error.
#   check_package.sh PACKAGE_DIR NAME VERSION
set -euo pipefail
package_dir=$1 name=$2 version=$3

shopt -s nullglob
packages=("$package_dir/${name}_${version}_"*.deb)
if [[ ${#packages[@]} -ne 1 ]]; then
  echo "expected one ${name}_${version}_<arch>.deb in $package_dir, found ${#packages[@]}; run make package" >&2
  exit 1
fi
deb=${packages[0]}
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

dpkg-deb -x "$deb" "$root"

installed_version=$("$root/usr/bin/$name" --version) || fail "the installed $name --version failed"
[[ "$installed_version" == "$name $version" ]] ||
  fail "installed --version says '$installed_version', expected '$name $version'"
[[ "$(dpkg-deb -f "$deb" Version)" == "$version" ]] || fail "package Version is not $version"

for file in usr/share/man/man1/$name.1.gz usr/share/doc/$name/copyright \
            usr/share/doc/$name/changelog.gz usr/share/doc/$name/README.md \
            usr/share/doc/$name/schema/list.schema.json; do
  [[ -s "$root/$file" ]] || fail "$file is missing"
done

# pkexec shows the action's message instead of a program path only when the action names the
# program it runs.
policy="$root/usr/share/polkit-1/actions/org.tarnwick.storage.install-mount.policy"
python3 - "$policy" "/usr/bin/$name" <<'PYTHON' || fail "$policy: no message for /usr/bin/$name"
import sys
import xml.etree.ElementTree as ElementTree

action = ElementTree.parse(sys.argv[1]).getroot().find("action")
annotations = {element.get("key"): element.text for element in action.iter("annotate")}
assert annotations.get("org.freedesktop.policykit.exec.path") == sys.argv[2], annotations
assert "make a storage volume mount permanently" in action.findtext("message")
PYTHON

depends=$(dpkg-deb -f "$deb" Depends)
for needed in libc6 libsqlite3-0 libyaml-0-2 rsync util-linux mount coreutils procps systemd pkexec; do
  [[ ", $depends," == *", $needed"[\ ,]* ]] || fail "Depends lacks $needed: $depends"
done
[[ "$depends" != *libasan* && "$depends" != *libubsan* ]] ||
  fail "the package holds the sanitizer build: $depends"

# Warnings are shown but allowed; errors fail.
lintian --fail-on error --tag-display-limit 0 "$deb" || fail "lintian reports errors"

exit $((failures > 0))
