#!/usr/bin/env bash
# Makes throw-away certificates for TLS tests in DIR with the openssl command:
#
#   make-test-certs.sh DIR
#
#   ca.pem          a test certificate authority
#   server.pem      the server's certificate for "localhost" and 127.0.0.1,
#   server.key      signed by ca.pem, and its key
#   other-ca.pem    another authority, which signed nothing the server shows
#   other-host.pem  certificates a client must refuse, each with its key
#   expired.pem     (.key): signed by ca.pem for "other.example" only; signed
#   self-signed.pem by ca.pem for localhost but expired; self-signed for
#                   localhost
#
# Nothing of it is kept: each test run makes its own.
set -euo pipefail
dir=$1
mkdir -p "$dir"
cd "$dir"

cat >ca.cnf <<'CNF'
[req]
distinguished_name = dn
prompt = no
x509_extensions = ca
[dn]
CN = Parcelane Test CA
[ca]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
CNF
cat >server.cnf <<'CNF'
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature, keyEncipherment
extendedKeyUsage = serverAuth
subjectAltName = DNS:localhost, IP:127.0.0.1
CNF

key() { openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:prime256v1 -out "$1" 2>/dev/null; }
authority() { # KEY CERT NAME
  key "$1"
  openssl req -new -x509 -config ca.cnf -key "$1" -out "$2" -days 30 -subj "/CN=$3"
}

authority ca.key ca.pem "Parcelane Test CA"
authority other-ca.key other-ca.pem "Parcelane Other Test CA"
key server.key
openssl req -new -key server.key -subj "/CN=localhost" -out server.csr
openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 30 \
  -extfile server.cnf -out server.pem 2>/dev/null

sed 's/^subjectAltName = .*/subjectAltName = DNS:other.example/' server.cnf >other-host.cnf
signed() { # NAME EXTFILE DAYS: NAME.pem and NAME.key for localhost, signed by ca.pem
  key "$1.key"
  openssl req -new -key "$1.key" -subj "/CN=${4:-localhost}" -out "$1.csr"
  openssl x509 -req -in "$1.csr" -CA ca.pem -CAkey ca.key -CAcreateserial -days "$3" \
    -extfile "$2" -out "$1.pem" 2>/dev/null
  rm -f "$1.csr"
}
signed other-host other-host.cnf 30 other.example
# -days -1 ends the validity a day before it starts: expired from the start.
signed expired server.cnf -1
key self-signed.key
openssl req -new -x509 -key self-signed.key -subj "/CN=localhost" -days 30 \
  -addext "subjectAltName = DNS:localhost, IP:127.0.0.1" -addext "basicConstraints = critical, CA:FALSE" \
  -out self-signed.pem
rm -f ca.key other-ca.key server.csr ca.srl ca.cnf server.cnf other-host.cnf
