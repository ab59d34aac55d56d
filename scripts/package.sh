#!/usr/bin/env bash
# The Debian package: installs what is missing, builds Release in build-package and makes the
# package there with CPack. Prints the package's path.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh >&2
scripts/build.sh build-package -DCMAKE_BUILD_TYPE=Release -DKIV_TESTS=OFF "$@" >&2
(cd build-package && cpack -G DEB >&2)
ls "$PWD"/build-package/kiv-macos-helper_*.deb
