# Sourced by the build scripts: the CMake arguments that put ccache in front
# of the compiler when it is installed, so that a build of code this machine
# has compiled before (another build folder, an earlier CI run) reuses the
# objects. Paths are taken relative to the checkout, so that two checkouts
# share their objects too.
dovek_launcher=()
if command -v ccache >/dev/null 2>&1; then
  dovek_launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}"
  # Builds with debug information hash their build folder unless told not
  # to, which would keep two checkouts from sharing anything.
  export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-true}"
fi
