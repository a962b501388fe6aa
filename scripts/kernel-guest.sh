# shellcheck shell=bash
# Boots a Debian kernel in qemu-system with a small root and runs one command there, for
# scripts/test-kernels. The kernels and the guest's packages come from the machine's own Debian
# archive entry, for any suite and architecture, through an apt state of their own (the
# machine's apt configuration is left as it is); what is slow to make is cached under
# ~/.cache/kelvane, keyed by the packages it was made from. Source this file; it defines
# functions only.
# shellcheck source=debian-archive.sh
. "$(dirname "${BASH_SOURCE[0]}")/debian-archive.sh"

guest_cache=${KELVANE_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/kelvane}
guest_init=$(dirname "${BASH_SOURCE[0]}")/kernel-guest-init

# guest_install_busybox DEB PATH: installs the busybox program of a busybox-static package.
guest_install_busybox() {
  local scratch
  scratch=$(mktemp -d)
  dpkg-deb -x "$1" "$scratch"
  install -m 755 "$(find "$scratch" -path '*bin/busybox')" "$2"
  rm -rf "$scratch"
}

# Debian's name of an architecture, from the one the build scripts use.
guest_debian_arch() {
  case $1 in
    x86-64) echo amd64 ;;
    arm64) echo arm64 ;;
    *) echo "kernel-guest: unknown architecture $1" >&2; return 1 ;;
  esac
}

# apt-get or apt-cache over the packages of one suite and architecture, with a configuration and
# lists of their own (read before the machine's, in place of it), updated once a day.
guest_apt() {
  local suite=$1 arch=$2 tool=$3
  shift 3
  local state=$guest_cache/apt/$suite-$arch
  # A configuration folder of its own, whose fragments folders stay empty: the machine's (with
  # the apt-file entries that would fetch Contents files) is never read.
  if [ ! -f "$state/etc/sources.list" ]; then
    local uri keyring
    read -r uri keyring <<<"$(host_archive_entry)"
    [ -n "${uri:-}" ] || { echo "kernel-guest: no Debian archive entry found" >&2; return 1; }
    mkdir -p "$state/lists/partial" "$state/archives/partial" "$state/etc/apt.conf.d" \
      "$state/etc/preferences.d" "$state/etc/sources.list.d"
    : >"$state/status"
    echo "deb [signed-by=${keyring:-/usr/share/keyrings/debian-archive-keyring.gpg}] $uri $suite main" \
      >"$state/etc/sources.list"
    cat >"$state/apt.conf" <<CONF
Dir::Etc "$state/etc"; Dir::State "$state"; Dir::State::status "$state/status"; Dir::Cache "$state";
APT::Architecture "$arch"; APT::Architectures "$arch"; APT::Sandbox::User "root";
CONF
  fi
  if [ -z "$(find "$state/updated" -mmin -1440 2>/dev/null)" ]; then
    APT_CONFIG=$state/apt.conf apt-get -qq update
    touch "$state/updated"
  fi
  APT_CONFIG=$state/apt.conf "$tool" "$@"
}

# The file name of a package's newest version, downloaded (and checked by apt against the
# signed index) into the cache of its suite.
guest_download() {
  local suite=$1 arch=$2 package=$3
  local folder=$guest_cache/debs/$suite-$arch
  mkdir -p "$folder"
  local version
  version=$(guest_apt "$suite" "$arch" apt-cache show --no-all-versions "$package" |
    awk '/^Version:/ { print $2; exit }')
  local file="$folder/${package}_${version/:/%3a}_$arch.deb"
  if [ ! -f "$file" ]; then
    (cd "$folder" && guest_apt "$suite" "$arch" apt-get -qq download "$package")
  fi
  [ -f "$file" ] || { echo "kernel-guest: $package $version not downloaded" >&2; return 1; }
  echo "$file"
}

