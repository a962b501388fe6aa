# shellcheck shell=bash
# The machine's own Debian archive entry, whatever its suite: "URI KEYRING" (the keyring may be
# empty). The security archive is passed over: it serves no source of the release, nor a base
# system. Source this file; it defines functions only.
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
