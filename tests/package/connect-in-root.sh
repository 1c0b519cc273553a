#!/usr/bin/env bash
# Usage (as root, from install_test.sh): connect-in-root.sh ROOT USER
# The installed package against the local test bed: brings the bed up, gives USER in the Debian
# root ROOT the bed's certificates and the demo account, and then, inside the bed's client
# network namespace, runs velmora-helper (root, foreground, as on a machine without systemd) and
# the client as USER through the menu entry's Exec line under Xvfb; clicks Connect and waits for
# "Connected" (the location's box). The bed is taken down again. Prints the time to "Connected".
set -euo pipefail
root_dir=$1
user=$2
repo=$(cd "$(dirname "$0")/../.." && pwd)
export VELMORA_TB_NAME=${VELMORA_TB_NAME:-velpkgit}
. "$repo/testbed/lib/common.sh"

# The root's own name files come back as they were, so the purge check sees only the package.
saved=$(mktemp -d)
for f in hosts resolv.conf; do [ -e "$root_dir/etc/$f" ] && cp -a "$root_dir/etc/$f" "$saved/$f"; done
restore() {
  for f in hosts resolv.conf; do
    if [ -e "$saved/$f" ]; then cp -a "$saved/$f" "$root_dir/etc/$f"; else rm -f "$root_dir/etc/$f"; fi
  done
  rm -rf "$saved"
  "$repo/testbed/down.sh" >/dev/null 2>&1 || true
}
trap restore EXIT
"$repo/testbed/up.sh" >/dev/null

home=/home/$user
data=$root_dir$home/.local/share/velmora
pki=$TB_STATE/pki
install -o "$(stat -c %u "$data")" -m 0644 "$pki/ca.crt" "$data/AppProfile/cert/ca.crt"
install -o "$(stat -c %u "$data")" -m 0644 "$pki/client.crt" "$data/AppProfile/cert/cert.crt"
install -o "$(stat -c %u "$data")" -m 0600 "$pki/client.key" "$data/AppProfile/cert/key.key"
install -o "$(stat -c %u "$data")" -m 0600 "$pki/ta.key" "$data/AppProfile/cert/ta.key"
printf 'demo\r\nvelmora\r\n' >"$data/AppProfile/account.dat"
printf '[Configurations]\r\nServer Location=1\r\n' >"$data/config.ini"
# The bed's names and resolver, as `ip netns exec` gives them to the machine's own programs.
cp "$NETNS_ETC/$NS_CLI/hosts" "$root_dir/etc/hosts"
[ -e "$NETNS_ETC/$NS_CLI/resolv.conf" ] && cp "$NETNS_ETC/$NS_CLI/resolv.conf" "$root_dir/etc/resolv.conf"

exec_line=$(sed -n 's/^Exec=//p' "$root_dir/usr/share/applications/test.velmora.Velmora.desktop")
cat >"$root_dir/tmp/connect.sh" <<SCRIPT
set -u
mkdir -p /run/velmora
/usr/libexec/velmora/velmora-helper --socket /run/velmora/helper.sock --group velmora --state-dir /run/velmora \\
  --dns-method file >/tmp/helper.log 2>&1 &
helper=\$!
Xvfb :8 -screen 0 1280x800x24 -nolisten tcp >/tmp/xvfb8.log 2>&1 &
xvfb=\$!
for i in \$(seq 1 100); do [ -S /run/velmora/helper.sock ] && [ -e /tmp/.X11-unix/X8 ] && break; sleep 0.05; done
mkdir -p -m 0700 /tmp/$user-rt8 && chown $user: /tmp/$user-rt8
su $user -c "cd / && DISPLAY=:8 XDG_RUNTIME_DIR=/tmp/$user-rt8 VELMORA_SHOWN_STAMP=1 VELMORA_AUTOCLOSE_BOXES=1 \\
  timeout 120 $exec_line" >/tmp/connect-client.log 2>&1 &
client=\$!
for i in \$(seq 1 200); do grep -q '^SHOWN' /tmp/connect-client.log && break; sleep 0.05; done
id=\$(DISPLAY=:8 xdotool search --name '^Velmora -  Version' | head -n1)
sleep 0.3
start=\$(date +%s%N)
DISPLAY=:8 xdotool mousemove --window "\$id" 136 317 click 1
result=timeout
for i in \$(seq 1 600); do
  if grep -q 'BOX Velmora|0x40|Your connection is now Secured' /tmp/connect-client.log; then result=connected; break; fi
  if grep -q 'BOX Error' /tmp/connect-client.log; then result=error; break; fi
  sleep 0.1
done
end=\$(date +%s%N)
echo "RESULT \$result \$(( (end - start) / 1000000 ))"
# Disconnect, then close the window the normal way.
DISPLAY=:8 xdotool mousemove --window "\$id" 136 317 click 1
sleep 1
kill -TERM \$client 2>/dev/null; pkill -TERM -P \$client 2>/dev/null
wait \$client 2>/dev/null
kill -TERM \$helper; wait \$helper 2>/dev/null
kill \$xvfb; wait \$xvfb 2>/dev/null
SCRIPT
# A PID namespace of its own with its own /proc inside the root: ending programs by name reaches
# only this run's programs.
result=$(timeout 180 ip netns exec "$NS_CLI" unshare --pid --fork --mount --propagation private -- bash -c \
  'mount -t proc proc "$1/proc" && exec chroot "$1" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root \
   LANG=C.UTF-8 bash /tmp/connect.sh' connect "$root_dir" | sed -n 's/^RESULT //p')
sed 's/^/  connect client: /' "$root_dir/tmp/connect-client.log" | grep -v "^  connect client: SHOWN" | head -n 20
case "$result" in
  connected*)
    echo "  ok   Connected against the test bed as $user (${result#connected } ms from the click)"
    ;;
  *)
    echo "  FAIL no Connected against the test bed ($result); helper log:"
    sed 's/^/    /' "$root_dir/tmp/helper.log" | tail -n 20
    exit 1
    ;;
esac