# The kernel package that the suite's linux-image-ARCH metapackage stands for (the newest).
guest_kernel_package() {
  local suite=$1 arch=$2
  guest_apt "$suite" "$arch" apt-cache show --no-all-versions "linux-image-$arch" |
    awk -F'[:,]' '/^Depends:/ { sub(/^ +/, "", $2); split($2, name, " "); print name[1]; exit }'
}

# A minimal Debian system of one suite and architecture, for a guest's /usr, made by debootstrap
# (a foreign architecture's second stage runs under qemu-user) and kept until the suite's index
# has a new point release.
guest_root() {
  local suite=$1 arch=$2
  local release
  release=$(guest_apt "$suite" "$arch" apt-cache policy | sed -n 's/.* release v=\([^,]*\),.*/\1/p' | head -1)
  local root=$guest_cache/roots/$suite-$arch-$release
  if [ ! -f "$root/.made" ]; then
    rm -rf "$guest_cache/roots/$suite-$arch"-*
    mkdir -p "$guest_cache/roots"
    local uri
    read -r uri _ <<<"$(host_archive_entry)"
    debootstrap --arch="$arch" --variant=minbase "$suite" "$root" "$uri" >"$root.log" 2>&1 ||
      { echo "kernel-guest: debootstrap failed, see $root.log" >&2; return 1; }
    touch "$root/.made"
  fi
  echo "$root"
}

# The host's busybox (cpio, for the initramfs), from Debian's busybox-static of the host's
# suite and architecture.
guest_host_busybox() {
  local arch suite folder
  arch=$(dpkg --print-architecture)
  suite=$(. /etc/os-release && echo "$VERSION_CODENAME")
  folder=$guest_cache/busybox/$suite-$arch
  if [ ! -x "$folder/busybox" ]; then
    mkdir -p "$folder"
    guest_install_busybox "$(guest_download "$suite" "$arch" busybox-static)" "$folder/busybox"
  fi
  echo "$folder/busybox"
}

# The modules that share a folder over 9p (virtio, 9p and what they depend on), decompressed
# from the kernel tree $1 into the initramfs tree $2, dependencies first.
guest_copy_modules() {
  local tree=$1 into=$2 name file
  shift 2
  for name in "$@"; do
    [ -f "$into/.loaded-$name" ] && continue
    touch "$into/.loaded-$name"
    file=$(find "$tree" \( -name "$name.ko*" -o -name "${name//_/-}.ko*" \) -print -quit)
    [ -n "$file" ] || continue  # built in
    local target=$into/modules/$name.ko
    case $file in
      *.xz) xz -dc "$file" >"$target" ;;
      *.zst) zstd -qdc "$file" >"$target" ;;
      *) cp "$file" "$target" ;;
    esac
    local depends
    depends=$(tr '\0' '\n' <"$target" | sed -n 's/^depends=//p' | tr ',' ' ')
    # shellcheck disable=SC2086
    guest_copy_modules "$tree" "$into" $depends
    echo "$name" >>"$into/modules/order"
  done
}

# A folder with the kernel of a suite and architecture ("vmlinuz") and an initramfs ("initrd")
# holding busybox, the modules that mount 9p, and init, kept for that kernel package.
guest_kernel() {
  local suite=$1 arch=$2
  local package deb busybox_deb
  package=$(guest_kernel_package "$suite" "$arch")
  deb=$(guest_download "$suite" "$arch" "$package")
  busybox_deb=$(guest_download "$suite" "$arch" busybox-static)
  local folder
  folder=$guest_cache/kernels/$(basename "$deb" .deb)+$(basename "$busybox_deb" .deb)+$(sha256sum "$guest_init" | cut -c1-12)
  if [ ! -f "$folder/initrd" ]; then
    rm -rf "$guest_cache/kernels/$(basename "$deb" .deb)"+*  # made by an earlier init
    local host_busybox scratch
    host_busybox=$(guest_host_busybox)
    scratch=$(mktemp -d)
    dpkg-deb -x "$deb" "$scratch/package"
    mkdir -p "$scratch/initrd/bin" "$scratch/initrd/modules" "$folder"
    guest_install_busybox "$busybox_deb" "$scratch/initrd/bin/busybox"
    install -m 755 "$guest_init" "$scratch/initrd/init"
    guest_copy_modules "$scratch/package" "$scratch/initrd" virtio_pci virtio_mmio 9pnet_virtio 9p
    rm -f "$scratch/initrd"/.loaded-*
    (cd "$scratch/initrd" && find . | "$host_busybox" cpio -o -H newc 2>/dev/null | gzip -1) \
      >"$folder/initrd"
    cp "$scratch"/package/boot/vmlinuz-* "$folder/vmlinuz"
    rm -rf "$scratch"
  fi
  echo "$folder"
}

