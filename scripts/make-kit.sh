#!/usr/bin/env bash
# Makes the Firebird 3.0 kit FB/fb30/ beside the program from the installed Debian packages
# (libfbclient2, firebird3.0-server-core, firebird3.0-common, firebird3.0-utils).
# Usage: make-kit.sh BIN_DIR    (the directory that holds the morvane executable)
# With FIREBIRD (and FIREBIRD_MSG) naming it, the kit works through its own directory alone: embedded access,
# character sets, services and the tools. A second run changes only what is out of date.
set -euo pipefail

if [[ $# -ne 1 ]]; then
    echo "usage: $0 BIN_DIR" >&2
    exit 2
fi
mkdir -p "$1"
bin_dir=$(cd "$1" && pwd)
kit="$bin_dir/FB/fb30"

fb_dir=$(compgen -G "/usr/lib/*/firebird/3.0" | head -n 1 || true)
lib_dir=${fb_dir%/firebird/3.0}

require() {
    if [[ -z "$fb_dir" || ! -e "$1" ]]; then
        echo "make-kit: ${1:-the Firebird 3.0 directory} is missing; install the package $2" >&2
        exit 1
    fi
}
require "$fb_dir" firebird3.0-common
require "$lib_dir/libfbclient.so.2" libfbclient2
require "$fb_dir/plugins/libEngine12.so" firebird3.0-server-core
require "$fb_dir/intl/libfbintl.so" firebird3.0-server-core
require "$fb_dir/firebird.msg" libfbclient2
require "$fb_dir/intl/fbintl.conf" firebird3.0-common
require "$fb_dir/UDF/ib_udf.so" firebird3.0-server-core
require /usr/bin/gbak firebird3.0-utils
require /usr/bin/gfix firebird3.0-utils

# A real copy where Firebird refuses a link once FIREBIRD is set; only a newer source is copied again.
copy() { cp --update --preserve=timestamps --dereference "$1" "$2"; }
# A link to the file itself, so that a package upgrade reaches the kit.
link() {
    local target
    target=$(readlink -f "$1")
    [[ -L "$2" && "$(readlink "$2")" == "$target" ]] || ln -sfn "$target" "$2"
}
# Writes standard input to the file when the content differs.
write() {
    local content
    content=$(cat)
    [[ -f "$1" && "$(cat "$1")" == "$content" ]] || printf '%s\n' "$content" >"$1"
}

mkdir -p "$kit/intl" "$kit/plugins"
link "$lib_dir/libfbclient.so.2" "$kit/libfbclient.so.2"
link /usr/bin/gbak "$kit/gbak"
link /usr/bin/gfix "$kit/gfix"
copy "$fb_dir/firebird.msg" "$kit/firebird.msg"
copy "$fb_dir/intl/libfbintl.so" "$kit/intl/libfbintl.so"
copy "$fb_dir/intl/fbintl.conf" "$kit/intl/fbintl.conf"
copy "$fb_dir/plugins/libEngine12.so" "$kit/plugins/libEngine12.so"
# External function libraries: "UdfAccess = Restrict UDF" finds them in the kit's own UDF folder.
mkdir -p "$kit/UDF"
for library in ib_udf.so fbudf.so; do
    copy "$fb_dir/UDF/$library" "$kit/UDF/$library"
done

# The Debian build looks for plugins in its own fixed directory unless plugins.conf names the module.
write "$kit/plugins.conf" <<CONF
Plugin = Engine12 {
	Module = $kit/plugins/libEngine12.so
}
CONF

# The program rewrites firebird.conf before it loads the kit; this one serves a fresh kit and its tools.
if [[ ! -f "$kit/firebird.conf" ]]; then
    write "$kit/firebird.conf" <<CONF
# Firebird 3.0 kit of Morvane: embedded access, and a server on "localhost:" when one runs.
Providers = Remote, Engine12
UdfAccess = Restrict UDF
CONF
fi
