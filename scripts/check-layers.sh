#!/bin/sh
# The core stands on the file layer alone: no file under src/core may include a header of the
# platform layer (drives, copying, the shell, the lock, the test doubles), whose code it cannot
# link against without turning the layers upside down, nor reach the operating system itself
# (the file-system library, the system's own headers): those calls go through src/os, where the
# test doubles can stand in for them.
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
if grep -rnE '#include *<(filesystem|fstream|unistd\.h|fcntl\.h|dirent\.h|signal\.h|csignal|sys/[a-z_]+\.h)>' src/core; then
    echo "the core calls the operating system itself; go through the file layer in src/os" >&2
    status=1
fi
exit $status
