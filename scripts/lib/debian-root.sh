# Helpers for the scripts that try the project on a clean Debian 12 root (fresh-check, deb-check).
# Sourced, not run.  The caller sets `log` (a file) and calls `debian_root_cleanup` on exit.
#
#   debian_root_make ROOT MIRROR     debootstrap --variant=minbase bookworm into ROOT (anew)
#   debian_root_mount ROOT           proc, sys, dev, dev/pts and a tmpfs /tmp, resolv.conf
#   debian_root_chroot ROOT SCRIPT   bash -c SCRIPT inside, with a clean environment
#   debian_root_run ROOT SCRIPT      the same, its output appended to the log
#   debian_root_cleanup              unmounts what debian_root_mount mounted, newest first

debian_root_mounted=()

debian_root_say() { echo "${debian_root_name:-debian-root}: $*" | tee -a "$log"; }

debian_root_need_debootstrap() {
  command -v debootstrap >/dev/null && return 0
  debian_root_say "installing debootstrap on this machine"
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q debootstrap >>"$log" 2>&1 \
    || { apt-get update -q >>"$log" 2>&1; DEBIAN_FRONTEND=noninteractive apt-get install -y -q debootstrap >>"$log" 2>&1; }
}

debian_root_check_path() {
  case "$1" in
    ""|/|/usr|/usr/*|/etc|/etc/*|/home|/root|/bin|/lib|/sbin|/var) echo "refusing to use $1 as a Debian root" >&2; return 2 ;;
  esac
}

debian_root_make() { # ROOT MIRROR
  debian_root_check_path "$1"
  debian_root_need_debootstrap
  rm -rf --one-file-system "$1"
  debian_root_say "debootstrap --variant=minbase bookworm $1 ($2)"
  debootstrap --variant=minbase bookworm "$1" "$2" >>"$log" 2>&1
}

debian_root_bind() { # SOURCE TARGET
  mkdir -p "$2"
  mount --bind "$1" "$2"
  debian_root_mounted+=("$2")
}

debian_root_mount() { # ROOT
  mount -t proc proc "$1/proc"; debian_root_mounted+=("$1/proc")
  debian_root_bind /sys "$1/sys"
  debian_root_bind /dev "$1/dev"
  debian_root_bind /dev/pts "$1/dev/pts" # the simulators' pseudo-terminals
  mount -t tmpfs tmpfs "$1/tmp"; debian_root_mounted+=("$1/tmp")
  cp /etc/resolv.conf "$1/etc/resolv.conf"
}

debian_root_chroot() { # ROOT SCRIPT
  chroot "$1" /usr/bin/env -i HOME=/root TERM=dumb PATH=/usr/sbin:/usr/bin:/sbin:/bin \
    LANG=C.UTF-8 /bin/bash -c "$2"
}

debian_root_run() { # ROOT SCRIPT
  debian_root_chroot "$1" "$2" >>"$log" 2>&1
}

debian_root_cleanup() {
  local i
  for ((i = ${#debian_root_mounted[@]} - 1; i >= 0; i--)); do umount -l "${debian_root_mounted[i]}" 2>/dev/null || true; done
  debian_root_mounted=()
}
