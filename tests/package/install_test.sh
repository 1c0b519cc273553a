#!/usr/bin/env bash
# The package in a throwaway Debian 12 root: installs dist/velmora_*.deb with apt, starts the
# client as a normal user in group velmora through the menu entry's Exec line under Xvfb (from
# the root directory, as a menu does), checks the per-user directory and that no error box shows,
# reaches "Connected" against the local test bed with velmora-helper running (connect-in-root.sh),
# then purges the package and checks that nothing of it is left. Prints the time from the start
# of the Exec line to the window shown. Needs root (re-runs itself through sudo) and Debian's
# mirror. Bounded: every step has a time-out.
# Usage: tests/package/install_test.sh [DEB]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
if [ "$(id -u)" -ne 0 ]; then exec sudo -E "$0" "$@"; fi

deb=${1:-$(ls "$root"/dist/velmora_*.deb 2>/dev/null | head -n1)}
[ -f "$deb" ] || { echo "install_test: no package; run scripts/package.sh first" >&2; exit 1; }

work=$(mktemp -d /var/tmp/velmora-install-test.XXXXXX)
chroot_dir=$work/root
cleanup() {
  # Only this test's own mounts and processes, found by the chroot's path.
  for m in $(awk -v d="$chroot_dir" '$2 ~ "^"d {print $2}' /proc/mounts | sort -r); do umount -l "$m" || true; done
  rm -rf "$work"
}
trap cleanup EXIT

t0=$(date +%s)
echo "install_test: making a Debian 12 root in $chroot_dir"
timeout 1200 mmdebstrap --quiet --variant=apt --mode=root --skip=cleanup/apt/lists \
  --include=ca-certificates,xvfb,xauth,x11-utils,xdotool,passwd,procps \
  bookworm "$chroot_dir" http://deb.debian.org/debian >"$work/mmdebstrap.log" 2>&1 ||
  { tail -n 30 "$work/mmdebstrap.log" >&2; exit 1; }
t1=$(date +%s)
echo "install_test: root made in $((t1 - t0)) s"

mount -t proc proc "$chroot_dir/proc"
mount --bind /dev "$chroot_dir/dev"
mount -t tmpfs tmpfs "$chroot_dir/run"
mount -t tmpfs tmpfs "$chroot_dir/tmp"
in_root() { timeout 600 chroot "$chroot_dir" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 "$@"; }

# What the root holds before: every path, with owner and mode, and the group list.
snapshot() {
  in_root find / -xdev \( -path /proc -o -path /dev -o -path /run -o -path /tmp -o -path /var/cache/apt \
    -o -path /var/lib/apt/lists -o -path /var/log \) -prune -o -printf '%p %u %g %m\n' | sort
}
in_root useradd --create-home --shell /bin/bash alice
cp "$deb" "$chroot_dir/tmp/"
# apt inside reaches the mirror with the machine's resolver settings (read, never changed).
cp -L /etc/resolv.conf "$chroot_dir/etc/resolv.conf"
# The package's dependencies come first, so that the snapshot shows what the package itself
# adds and what its purge leaves (packages it pulled in are apt's business, not its own).
in_root env DEBIAN_FRONTEND=noninteractive apt-get satisfy -y -q --no-install-recommends \
  "$(dpkg-deb -f "$deb" Depends)" >"$work/apt-deps.log" 2>&1 || { tail -n 30 "$work/apt-deps.log" >&2; exit 1; }
snapshot >"$work/before"
echo "install_test: apt install ./$(basename "$deb")"
in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "/tmp/$(basename "$deb")" \
  >"$work/apt-install.log" 2>&1 || { tail -n 30 "$work/apt-install.log" >&2; exit 1; }
t2=$(date +%s)
echo "install_test: installed in $((t2 - t1)) s"

fail=0
check() { # description command...
  local what=$1
  shift
  if "$@"; then echo "  ok   $what"; else echo "  FAIL $what"; fail=1; fi
}
check "the velmora group exists" grep -q '^velmora:' "$chroot_dir/etc/group"
check "the launcher is /usr/bin/velmora" test -x "$chroot_dir/usr/bin/velmora"
check "no test certificate is shipped" test ! -e "$chroot_dir/usr/lib/velmora/AppProfile/cert"
check "nothing was written under /home" diff <(grep ' /home' "$work/before") <(snapshot | grep ' /home')
in_root usermod -aG velmora alice

