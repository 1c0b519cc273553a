# The client's command lines, built from their fragments exactly as the client builds them, and
# turned into arguments the way the client starts a program on Linux (Windows splitting rules,
# `\` taken as `/`). Sourced by selftest.sh.

FR_U1=' --client --dev tun --proto udp --remote '
FR_U2=' --auth-user-pass AppProfile\account.dat --auth-nocache --explicit-exit-notify 2'
FR_T1=' --client --dev tun --proto tcp --remote '
FR_T2=' --auth-user-pass AppProfile\account.dat --auth-nocache'
FR_SP=' '
FR_D3=' --nobind --mute-replay-warnings --reneg-sec 0 --sndbuf 100000 --rcvbuf 100000 --route-method exe --route-delay 2 '
FR_D4=' --tun-mtu 1500 --tun-mtu-extra 32 --mssfix 0 --keepalive 10 30 --cipher AES-256-CBC --auth SHA256 --verb 3 --remote-cert-tls server --mute 3 --comp-lzo --key-direction 1'
FR_C5=' --ca AppProfile\cert\ca.crt --cert AppProfile\cert\cert.crt --key AppProfile\cert\key.key --tls-auth AppProfile\cert\ta.key 1'
FR_D6=' --ignore-unknown-option block-outside-dns --block-outside-dns'
FR_P3=' --nobind --mute-replay-warnings --reneg-sec 0 --sndbuf 100000 --rcvbuf 100000 --route-method exe --route-delay 2 --block-outside-dns --ignore-unknown-option block-outside-dns'
FR_P4=' --tun-mtu 1500 --tun-mtu-extra 32 --mssfix 0 --keepalive 10 60 --cipher AES-256-CBC --auth SHA256 --remote-cert-tls server  --verb 3 --mute 3 --comp-lzo --key-direction 1'
FR_HP=' --http-proxy  '
FR_SX=' --socks-proxy  '
FR_R5=' --connect-retry-max 15 --resolv-retry infinite'
FR_PROGRAM='AppProfile\openvpn.exe'
FR_HTTP_DIR='\AppProfile\driver\win86\autoinstall1\Openvpn2.5'
FR_SOCKS_DIR='\AppProfile\driver\win86\autoinstall2\Openvpn2.5'

line_udp() { printf '%s' "$FR_PROGRAM$FR_U1$1$FR_SP$2$FR_U2$FR_D3$FR_D4$FR_C5$FR_D6"; }       # host udp-port
line_tcp() { printf '%s' "$FR_PROGRAM$FR_T1$1$FR_SP$2$FR_T2$FR_D3$FR_D4$FR_C5$FR_D6"; }       # host tcp-port
line_http() { printf '%s' "$FR_PROGRAM$FR_T1$1$FR_SP$2$FR_T2$FR_P3$FR_P4$FR_C5$FR_HP$3$FR_SP$4$FR_R5"; } # host port proxy pport
line_socks() { printf '%s' "$FR_PROGRAM$FR_T1$1$FR_SP$2$FR_T2$FR_P3$FR_P4$FR_C5$FR_SX$3$FR_SP$4$FR_R5"; }
line_pretunnel() { printf '%s' "$1$2\\openvpnserv2.exe"; }                                     # exe-dir stored-dir

# Splits a command line into the array ARGS: blanks separate, double quotes group (the lines here
# hold none), every `\` becomes `/`.
split_line() {
  local line=${1//\\//}
  read -r -a ARGS <<<"$line"
}