# Boots the kernel folder $2 (from guest_kernel) for architecture $1 with the guest's /usr from
# $3 and the source tree $4 at its own path, and runs the script $5 there as root. Its output,
# status and the guest's uptime when it started and ended ("booted", "finished") land in the
# results folder $6; the serial console in $6/console; the accelerator used in $6/accelerator.
# The source tree's path reaches the guest in $6/source, not on the kernel's command line, which
# splits its words at blanks.
# x86-64 uses KVM where /dev/kvm can be used and a kernel boots with it (a nested one may not:
# a guest that has not started its run within 20 s is stopped, and KVM is not tried again), else
# TCG.
guest_kvm=yes
guest_boot() {
  local arch=$1
  [ -w /dev/kvm ] || guest_kvm=no
  if [ "$arch" == x86-64 ] && [ $guest_kvm == yes ]; then
    guest_boot_with kvm "$@" && return 0
    [ -f "$6/booted" ] && { guest_stopped "$6"; return 1; }  # it booted: the run failed
    echo "kernel-guest: a kernel does not boot with KVM here; running it with TCG" >&2
    guest_kvm=no
  fi
  guest_boot_with tcg "$@" || { guest_stopped "$6"; return 1; }
}

guest_stopped() {
  echo "kernel-guest: the guest stopped before its run ended (console in $1/console)" >&2
}

guest_boot_with() {
  local accelerator=$1 arch=$2 kernel=$3 usr=$4 source=$5 script=$6 results=$7
  mkdir -p "$results"
  rm -f "$results"/{output,status,booted,finished,console,accelerator,qemu.log}
  cp "$script" "$results/run"
  printf '%s\n' "$source" >"$results/source"
  echo "$accelerator" >"$results/accelerator"
  local qemu console
  if [ "$arch" == arm64 ]; then
    qemu=(qemu-system-aarch64 -M virt -cpu max -accel 'tcg,thread=multi')
    console=ttyAMA0
  elif [ "$accelerator" == kvm ]; then
    qemu=(qemu-system-x86_64 -accel kvm -cpu host)
    console=ttyS0
  else
    qemu=(qemu-system-x86_64 -accel 'tcg,thread=multi' -cpu max)
    console=ttyS0
  fi
  local share=security_model=none,multidevs=remap cpus
  cpus=$(($(nproc) < 4 ? $(nproc) : 4))
  timeout "${KELVANE_GUEST_TIMEOUT:-1800}" "${qemu[@]}" -smp "${KELVANE_GUEST_CPUS:-$cpus}" -m 4G \
    -no-reboot -nographic -monitor none -serial "file:$results/console" \
    -kernel "$kernel/vmlinuz" -initrd "$kernel/initrd" \
    -append "console=$console panic=-1 quiet" \
    -virtfs "local,path=$usr,mount_tag=usr,readonly=on,$share" \
    -virtfs "local,path=$source,mount_tag=source,readonly=on,$share" \
    -virtfs "local,path=$results,mount_tag=results,$share" </dev/null 2>"$results/qemu.log" &
  local guest=$! waited=0
  if [ "$accelerator" == kvm ]; then
    while [ ! -f "$results/booted" ] && kill -0 "$guest" 2>/dev/null; do
      if [ $((waited += 1)) -gt 20 ]; then kill "$guest"; break; fi
      sleep 1
    done
  fi
  wait "$guest" || true
  [ -f "$results/status" ]
}
