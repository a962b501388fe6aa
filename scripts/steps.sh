# shellcheck shell=bash
# The steps of a script, as its user sees them: each step says in one line what it does, the
# tools' whole output goes to one log file, and a step that fails says which one, shows the end
# of its output and names the log. Scripts that one script runs write into its log (the log is
# passed on in KELVANE_LOG). Source this file; it defines functions only.

# steps_start NAME LOG: the name that starts the script's lines, and its log file (emptied), unless
# a calling script's log is already in use; the jobs of a build or a test run are KELVANE_JOBS, or
# one a processor. A TMPDIR that names no folder stops the script here:
# the compilers and Kelvane itself would refuse it, less clearly, later.
steps_start() {
  steps_name=$1
  steps_jobs=${KELVANE_JOBS:-$(nproc)}
  if [ -z "${KELVANE_LOG:-}" ]; then
    mkdir -p "$(dirname "$2")"
    : >"$2"
    export KELVANE_LOG=$2
  fi
  if [ -n "${TMPDIR:-}" ] && [ ! -d "$TMPDIR" ]; then
    echo "$steps_name: TMPDIR=$TMPDIR names no folder; set it to a folder of yours, or unset it" >&2
    exit 1
  fi
}

# step [-p PROGRESS] [-q] TITLE COMMAND...: runs the command with its output in the log. On a
# terminal, a line below the title shows how far it is while it runs: what the function PROGRESS
# prints, else the last line of the output. Returns the command's status; a failure is reported
# with the end of the output, or (-q, for a caller that sums it up itself) in one line.
step() {
  local progress=steps_last_line quiet=0
  if [ "$1" == -p ]; then
    progress=$2
    shift 2
  fi
  if [ "$1" == -q ]; then
    quiet=1
    shift
  fi
  local title=$1
  shift
  echo "$steps_name: $title"
  printf '\n==> %s: %s\n' "$steps_name" "$title" >>"$KELVANE_LOG"
  steps_from=$(($(wc -l <"$KELVANE_LOG") + 1))
  local status=0
  if [ -t 1 ]; then
    # The command runs in a process group of its own, which an interrupt stops whole: a
    # command started in the background would ignore Ctrl-C.
    set -m
    "$@" >>"$KELVANE_LOG" 2>&1 </dev/null &
    local pid=$! started=$SECONDS width
    set +m
    trap 'kill -INT -- "-$pid" 2>/dev/null; wait "$pid"; printf "\r\033[K"; exit 130' INT TERM
    width=$(($(tput cols 2>/dev/null || echo 80) - 1))
    while kill -0 "$pid" 2>/dev/null; do
      printf '\r\033[K%s' "$(printf '  %s (%d s)' "$("$progress")" $((SECONDS - started)) |
        cut -c "1-$width")"
      sleep 1
    done
    trap - INT TERM
    printf '\r\033[K'
    wait "$pid" || status=$?
  else
    "$@" >>"$KELVANE_LOG" 2>&1 </dev/null || status=$?
  fi
  if [ "$status" -ne 0 ] && [ "$quiet" -eq 1 ]; then
    echo "$steps_name: $title failed (exit status $status)" >&2
  elif [ "$status" -ne 0 ]; then
    {
      echo "$steps_name: $title failed (exit status $status); the end of its output:"
      steps_output | tail -n 25 | sed 's/^/  /'
      echo "$steps_name: the whole output is in $KELVANE_LOG"
    } >&2
  fi
  return "$status"
}

# The output of the last step so far.
steps_output() { tail -n "+$steps_from" "$KELVANE_LOG"; }

steps_last_line() { steps_output | tail -n 1 | tr -d '\r'; }

# How far FFmpeg's builds in the folder of step_build are: their logs grow by one line a file.
steps_ffmpeg_progress() {
  local count
  count=$(cat "$steps_build"/ffmpeg*/src/ffmpeg*-stamp/ffmpeg*-build-out.log 2>/dev/null |
    grep -c -E '^(CC|X86ASM)') || true
  echo "$count files of FFmpeg compiled"
}

# step_build FOLDER [TARGET]: builds a configured build folder (all of it, or the target), FFmpeg
# first with a progress line of its own, unless the folder embeds an FFmpeg that it was given.
step_build() {
  steps_build=$1
  local target=${2:-all}
  if ! grep -q '^KELVANE_FFMPEG_EXECUTABLE:[A-Z]*=.' "$steps_build/CMakeCache.txt"; then
    local ffmpeg=(ffmpeg)
    if [ "$target" == all ] && grep -q '^build ffmpeg_unpatched:' "$steps_build/build.ninja"; then
      ffmpeg+=(ffmpeg_unpatched)  # for the test that the patches change no picture
    fi
    step -p steps_ffmpeg_progress "building FFmpeg" \
      cmake --build "$steps_build" --target "${ffmpeg[@]}" || return
  fi
  step "building Kelvane" cmake --build "$steps_build" -j "$steps_jobs" --target "$target"
}
