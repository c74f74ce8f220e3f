#!/bin/bash
# Builds a Firebird 2.5 embedded kit (libfbembed.so, gbak, gfix, isql, gstat; Linux x86-64) from Firebird's
# public source on Debian 12 (GCC 12), and assembles it as a kit directory that can live anywhere.
#
# usage: build-fb25-kit.sh SOURCE OUTPUT_DIR
#   SOURCE      Firebird's source archive of its B2_5_Release branch, 2.5.9 (firebird-2.5-*.tar.xz), or a git
#               directory holding that branch
#   OUTPUT_DIR  work directory; gets src/, logs/ and kit/fb25/ (the kit)
#
# Needs root for apt-get (skip with SKIP_APT=1). Takes about 9 minutes of make on 2 cores; the kit is 13 MB.
# The compiled-in root is /opt/firebird-2.5 (never used: FIREBIRD always points at the kit); binaries find the
# kit's libraries through RUNPATH $ORIGIN, so no LD_LIBRARY_PATH is needed.
# Limit: a 64-bit engine refuses ODS 10.x files made on 32-bit platforms ("is not a valid database");
#   ODS 11.x files from any little-endian platform open fine.
set -euo pipefail

SOURCE=${1:?usage: $0 SOURCE OUTPUT_DIR}
OUT=${2:?usage: $0 SOURCE OUTPUT_DIR}
PREFIX=/opt/firebird-2.5
JOBS=${JOBS:-$(nproc)}
mkdir -p "$OUT"
OUT=$(cd "$OUT" && pwd)
SRC="$OUT/src"; LOGS="$OUT/logs"; KIT="$OUT/kit/fb25"
mkdir -p "$LOGS"
log() { echo "[$(date +%H:%M:%S)] $*" | tee -a "$LOGS/build.log"; }

# --- 0. packages (Debian 12 bookworm) ---------------------------------------
if [ "${SKIP_APT:-0}" != 1 ]; then
  export DEBIAN_FRONTEND=noninteractive
  PKGS="git make g++ autoconf automake libtool libicu-dev libncurses-dev libedit-dev zlib1g-dev binutils patchelf xz-utils"
  apt-get install -y $PKGS >"$LOGS/apt.log" 2>&1 || { apt-get update >>"$LOGS/apt.log" 2>&1; apt-get install -y $PKGS >>"$LOGS/apt.log" 2>&1; }
fi

# --- 1. source tree ---------------------------------------------------------
log "extracting $SOURCE"
rm -rf "$SRC"; mkdir -p "$SRC"
if [ -d "$SOURCE" ]; then
  git -C "$SOURCE" rev-parse B2_5_Release >"$LOGS/commit.txt"
  git -C "$SOURCE" archive B2_5_Release | tar -x -C "$SRC"
else
  basename "$SOURCE" >"$LOGS/commit.txt"
  tar -xJf "$SOURCE" -C "$SRC" --strip-components=1
fi

# --- 2. patches / flags -----------------------------------------------------
# Upstream B2_5 already compiles with -std=gnu++98 -fno-delete-null-pointer-checks (its "build with gcc6" fix).
# Added for GCC 12 (precaution against miscompiling old code that relies on pre-GCC6 semantics):
#   -fno-lifetime-dse -fno-strict-aliasing
sed -i 's/^\(COMMON_FLAGS=.*-fno-delete-null-pointer-checks\)$/\1 -fno-lifetime-dse -fno-strict-aliasing/' \
    "$SRC/builds/posix/prefix.linux_amd64"
grep -q 'fno-lifetime-dse' "$SRC/builds/posix/prefix.linux_amd64"
# (no source patches were needed for B2_5_Release with GCC 12.2)

# --- 3. configure -----------------------------------------------------------
cd "$SRC"
log "autogen + configure (prefix $PREFIX, system ICU, system editline)"
NOCONFIGURE=1 ./autogen.sh >"$LOGS/autogen.log" 2>&1
./configure --prefix="$PREFIX" --with-system-icu --with-system-editline >"$LOGS/configure.log" 2>&1

# --- 4. build ---------------------------------------------------------------
# Do NOT use top-level `make -jN`: the top-level makefile is not parallel-safe (libfbstatic is started
# before gpre_boot exists). Firebird's own knob is CPU=N (every sub-make runs with -jN).
log "make CPU=$JOBS"
t0=$(date +%s)
make CPU="$JOBS" >"$LOGS/make.log" 2>&1 || { tail -40 "$LOGS/make.log"; log "BUILD FAILED"; exit 1; }
log "build finished in $(( $(date +%s) - t0 )) s"

# --- 5. kit -----------------------------------------------------------------
log "assembling kit in $KIT"
S="$SRC/gen/firebird"
rm -rf "$KIT"; mkdir -p "$KIT"/{bin,lib,intl,UDF,plugins,include}
for b in gbak gfix isql gstat gsec nbackup fb_lock_print fbsvcmgr fbtracemgr gsplit; do
  [ -f "$S/bin/$b" ] && cp "$S/bin/$b" "$KIT/bin/"
