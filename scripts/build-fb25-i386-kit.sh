#!/bin/bash
# Builds a 32-bit (i386) Firebird 2.5 Classic kit (libfbembed.so, gbak, gfix, isql, gstat, and the servers
# fb_smp_server / fb_inet_server) from Firebird's public source on Debian 12 x86-64 with GCC 12 -m32
# (gcc-multilib + Debian's i386 multiarch libraries), and assembles it as a kit directory that can live anywhere.
# Why: a 64-bit 2.5 engine refuses ODS 10.x files made by 32-bit servers (header implementation id 16 Windows i386,
# 19 Linux i386); an i386 engine (class 19) accepts every archIntel86 class (Solaris/Windows/Linux/FreeBSD/NetBSD i386).
# Derived from build-fb25-kit.sh (the 64-bit kit); the differences are marked "i386:".
#
# usage: build-fb25-i386-kit.sh SOURCE OUTPUT_DIR
#   SOURCE      Firebird's source archive of its B2_5_Release branch, 2.5.9 (firebird-2.5-*.tar.xz), or a git
#               directory holding that branch
#   OUTPUT_DIR  work directory; gets src/, logs/ and kit/fb25-i386/ (the kit)
#
# Needs root for dpkg/apt-get (skip with SKIP_APT=1). Make runs under `nice -n 19`.
# The compiled-in root is /opt/firebird-2.5 (never used: FIREBIRD always points at the kit); binaries find the
# kit's libraries through RUNPATH $ORIGIN, so no LD_LIBRARY_PATH is needed.
# Runtime needs (i386 multiarch): libc6:i386, libstdc++6:i386, libgcc-s1:i386, libicu72:i386, libedit2:i386, libtinfo6:i386.
# Opens ODS 8.0-10.1 (InterBase 4-6, Firebird 1.x; measured: 8.0, 9.1, 10.0, 10.1 from Windows/Linux i386) and ODS 11.x.
# If the kernel cannot run i386 code (execve: Exec format error) the build and the kit need qemu-user (step 0b).
set -euo pipefail

SOURCE=${1:?usage: $0 SOURCE OUTPUT_DIR}
OUT=${2:?usage: $0 SOURCE OUTPUT_DIR}
PREFIX=/opt/firebird-2.5
JOBS=${JOBS:-$(nproc)}
TRIPLET=i686-pc-linux-gnu                      # i386: configure's build = host = target (not a cross build: -m32 programs run here, natively or through qemu-user)
mkdir -p "$OUT"
OUT=$(cd "$OUT" && pwd)
SRC="$OUT/src"; LOGS="$OUT/logs"; KIT="$OUT/kit/fb25-i386"
mkdir -p "$LOGS"
log() { echo "[$(date +%H:%M:%S)] $*" | tee -a "$LOGS/build.log"; }
quiet_wait() { :; }

# --- 0. packages (Debian 12 bookworm, amd64 host + i386 multiarch) -----------
# i386: installing libc6:i386 makes apt upgrade libc6 (and a few other Multi-Arch: same libraries) on amd64 to the
# same version, since both architectures must carry identical versions.
if [ "${SKIP_APT:-0}" != 1 ]; then
  export DEBIAN_FRONTEND=noninteractive
  dpkg --print-foreign-architectures | grep -qx i386 || dpkg --add-architecture i386
  PKGS="git make autoconf automake libtool binutils patchelf xz-utils file gcc-multilib g++-multilib
        libicu-dev:i386 libncurses-dev:i386 libedit-dev:i386"
  # (zlib is not used by Firebird 2.5: configure does not look for it and nothing links -lz)
  apt-get update >"$LOGS/apt.log" 2>&1
  apt-get install -y $PKGS >>"$LOGS/apt.log" 2>&1
fi

# --- 0b. can this kernel run i386 programs? ---------------------------------
# i386: a kernel without IA-32 emulation (CONFIG_IA32_EMULATION off, ia32_emulation=off, or a paravirtualised guest
# that forbids 32-bit user code) answers execve of an i386 program with ENOEXEC ("Exec format error"). The build
# runs its own i386 tools (configure tests, gpre, create_db, gbak, build_msg) and the kit is i386, so then the only
# way left is user-mode emulation: qemu-user-static registered in binfmt_misc for i386 ELF files (system-wide;
# undo with: echo -1 > /proc/sys/fs/binfmt_misc/qemu-i386). Set I386_QEMU=0 to fail instead.
register_qemu_i386() {
  command -v qemu-i386-static >/dev/null || apt-get install -y --no-install-recommends qemu-user-static >>"$LOGS/apt.log" 2>&1
  [ -e /proc/sys/fs/binfmt_misc/register ] || mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc
  [ -e /proc/sys/fs/binfmt_misc/qemu-i386 ] || \
    echo ':qemu-i386:M::\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00:\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:/usr/bin/qemu-i386-static:F' \
      > /proc/sys/fs/binfmt_misc/register
}
# the probe sleeps 1 s so that its /proc/PID/exe can be read: it names qemu when binfmt_misc emulates it
printf '#include <unistd.h>\nint main(void){sleep(1);return 0;}\n' | gcc -m32 -x c - -o "$LOGS/probe32"
exec_mode() {
  "$LOGS/probe32" 2>/dev/null & local p=$! exe
  sleep 0.3; exe=$(readlink "/proc/$p/exe" 2>/dev/null || true)
  wait "$p" || { echo none; return; }
  case "$exe" in *qemu*) echo qemu-user;; *) echo native;; esac
}
EXEC_MODE=$(exec_mode)
if [ "$EXEC_MODE" = none ] && [ "${I386_QEMU:-1}" = 1 ]; then
  log "this kernel refuses i386 programs (execve: Exec format error); registering qemu-i386-static in binfmt_misc"
  register_qemu_i386
  EXEC_MODE=$(exec_mode)
