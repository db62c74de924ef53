#!/usr/bin/env bash
# Runs the tool examples of the documentation as written, so that they cannot drift from the
# program: the shell block of the README's section "The command-line tool" and that of the
# "Examples" section of docs/cli.md. check-readme.sh [BUILD_DIR]
#
# The blocks of a section run one after another as one script, in a fresh, private home folder
# (its working folder too), with the built fenwold-cfg first on PATH, copied alone into a folder
# of its own so that no List.txt beside the build's programs is found. A command that fails fails
# the check, unless its line says "# exit status N" and it ends with exactly that status.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
[ -x "$build/bin/fenwold-cfg" ] || { echo "check-readme.sh: build fenwold-cfg first" >&2; exit 1; }

# The fenced ```sh blocks of one "## " section of a Markdown file.
examples() {
  awk -v section="## $2" '
    $0 == section { inside = 1; next }
    /^## / { inside = 0 }
    inside && /^```sh/ { code = 1; next }
    inside && code && /^```/ { code = 0; next }
    inside && code && match($0, /# exit status [0-9]+/) {
      status = substr($0, RSTART + 14, RLENGTH - 14)
      command = substr($0, 1, RSTART - 1)
      printf "set +e; %s\nstatus=$?; set -e; [ $status -eq %s ] || { echo \"exit status $status, not %s\" >&2; exit 1; }\n", command, status, status
      next
    }
    inside && code { print }
  ' "$root/$1"
}

status=0
for source in "README.md|The command-line tool" "docs/cli.md|Examples"; do
  file=${source%%|*}
  section=${source#*|}
  script=$(examples "$file" "$section")
  [ -n "$script" ] || { echo "$file: no shell block in the section \"$section\"" >&2; exit 1; }
  home=$(mktemp -d "${TMPDIR:-/tmp}/fenwold-readme.XXXXXX")
  mkdir "$home/.tool"
  cp "$build/bin/fenwold-cfg" "$home/.tool/"
  if (cd "$home" && env -u XDG_CONFIG_HOME HOME="$home" PATH="$home/.tool:$PATH" \
        bash -xeuo pipefail -c "$script" >"$home/.output" 2>&1); then
    echo "$file: the examples of \"$section\" run ($(grep -c 'fenwold-cfg ' <<<"$script") commands)"
  else
    echo "$file: an example of \"$section\" failed:" >&2
    sed 's/^/  /' "$home/.output" >&2
    status=1
  fi
  rm -rf "$home"
done
exit $status
