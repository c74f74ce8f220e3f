#!/usr/bin/env bash
# Fails on a name against src/README.md ("Names"), over the sources under src/:
#   - the case of functions, methods and types: clang-tidy's readability-identifier-naming (.clang-tidy);
#   - a declaration in the global namespace whose name the program's documents do not fix: clang-tidy cannot
#     tell the global namespace from kx by a name's style, so its llvmlibc-implementation-in-namespace check,
#     which reports every declaration a source makes outside any namespace, lists those of each source, and
#     clang-query those of the headers;
#   - the documents' prefixes (Tkx, Ikx, Ekx) on a type they do not name.
# Uses the compile commands of $BUILD_DIR (default build/), configuring it first when they are missing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
jobs=$(nproc)

for tool in clang-tidy-14 clang-query-14; do
  if ! command -v "$tool" >/dev/null; then
    echo "check-names: $tool is missing (Debian packages clang-tidy-14 and clang-tools-14)" >&2
    exit 1
  fi
done

# The names the program's documents fix, which stay in the global namespace as they are; and the two the
# system fixes, the program's entry and the process's environment.
fixed=(
  main environ
  TkxMorvane TkxMorvaneController TkxConvertThread TkxMetadataEditor TkxMorvaneFormView TfrmFunctionEdit
  TkxFileSystemHelper TkxConfigFileManager TkxConnectionInformation TkxLocalizedStringID TkxServerKind
  TkxODSVersion TkxConfigFileKind
  EkxInterruptConvertProcess EkxNeedFreeSpace EkxUnknownServerVersion EkxPathNotAccessible EkxConfigFileReadError
  InitConsole ConsoleWrite ConsoleWriteLn ConsoleReadLn ConsoleMessage ConsoleStepMessage ConsoleProgress
  ParamIndex ParamValue
  GetLocalizedString SetLocalizedString FindLocalizedStringID DecodeTextEscapes GetCurrentLanguage
  SetDefaultStrings LoadLanguage SelectStartLanguage
  ServerName GetODSVersionName GetServerKindByODS GetWorkServerKind
  RunProcess RunAndWait InstallTemporaryService RemoveService
  CommentText UncommentText IsInsideComment IsWholeWord LimitTextLines GetFieldTypeText FormatMegabytes
)

if [ ! -f "$build/compile_commands.json" ]; then
  cmake -S "$root" -B "$build" -G Ninja >/dev/null
fi
mapfile -t units < <(sed -n 's|^ *"file": "\('"$root"'/src/[^"]*\.cpp\)",*$|\1|p' "$build/compile_commands.json" |
  sort -u)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=$work/failures
touch "$failures"

# Runs a tool over the files named on standard input, a few per process and `jobs` processes at once, each
# process writing to a file of its own so that their lines do not mix; all of it lands in `name`.out.
run() {
  local name=$1
  shift
  mkdir "$work/$name"
  xargs -P "$jobs" -n 4 bash -c '"${@:2}" >"$(mktemp -p "$1")" 2>&1' _ "$work/$name" "$@" || true
  cat "$work/$name"/* >"$work/$name.out"
}

# The case of names, and what each source declares outside any namespace.
printf '%s\n' "${units[@]}" | run clang-tidy clang-tidy-14 -p "$build" --quiet --checks=llvmlibc-implementation-in-namespace
if ! grep -q '\[llvmlibc-implementation-in-namespace' "$work/clang-tidy.out"; then
  cat "$work/clang-tidy.out" >&2
  echo "check-names: clang-tidy failed" >&2
  exit 1
fi
grep ': error: ' "$work/clang-tidy.out" | grep -v '\[llvmlibc-' >>"$failures" || true
# The report points at the declared name, with the source line under it; a qualified name defines a member or
# something of a namespace, a namespace alias stays in its file.
LC_ALL=C awk -v fixed=" ${fixed[*]} " '
  /: error: declaration must be declared within the .__llvm_libc. namespace/ {
    where = $0
    sub(/: error: .*/, "", where)
    column = where
    sub(/.*:/, "", column)
    if ((getline source) <= 0) next
    name = substr(source, column)
    match(name, /^[A-Za-z_][A-Za-z0-9_]*/)
    name = substr(name, 1, RLENGTH)
    if (substr(source, 1, column - 1) ~ /::$/ || source ~ /^ *namespace / || index(fixed, " " name " ")) next
    sub(/^ */, "", source)
    print where ": error: outside namespace kx, not a name the documents fix: " source
  }' "$work/clang-tidy.out" >>"$failures"

