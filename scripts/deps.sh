# Installs with apt-get what the build and the tests need and is missing.
# Sourced by scripts/demo and scripts/test; runs as root on a fresh Debian.
marcatto_install_missing() {
  missing=""
  for pkg in "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing="$missing $pkg"
  done
  [ -z "$missing" ] && return 0
  echo "Installo:$missing"
  if [ "$(id -u)" -ne 0 ]; then
    SUDO=sudo
  else
    SUDO=
  fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq || true
  # shellcheck disable=SC2086
  $SUDO apt-get install -y -qq --no-install-recommends $missing
}

MARCATTO_BUILD_PACKAGES="build-essential cmake ninja-build pkg-config libncurses-dev libpng-dev libgpm-dev"
# dpkg-dev and file: the package test (cpack and dpkg-shlibdeps).
# clang-format-14: the layout check of scripts/test, one version for everyone.
MARCATTO_TEST_PACKAGES="googletest libgtest-dev libbenchmark-dev libvterm-dev tmux procps strace clang libclang-rt-dev clang-format-14 dpkg-dev file"