done
cp -d "$S"/lib/libfbembed.so* "$S"/lib/libfbclient.so* "$S/lib/libib_util.so" "$KIT/lib/"   # versioned names are symlinks
cp "$S/intl/libfbintl.so" "$KIT/intl/fbintl"          # a real file named fbintl, as the official installer does
cp "$SRC/gen/install/misc/fbintl.conf" "$KIT/intl/"
cp "$S"/UDF/*.so "$KIT/UDF/" 2>/dev/null || true
cp "$S"/plugins/*.so "$KIT/plugins/" 2>/dev/null || true
cp "$S"/include/*.h "$KIT/include/"
cp "$S/firebird.msg" "$S/security2.fdb" "$KIT/"      # security2.fdb: SYSDBA/masterkey; needed only when a user/password is passed
cp "$SRC/gen/install/misc/firebird.conf" "$SRC/gen/install/misc/aliases.conf" "$KIT/"
[ -f "$SRC/gen/install/misc/fbtrace.conf" ] && cp "$SRC/gen/install/misc/fbtrace.conf" "$KIT/"
chmod 0644 "$KIT/security2.fdb" "$KIT/firebird.msg"
# the build uses -ggdb; drop debug info (dynamic symbols stay)
find "$KIT/bin" "$KIT/lib" "$KIT/intl" "$KIT/UDF" "$KIT/plugins" -type f \( -perm -u+x -o -name '*.so*' \) -exec strip --strip-debug {} \;
cat > "$KIT/fb25env.sh" <<'ENV'
# source this: points Firebird 2.5 at the kit in this directory (its programs find its libraries themselves)
FB25_KIT=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
export FIREBIRD="$FB25_KIT"
export FIREBIRD_LOCK="${FIREBIRD_LOCK:-/tmp/fb25-lock-$(id -u)}"   # keep 2.5 lock files away from Firebird 3's /tmp/firebird
mkdir -p "$FIREBIRD_LOCK"
ENV
cp "$LOGS/commit.txt" "$KIT/SOURCE_COMMIT"
# libraries and programs find each other inside the kit, wherever it lies
for f in "$KIT"/bin/*; do patchelf --set-rpath '$ORIGIN/../lib:$ORIGIN/../intl' "$f" 2>/dev/null || true; done
for f in "$KIT"/lib/*.so.*.*.* "$KIT"/intl/fbintl "$KIT"/UDF/*.so "$KIT"/plugins/*.so; do
  [ -f "$f" ] && [ ! -L "$f" ] && { patchelf --set-rpath '$ORIGIN/../lib:$ORIGIN' "$f" 2>/dev/null || true; }
done
for l in IPLicense.txt IDPLicense.txt; do
  f=$(find "$SRC/builds/install" -name "$l" | head -1); [ -n "$f" ] && cp "$f" "$KIT/"
done
log "kit size: $(du -sh "$KIT" | cut -f1)"

# --- 6. smoke test ------------------------------------------------------------
T="$OUT/smoke"; rm -rf "$T"; mkdir -p "$T/lock"
(
  export FIREBIRD="$KIT" FIREBIRD_LOCK="$T/lock" FIREBIRD_TMP="$T"
  U="-user SYSDBA -password masterkey"
  timeout 300 "$KIT/bin/isql" -q <<SQL
set sql dialect 3;
create database '$T/t.fdb' user 'SYSDBA' password 'masterkey' page_size 4096 default character set WIN1251;
create table t1 (id integer not null primary key, name varchar(40));
insert into t1 values (1, 'one');
insert into t1 values (2, 'two');
commit;
SQL
  timeout 300 "$KIT/bin/gbak" -b $U "$T/t.fdb" "$T/t.fbk"
  timeout 300 "$KIT/bin/gbak" -c $U "$T/t.fbk" "$T/t2.fdb"
  timeout 300 "$KIT/bin/gfix" -sweep $U "$T/t2.fdb"
  timeout 300 "$KIT/bin/gfix" -v -full $U "$T/t2.fdb"
  n=$(echo "select 'N=' || count(*) from t1;" | timeout 300 "$KIT/bin/isql" -q $U "$T/t2.fdb" | grep -o 'N=[0-9]*')
  timeout 300 "$KIT/bin/gstat" -h "$T/t2.fdb" | grep -q "ODS version.*11.2"
  [ "$n" = "N=2" ]
) >"$LOGS/smoke.log" 2>&1 && log "smoke test passed (create/insert, gbak -b/-c, gfix -sweep/-v -full, gstat -h)" \
  || { log "SMOKE TEST FAILED, see $LOGS/smoke.log"; exit 1; }
log "done: $KIT"
