#!/bin/bash
# unshare -mn bash ns-verify.sh DNSDIR MSG... : verifies each message with
# opendkim-testmsg (libresolv) and dkimverify (dnspython), which read only
# /etc/resolv.conf and port 53. Inside a private network namespace (only lo)
# with a private resolv.conf, a second unbound serves the test zone on port
# 53, so no query leaves the machine and the host's ports stay untouched.
# Prints "NAME od=RC py=RC" per message.
D=$1; shift
ip link set lo up || exit 1
echo "nameserver 127.0.0.1" > "$D/resolv-ns.conf"
mount --bind "$D/resolv-ns.conf" /etc/resolv.conf || exit 1
sed 's/^  port: .*/  port: 53/' "$D/unbound.conf" > "$D/unbound-ns.conf"
unbound -d -c "$D/unbound-ns.conf" 2>"$D/unbound-ns.log" & UB=$!
# On a loaded machine unbound can take many seconds to answer: wait for
# its first answer (one wide bound), and say so when it never comes
# rather than verifying against no name server.
up=0
for _ in $(seq 1 1200); do
  if dig +short +time=1 +tries=1 @127.0.0.1 mail.example.test A | grep -q .; then up=1; break; fi
  kill -0 $UB 2>/dev/null || break
  sleep 0.05
done
if [ $up = 0 ]; then
  echo "unbound in the namespace never answered; its log: $(tr '\n' ' ' <"$D/unbound-ns.log")"
  kill $UB 2>/dev/null; wait $UB 2>/dev/null
  exit 1
fi
for f in "$@"; do
  opendkim-testmsg < "$f" 2>>"$D/ns-verify.log"; od=$?
  dkimverify < "$f" >>"$D/ns-verify.log" 2>&1; py=$?
  echo "${f##*/} od=$od py=$py"
done
kill $UB; wait $UB 2>/dev/null
exit 0
