#!/usr/bin/env bash
# Runs a command beside a local service that speaks HTTPS only:
#
#   with-tls-service.sh [with-service.sh options] [--] command [args...]
#
# Makes a test authority and the service's certificate for this run
# (make-test-certs.sh) in a temporary folder, hands the folder's Unix path to
# the command as PARCELANE_TEST_CERTS (ca.pem, other-ca.pem, ...) and runs it
# through scripts/with-service.sh; the folder is removed afterwards.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
certs="$(mktemp -d "${TMPDIR:-/tmp}/parc-certs-XXXXXX")"
trap 'rm -rf "$certs"' EXIT
"$here/make-test-certs.sh" "$certs"
export PARCELANE_TEST_CERTS="$certs"
status=0
"$here/../../scripts/with-service.sh" --tls-cert "$certs/server.pem" --tls-key "$certs/server.key" "$@" || status=$?
exit $status
