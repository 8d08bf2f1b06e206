#!/bin/sh
# The manual page renders without a warning: through groff as man(1) and lintian run it, and
# through mandoc's checker. scdoc opens every section and list item with a paragraph macro
# that mandoc reports as redundant ("PP empty", "PP after SH"); those two are harmless to every
# renderer and are the only messages let through.
set -eu
page=$1
[ -s "$page" ] || { echo "$page: missing or empty; build the man_page target" >&2; exit 1; }

groff_messages=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 \
  man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
mandoc_messages=$(mandoc -T lint -W warning "$page" 2>&1 |
  grep -v -e 'WARNING: skipping paragraph macro: PP empty$' \
          -e 'WARNING: skipping paragraph macro: PP after SH$' || true)

status=0
if [ -n "$groff_messages" ]; then
  printf 'man --warnings:\n%s\n' "$groff_messages"
  status=1
fi
if [ -n "$mandoc_messages" ]; then
  printf 'mandoc -T lint:\n%s\n' "$mandoc_messages"
  status=1
fi
exit $status
