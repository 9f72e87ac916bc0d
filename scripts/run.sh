#!/usr/bin/env bash
# Installs what is missing, builds and starts the studio.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
exec "${LUMORA_BUILD_DIR:-$root/build}/lumora"
