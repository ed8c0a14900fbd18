#!/bin/sh
# package-needs.sh <CPackConfig.cmake> FIELD:PACKAGE...
# Fails unless the Debian package's FIELD (DEPENDS or RECOMMENDS) names each
# PACKAGE, alone or as one of alternatives: what the program loads at run
# time, which no shared-library link shows to dpkg-shlibdeps.
config="$1"
shift
for need in "$@"; do
  field="${need%%:*}"
  name="${need#*:}"
  names="$(sed -n "s/^set(CPACK_DEBIAN_PACKAGE_$field \"\(.*\)\")\$/\1/p" "$config" | tr ',|' '\n\n' | tr -d ' ')"
  if ! printf '%s\n' "$names" | grep -qx "$name"; then
    echo "the package's $field does not name $name; it names: $(printf '%s' "$names" | tr '\n' ' ')"
    exit 1
  fi
done