desktop=$chroot_dir/usr/share/applications/test.velmora.Velmora.desktop
exec_line=$(sed -n 's/^Exec=//p' "$desktop")
check "the menu entry starts the launcher" test "$exec_line" = velmora

# The Exec line as a menu starts it: the user's session, working directory /.
cat >"$chroot_dir/tmp/start.sh" <<SCRIPT
set -u
Xvfb :7 -screen 0 1280x800x24 -nolisten tcp >/tmp/xvfb.log 2>&1 &
xvfb=\$!
for i in \$(seq 1 100); do [ -e /tmp/.X11-unix/X7 ] && break; sleep 0.05; done
cd /
start=\$(date +%s%N)
su alice -c "cd / && DISPLAY=:7 XDG_RUNTIME_DIR=/tmp/alice-runtime VELMORA_SHOWN_STAMP=1 VELMORA_AUTOCLOSE_BOXES=1 \
  VELMORA_SCREENSHOT=/tmp/shot.png VELMORA_EXIT_AFTER_SCREENSHOT=1 timeout 60 $exec_line" >/tmp/client.log 2>&1
echo "rc=\$?" >>/tmp/client.log
echo "START \$start" >>/tmp/client.log
kill \$xvfb
SCRIPT
mkdir -p -m 0700 "$chroot_dir/tmp/alice-runtime"
in_root chown alice:alice /tmp/alice-runtime
in_root bash /tmp/start.sh
cp "$chroot_dir/tmp/client.log" "$work/client.log"
[ -f "$chroot_dir/tmp/shot.png" ] && cp "$chroot_dir/tmp/shot.png" "${VELMORA_INSTALL_SHOT:-$work/shot.png}"
sed 's/^/  client: /' "$work/client.log"
check "the client showed its window and ended normally" grep -q '^rc=0' "$work/client.log"
check "no error box at the first start" bash -c "! grep -q '^BOX' '$work/client.log'"
start=$(sed -n 's/^START //p' "$work/client.log")
shown=$(sed -n 's/^SHOWN //p' "$work/client.log")
if [ -n "$start" ] && [ -n "$shown" ]; then
  awk -v a="$start" -v b="$shown" 'BEGIN { printf "install_test: menu entry to window shown: %.0f ms\n", (b - a) / 1e6 }'
fi
home=$chroot_dir/home/alice
data=$home/.local/share/velmora
check "per-user directory is 0700" test "$(stat -c %a "$data")" = 700
check "account.dat is the user's own, 0600" test "$(in_root stat -c '%U %a' /home/alice/.local/share/velmora/AppProfile/account.dat)" = "alice 600"
check "config.ini is 0600" test "$(stat -c %a "$data/config.ini")" = 600
check "AppProfile links to the shipped parts" test "$(readlink "$data/AppProfile/driver")" = /usr/lib/velmora/AppProfile/driver
check "nothing written into \$HOME itself" test -z "$(find "$home" -maxdepth 1 -type f -newer "$work/before")"

# Connected against the test bed, as the same user, with the helper running (set
# VELMORA_INSTALL_CONNECT=0 to leave this out).
if [ "${VELMORA_INSTALL_CONNECT:-1}" = 1 ]; then
  t3=$(date +%s)
  "$root/tests/package/connect-in-root.sh" "$chroot_dir" alice || fail=1
  echo "install_test: connect phase $(($(date +%s) - t3)) s"
fi

echo "install_test: apt purge velmora"
in_root env DEBIAN_FRONTEND=noninteractive apt-get purge -y -q velmora >"$work/apt-purge.log" 2>&1 ||
  { tail -n 30 "$work/apt-purge.log" >&2; exit 1; }
check "purge removed the group" bash -c "! grep -q '^velmora:' '$chroot_dir/etc/group'"
# The user's own directory stays (it is theirs); everything else is as before the install.
snapshot | grep -v "^/home/alice" >"$work/after"
grep -v "^/home/alice" "$work/before" >"$work/before-system"
if diff "$work/before-system" "$work/after" >"$work/purge.diff"; then
  echo "  ok   purge left nothing behind"
else
  echo "  FAIL purge left these behind:"
  sed 's/^/    /' "$work/purge.diff" | head -n 40
  fail=1
fi
echo "install_test: total $(($(date +%s) - t0)) s"
exit "$fail"
