#!/usr/bin/env bash
# Runs the tool examples of the documentation as written, so that they cannot drift from the
# program: the shell block of the README's section "The command-line tool" and that of the
# "Examples" section of docs/cli.md. check-readme.sh [BUILD_DIR]
#
# The blocks of a section run one after another as one script, in a fresh, private home folder
# (its working folder too), with the built fenwold-cfg copied alone into a folder of its own so
# that no List.txt beside the build's programs is found. They run as an installed tool meets them,
# that folder first on PATH; the README's run once more as before installing, the working folder
# standing for the source folder, the tool in its build/bin/ and no fenwold-cfg on PATH, so that
# the README's own first line must find it. A command that fails fails the check, unless its line
# says "# exit status N" and it ends with exactly that status.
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

# PATH without any folder that holds a fenwold-cfg, for the run before installing.
bare_path=
IFS=: read -ra folders <<<"$PATH"
for folder in "${folders[@]}"; do
  [ -e "$folder/fenwold-cfg" ] || bare_path=${bare_path:+$bare_path:}$folder
done

status=0
for source in "README.md|The command-line tool|installed built" "docs/cli.md|Examples|installed"; do
  IFS='|' read -r file section ways <<<"$source"
  script=$(examples "$file" "$section")
  [ -n "$script" ] || { echo "$file: no shell block in the section \"$section\"" >&2; exit 1; }
  for way in $ways; do
    home=$(mktemp -d "${TMPDIR:-/tmp}/fenwold-readme.XXXXXX")
    case $way in
      installed) tool="$home/.tool" path="$home/.tool:$PATH" how="with fenwold-cfg on PATH" ;;
      built) tool="$home/build/bin" path=$bare_path how="from build/bin, before installing" ;;
    esac
    mkdir -p "$tool"
    cp "$build/bin/fenwold-cfg" "$tool/"
    if (cd "$home" && env -u XDG_CONFIG_HOME HOME="$home" PATH="$path" \
          bash -xeuo pipefail -c "$script" >"$home/.output" 2>&1); then
      echo "$file: the examples of \"$section\" run $how ($(grep -c 'fenwold-cfg ' <<<"$script")" \
        "commands)"
    else
      echo "$file: an example of \"$section\" failed $how:" >&2
      sed 's/^/  /' "$home/.output" >&2
      status=1
    fi
    rm -rf "$home"
  done
done
exit $status
