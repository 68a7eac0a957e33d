#!/usr/bin/env bash
# Makes, from the Windows build in build-windows/, the portable zip
# dovek-VERSION-win64.zip and the installer dovek-VERSION-setup.exe.
# The DLLs are those the programs and plugins import, found with objdump
# from each file's imports, transitively, in Qt's, the compiler's and
# MinGW's folders; the rest are Windows' own.
set -euo pipefail
cd "$(dirname "$0")/../.."
root="$PWD"
build="$root/build-windows"
: "${DOVEK_QT_PREFIX:?}"
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
name="dovek-$version-win64"
stage="$build/package/$name"
rm -rf "$build/package"
mkdir -p "$stage/platforms" "$stage/styles" "$stage/fonts" "$stage/licenses"

objdump=x86_64-w64-mingw32-objdump
strip=x86_64-w64-mingw32-strip
mingw_dlls="$(dirname "$(x86_64-w64-mingw32-g++-posix -print-file-name=libstdc++-6.dll)")"
search=("$DOVEK_QT_PREFIX/bin" "$mingw_dlls" /usr/x86_64-w64-mingw32/lib)

install_binary() {  # FILE TARGET-FOLDER
  cp "$1" "$2/"
  "$strip" --strip-unneeded "$2/$(basename "$1")"
}
install_binary "$build/app/dovek.exe" "$stage"
install_binary "$build/tools/dovekdb.exe" "$stage"
install_binary "$DOVEK_QT_PREFIX/plugins/platforms/qwindows.dll" "$stage/platforms"
install_binary "$DOVEK_QT_PREFIX/plugins/platforms/qoffscreen.dll" "$stage/platforms"
install_binary "$DOVEK_QT_PREFIX/plugins/styles/qwindowsvistastyle.dll" "$stage/styles"

# The imports of every binary in the stage, until no new DLL turns up.
declare -A have=()
pending=("$stage"/*.exe "$stage"/*/*.dll)
while ((${#pending[@]})); do
  file="${pending[0]}"
  pending=("${pending[@]:1}")
  while read -r dll; do
    key="${dll,,}"
    [ -z "${have[$key]:-}" ] || continue
    have[$key]=1
    for folder in "${search[@]}"; do
      found="$(find "$folder" -maxdepth 1 -iname "$dll" -print -quit 2>/dev/null)"
      if [ -n "$found" ]; then
        install_binary "$found" "$stage"
        pending+=("$stage/$(basename "$found")")
        break
      fi
    done
  done < <("$objdump" -p "$file" | sed -n 's/^[[:space:]]*DLL Name: //p')
done

cp /usr/share/wine/fonts/ms_sans_serif.ttf /usr/share/wine/fonts/marlett.ttf "$stage/fonts/"
# The reports dovekdb writes as PDF draw with DejaVu Sans, as on Linux:
# without a display it reads its fonts from this folder alone.
cp /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf /usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf "$stage/fonts/"
# The windows platform draws text through Windows' own font engine unless
# told otherwise, and under Wine that engine gave the window a serif face in
# place of the MS Sans Serif the program loads from fonts\ (its grid rows 2
# pixels taller than on Linux). The FreeType engine draws with the loaded
# file itself, as the Linux build does.
printf '[Platforms]\r\nWindowsArguments = fontengine=freetype\r\n' >"$stage/qt.conf"
cp packaging/copyright "$stage/licenses/dovek.txt"
cp /usr/share/doc/fonts-wine/copyright "$stage/licenses/fonts-wine.txt"
cp /usr/share/doc/fonts-dejavu-core/copyright "$stage/licenses/fonts-dejavu.txt"
cp /usr/share/doc/libqt6core6/copyright "$stage/licenses/qt6.txt"
cp /usr/share/doc/gcc-mingw-w64-base/copyright "$stage/licenses/gcc-runtime.txt"
cp /usr/share/doc/mingw-w64-common/copyright "$stage/licenses/mingw-w64.txt"
sed "s/@VERSION@/$version/g" packaging/windows/README.txt.in | sed 's/$/\r/' >"$stage/README.txt"

(cd "$build/package" && rm -f "$build/$name.zip" && zip -q -r -X "$build/$name.zip" "$name")
echo "windows: $build/$name.zip"

# The installer; the uninstaller removes exactly the files the stage holds.
{
  (cd "$stage" && find . -type f | sort) | sed 's|^\./||; s|/|\\|g; s|^|  Delete "$INSTDIR\\|; s|$|"|'
  (cd "$stage" && find . -mindepth 1 -type d | sort -r) | sed 's|^\./||; s|/|\\|g; s|^|  RMDir "$INSTDIR\\|; s|$|"|'
} >"$build/package/uninstall-files.nsh"
makensis -V2 -INPUTCHARSET UTF8 "-DVERSION=$version" "-DSTAGE=$stage" \
  "-DUNINSTALL_LIST=$build/package/uninstall-files.nsh" "-DICON=$root/app/icons/dovek.ico" \
  "-DOUTFILE=$build/dovek-$version-setup.exe" packaging/windows/dovek.nsi
echo "windows: $build/dovek-$version-setup.exe"
