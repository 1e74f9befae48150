#!/bin/sh
# The core stands on the file layer alone: no file under src/core may include a header of the
# platform layer (drives, copying, the shell, the lock, the test doubles), whose code it cannot
# link against without turning the layers upside down.
set -eu
cd "$(dirname "$0")/.."
status=0
for header in $(find src/platform -name '*.h' -exec basename {} \;); do
    if grep -rnE "#include [\"<]([a-z]+/)*$header[\">]" src/core; then
        echo "the core includes the platform header $header" >&2
        status=1
    fi
done
if grep -rnE '#include "platform/' src/core; then
    echo "the core includes the platform layer" >&2
    status=1
fi
exit $status
