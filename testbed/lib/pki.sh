#!/usr/bin/env bash
# Makes the bed's PKI once: a CA, a server certificate (serverAuth, so that the client's
# --remote-cert-tls server accepts it), a client certificate (clientAuth) and the tls-auth key.
set -euo pipefail
. "$(dirname "$0")/common.sh"

pki=$TB_STATE/pki
[ -s "$pki/ta.key" ] && [ -s "$pki/client.crt" ] && exit 0
rm -rf "$pki"; mkdir -p "$pki"; chmod 700 "$pki"
cd "$pki"

newkey() { openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:prime256v1 -out "$1" 2>/dev/null; }

newkey ca.key
openssl req -new -x509 -key ca.key -out ca.crt -days 3650 -subj "/CN=Velmora Test CA" \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign"

sign() { # name cn eku
  newkey "$1.key"
  openssl req -new -key "$1.key" -out "$1.csr" -subj "/CN=$2"
  printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature,keyAgreement\nextendedKeyUsage=%s\n' "$3" >"$1.ext"
  openssl x509 -req -in "$1.csr" -CA ca.crt -CAkey ca.key -CAcreateserial -out "$1.crt" \
    -days 3650 -extfile "$1.ext" 2>/dev/null
  rm -f "$1.csr" "$1.ext"
}
sign server fr-par.vpn.velmora.test serverAuth
sign client velmora-client clientAuth
openvpn --genkey secret ta.key
chmod 600 ./*.key
