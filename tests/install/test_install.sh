#!/bin/sh
# The install tree: installs the build into a temporary prefix, checks the desktop files with their
# own validators, and starts zavrin-cli and the program from there: an installed copy keeps its
# catalogue and settings in the user's folders and writes nothing beside itself.
# usage: test_install.sh BUILD_DIR
set -eu
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null

for f in bin/zavrin bin/zavrin-cli share/zavrin/Ico/LOGO1.ico \
    share/applications/org.zavrin.Zavrin.desktop share/metainfo/org.zavrin.Zavrin.metainfo.xml \
    share/mime/packages/org.zavrin.Zavrin.xml share/icons/hicolor/scalable/apps/org.zavrin.Zavrin.svg \
    share/icons/hicolor/16x16/apps/org.zavrin.Zavrin.png share/icons/hicolor/256x256/apps/org.zavrin.Zavrin.png \
    share/man/man1/zavrin-cli.1.gz share/man/man1/zavrin.1.gz; do
    [ -e "$prefix/$f" ] || fail "$f is not installed"
done
[ ! -e "$prefix/bin/portable" ] || fail "the build's portable marker was installed"
grep -q 'glob pattern="\*.kva"' "$prefix/share/mime/packages/org.zavrin.Zavrin.xml" || fail "no .kva type"
grep -q '^MimeType=application/x-zavrin-archive;' "$prefix/share/applications/org.zavrin.Zavrin.desktop" ||
    fail "the desktop entry does not open archives"
if command -v appstreamcli >/dev/null; then
    appstreamcli validate --no-net "$prefix/share/metainfo/org.zavrin.Zavrin.metainfo.xml" >/dev/null ||
        fail "appstreamcli rejects the metainfo"
else
    echo "appstreamcli missing: metainfo not validated"
fi
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$prefix/share/applications/org.zavrin.Zavrin.desktop" || fail "bad desktop entry"
fi
gzip -dc "$prefix/share/man/man1/zavrin-cli.1.gz" | grep -q '^\.B where' || fail "man page without where"

# Installed: the user's folders, made on first use; nothing beside the program.
home=$work/home
before=$(ls -A "$prefix/bin" | tr '\n' ' ')
where=$(env -u XDG_DATA_HOME -u XDG_CONFIG_HOME HOME="$home" "$prefix/bin/zavrin-cli" where)
echo "$where" | grep -qx "installation	installed" || fail "not installed: $where"
echo "$where" | grep -qx "catalogue	$home/.local/share/zavrin/DB/" || fail "catalogue: $where"
echo "$where" | grep -qx "settings	$home/.config/zavrin/zavrin.ini" || fail "settings: $where"
echo "$where" | grep -qx "data	$prefix/share/zavrin/" || fail "data: $where"
env -u XDG_DATA_HOME -u XDG_CONFIG_HOME HOME="$home" "$prefix/bin/zavrin-cli" group-add Films >/dev/null
[ -f "$home/.local/share/zavrin/DB/group.dat" ] || fail "the CLI did not make the catalogue"
XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config HOME="$home" "$prefix/bin/zavrin-cli" where |
    grep -qx "catalogue	$work/data/zavrin/DB/" || fail "XDG_DATA_HOME ignored"

run_dir=$work/run
mkdir -m 700 "$run_dir"
XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config HOME="$home" XDG_RUNTIME_DIR="$run_dir" \
    QT_QPA_PLATFORM=offscreen timeout 60 "$prefix/bin/zavrin" --quit-when-shown >/dev/null 2>&1 ||
    fail "the installed program did not start"
[ -f "$work/config/zavrin/zavrin.ini" ] || fail "the program kept no settings in XDG_CONFIG_HOME"
[ -f "$work/data/zavrin/DB/group.dat" ] || fail "the program made no catalogue in XDG_DATA_HOME"
after=$(ls -A "$prefix/bin" | tr '\n' ' ')
[ "$before" = "$after" ] || fail "files appeared beside the program: $after"

# A marker beside the program makes the same copy portable.
touch "$prefix/bin/portable"
"$prefix/bin/zavrin-cli" where | grep -qx "catalogue	$prefix/bin/DB/" || fail "the marker was not honoured"
echo "install tree: ok"
