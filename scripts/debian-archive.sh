# shellcheck shell=bash
# The machine's Debian packages and its own archive entry, for the scripts that set a machine up.
# Source this file; it defines functions only.

# as_root COMMAND...: runs the command as root, through sudo for a user who is not.
as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# missing_packages PACKAGE...: those of the packages that are not installed, one a line.
missing_packages() {
  local package
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
      echo "$package"
  done
}

# install_missing PACKAGE...: installs those of the packages that are not installed yet.
install_missing() {
  local absent
  mapfile -t absent < <(missing_packages "$@")
  [ ${#absent[@]} -eq 0 ] ||
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
      "${absent[@]}"
}

# The machine's own Debian archive entry, whatever its suite: "URI KEYRING" (the keyring may be
# empty). The security archive is passed over: it serves no source of the release, nor a base
# system.
host_archive_entry() {
  local entry
  entry=$(awk '
    function take() {
      if (t ~ /(^| )deb( |$)/ && u != "" && s !~ /-security/ && !done) { print u, k; done = 1 }
      t = u = s = k = ""
    }
    FNR == 1 || /^[[:space:]]*$/ { take() }
    /^Types:/ { t = $0 } /^URIs:/ { u = $2 } /^Suites:/ { s = $0 } /^Signed-By:/ { k = $2 }
    END { take() }' /etc/apt/sources.list.d/*.sources 2>/dev/null)
  if [ -z "$entry" ] && [ -f /etc/apt/sources.list ]; then
    entry=$(awk '$1 == "deb" && $0 !~ /-security/ {
      for (i = 2; i <= NF; i++) if ($i !~ /^\[/) { print $i, ""; exit } }' /etc/apt/sources.list)
  fi
  printf '%s\n' "$entry"
}
