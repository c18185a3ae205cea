#!/usr/bin/env bash
# The Debian package as a user meets it, in the full test run:
#   - lintian finds no error and no warning, and of its pedantic, info and
#     experimental tags only those listed below, each for the reason given;
#   - dpkg installs it (dpkg -i) into a scratch root, whose database holds
#     this machine's entries for the packages it depends on, so that dpkg
#     checks them as it would on the machine itself; the machine's own /usr
#     is left alone, for tools/test.sh also runs on developers' machines;
#   - the README's player, built against it with find_package and with
#     pkg-config (tests/package_match.sh installed and make), plays the
#     installed sparring server;
#   - dpkg removes it, and nothing it installed or its users made is left.
#   package_deb.sh DEB SOURCE_DIR WORK_DIR CXX_COMPILER
set -eu
deb=$1 source_dir=$2 work=$3 compiler=$4
rm -rf "$work"
mkdir -p "$work"
# Absolute, as the projects built against the package are configured elsewhere.
work=$(cd "$work" && pwd)
fail() {
  echo "deb: $*" >&2
  exit 1
}

# The tags below an error's and a warning's that stay, and why:
#   binary-has-unneeded-section: the programs' .comment is the C runtime's
#     start files' (the deb preset compiles the kit's own with -fno-ident),
#     which the linker keeps and CPack's strip leaves;
#   spelling-error-in-binary: "mor" in match-compare and match-runner is a
#     few bytes of machine code that read as a word, no text of theirs;
#   bin-sbin-mismatch: match-array.sh finds match-runner in the bin folder
#     beside the share folder it is installed in, which lintian reads as
#     /bin/match-runner;
#   spare-manual-page: agent-recorder(1) and agent-replay(1) are the pages
#     of the recorder and the replay that add_step_agent builds around a
#     player from the package's libraries; the package holds no player.
kept_tags='^(binary-has-unneeded-section|spelling-error-in-binary|bin-sbin-mismatch'
kept_tags+='|spare-manual-page)$'
# Every tag shown, pedantic and info ones too, and an exit status that says
# only whether lintian ran.
lintian --fail-on none --tag-display-limit 0 --display-info --pedantic --display-experimental \
  "$deb" >"$work/lintian.log" 2>&1 || { cat "$work/lintian.log"; fail "lintian did not run"; }
cat "$work/lintian.log"
tags() { sed -n "s/^[$1]: [^ ]* \([^ ]*\).*/\1/p" "$work/lintian.log" | sort -u; }
faults=$(tags EW)
[ -z "$faults" ] || fail "lintian errors or warnings: $faults"
others=$(tags IPX | grep -Ev "$kept_tags" || true)
[ -z "$others" ] || fail "lintian tags that no reason in tests/package_deb.sh keeps: $others"

root=$work/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
arch=$(dpkg-deb -f "$deb" Architecture)
read -r -a depends <<<"$(dpkg-deb -f "$deb" Depends | tr ',|' '  ' | sed 's/([^)]*)//g')"
for name in "${depends[@]}"; do
  dpkg-query -s "$name:$arch" 2>/dev/null || dpkg-query -s "$name" 2>/dev/null ||
    fail "$name, which the package depends on, is not installed here"
  echo
done >"$root/var/lib/dpkg/status"
dpkg --root="$root" -i "$deb" >"$work/dpkg.log" 2>&1 ||
  { cat "$work/dpkg.log"; fail "dpkg -i failed"; }

prefix=$root/usr
for kind in installed make; do
  STEP_AGENT_PREFIX=$prefix "$source_dir/tests/package_match.sh" "$kind" "$source_dir" - \
    "$work/$kind" "$compiler"
done

dpkg --root="$root" -r step-agent >"$work/dpkg.log" 2>&1 ||
  { cat "$work/dpkg.log"; fail "dpkg -r failed"; }
left=$(cd "$root" && find . -mindepth 1 -not -path './var' -not -path './var/lib' \
  -not -path './var/lib/dpkg' -not -path './var/lib/dpkg/*')
[ -z "$left" ] || fail "left behind after dpkg -r: $left"
echo "deb: $(basename "$deb") installed, built against with find_package and pkg-config," \
  "played, and removed with nothing left"