# What the headers declare in the global namespace: one source per folder that includes all its headers,
# compiled as the folder's first source is.
mkdir "$work/headers"
for folder in $(cd "$root/src" && find . -mindepth 1 -maxdepth 1 -type d -printf '%f\n'); do
  (cd "$root/src" && find "$folder" -name '*.h' | sort | sed 's/.*/#include "&"/') >"$work/headers/$folder.cpp"
done
LC_ALL=C awk -v src="$root/src/" -v unity="$work/headers/" '
  /"directory":/ { directory = $0 }
  /"command":/ { command = $0 }
  /"file":/ {
    file = $0
    sub(/^ *"file": "/, "", file)
    sub(/",?$/, "", file)
    if (index(file, src) != 1) next
    folder = substr(file, length(src) + 1)
    sub(/\/.*/, "", folder)
    if (folder in seen) next
    seen[folder] = 1
    at = index(command, file)
    command = substr(command, 1, at - 1) unity folder ".cpp" substr(command, at + length(file))
    printf "%s{\n%s\n%s\n  \"file\": \"%s%s.cpp\"\n}", (entries++ ? ",\n" : "[\n"), directory, command, unity, folder
  }
  END { print "\n]" }' "$build/compile_commands.json" >"$work/headers/compile_commands.json"
names=$(printf '"%s",' "${fixed[@]}")
global="namedDecl(hasDeclContext(translationUnitDecl()),
  anyOf(functionDecl(), recordDecl(isDefinition()), enumDecl(), typedefNameDecl(), varDecl(unless(parmVarDecl()))),
  isExpansionInFileMatching(\"/src/(app|base|control|engine|firebird|metadata|platform|ui)/\"),
  unless(hasAnyName(${names%,})))"
ls "$work"/headers/*.cpp | run clang-query clang-query-14 -p "$work/headers" --extra-arg=-Wno-everything -c "set bind-root false" \
  -c "match ${global//$'\n'/}.bind(\"global\")"
if grep -q ': error: \|Error while' "$work/clang-query.out"; then
  cat "$work/clang-query.out" >&2
  echo "check-names: clang-query failed" >&2
  exit 1
fi
sed -n -E '/: note: "global" binds here$/{N
  s/: note: "global" binds here\n[[:space:]]*/: error: outside namespace kx, not a name the documents fix: /
  p}' "$work/clang-query.out" >>"$failures"

# The documents' prefixes on a type they do not name.
grep -rnE '\b(class|struct|union|enum|using) [TIE]kx[A-Z][A-Za-z0-9]*' "$root/src" --include='*.h' --include='*.cpp' |
  while IFS= read -r line; do
    name=$(sed -E 's/.*\b(class|struct|union|enum|using) ([TIE]kx[A-Za-z0-9]*).*/\2/' <<<"$line")
    if [[ " ${fixed[*]} " != *" $name "* ]]; then
      echo "${line%%:*}:$(cut -d: -f2 <<<"$line"): error: the documents' prefix on a type they do not name: $name"
    fi
  done >>"$failures"

if [ -s "$failures" ]; then
  sort -u "$failures" | sed "s|^$root/||"
  echo "check-names: $(sort -u "$failures" | wc -l) name(s) against src/README.md (Names)" >&2
  exit 1
fi
echo "check-names: the names of ${#units[@]} sources and their headers keep to src/README.md"