fi
[ "$EXEC_MODE" != none ] || { log "i386 programs do not run here (Exec format error); I386_QEMU=${I386_QEMU:-1}"; exit 1; }
log "i386 programs run here: $EXEC_MODE"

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
# i386: the host i686-*-linux* selects builds/posix/prefix.linux (upstream: -O3 -march=i586 -mtune=i686, x87 math,
# -std=gnu++98 -fno-delete-null-pointer-checks). gnu++98 defines the macro `i386`, so common.h picks
# IMPLEMENTATION isc_info_db_impl_i386 and the engine's class is CLASS_LINUX_I386 (19).
# Added, as for the 64-bit kit (precaution for GCC 12): -fno-lifetime-dse -fno-strict-aliasing
sed -i 's/^\(COMMON_FLAGS=.*-fno-delete-null-pointer-checks\)$/\1 -fno-lifetime-dse -fno-strict-aliasing/' \
    "$SRC/builds/posix/prefix.linux"
grep -q 'fno-lifetime-dse' "$SRC/builds/posix/prefix.linux"
# (no source patches)

# --- 3. configure -----------------------------------------------------------
cd "$SRC"
log "autogen + configure (i386: $TRIPLET, CC='gcc -m32', CXX='g++ -m32'; prefix $PREFIX, system ICU, system editline)"
NOCONFIGURE=1 ./autogen.sh >"$LOGS/autogen.log" 2>&1
# i386: -m32 inside CC/CXX reaches every compile and link (make.defaults links with @CXX@); gcc -m32 searches
# /usr/lib/i386-linux-gnu and /usr/include/i386-linux-gnu (Debian multiarch), where the :i386 -dev packages are.
./configure --build=$TRIPLET --host=$TRIPLET --target=$TRIPLET CC="gcc -m32" CXX="g++ -m32" \
    --prefix="$PREFIX" --with-system-icu --with-system-editline >"$LOGS/configure.log" 2>&1
grep -q -- '-march=i586' gen/make.platform || { log "configure did not select builds/posix/prefix.linux"; exit 1; }

# --- 4. build ---------------------------------------------------------------
# Do NOT use top-level `make -jN`: the top-level makefile is not parallel-safe (libfbstatic is started
# before gpre_boot exists). Firebird's own knob is CPU=N (every sub-make runs with -jN).
quiet_wait
log "nice -n 19 make CPU=$JOBS"
t0=$(date +%s)
nice -n 19 make CPU="$JOBS" >"$LOGS/make.log" 2>&1 || { tail -40 "$LOGS/make.log"; log "BUILD FAILED"; exit 1; }
log "build finished in $(( $(date +%s) - t0 )) s (i386 programs run: $EXEC_MODE)"

# --- 5. kit -----------------------------------------------------------------
log "assembling kit in $KIT"
S="$SRC/gen/firebird"
rm -rf "$KIT"; mkdir -p "$KIT"/{bin,lib,intl,UDF,plugins,include}
# i386: the servers too (fb_smp_server = SuperClassic, fb_inet_server = Classic for inetd, fbguard)
for b in gbak gfix isql gstat gsec nbackup fb_lock_print fbsvcmgr fbtracemgr gsplit fb_smp_server fb_inet_server fbguard; do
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
# source this: points Firebird 2.5 (i386) at the kit in this directory (its programs find its libraries themselves)
FB25_KIT=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
export FIREBIRD="$FB25_KIT"
export FIREBIRD_LOCK="${FIREBIRD_LOCK:-/tmp/fb25-i386-lock-$(id -u)}"   # away from Firebird 3's /tmp/firebird and the 64-bit 2.5 kit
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
# i386: every binary must be 32-bit
if file -L "$KIT"/bin/* "$KIT"/lib/*.so.*.*.* "$KIT"/intl/fbintl | grep -q 'ELF 64-bit'; then log "a 64-bit binary in the kit"; exit 1; fi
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
  timeout 300 "$KIT/bin/gstat" -h "$T/t2.fdb" | tee "$T/hdr.txt" | grep -q "ODS version.*11.2"
  grep -q "Implementation ID.*19" "$T/hdr.txt"        # i386: made by a Linux i386 engine
  [ "$n" = "N=2" ]
) >"$LOGS/smoke.log" 2>&1 && log "smoke test passed (create/insert, gbak -b/-c, gfix -sweep/-v -full, gstat -h: ODS 11.2, impl. 19)" \
  || { log "SMOKE TEST FAILED, see $LOGS/smoke.log"; exit 1; }
rm -f "$KIT/firebird.log"                            # the smoke test's sweep writes the engine log into the kit
log "done: $KIT"
