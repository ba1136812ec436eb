# Sourced by the scripts: installs the Debian packages the build and the
# tests need when they are missing. Installing needs root; without it the
# scripts go on with what the machine has.
vantsnmp_packages="cmake g++ make libgtest-dev libgmock-dev libbenchmark-dev binutils"

vantsnmp_install_deps() {
  local missing=""
  for pkg in $vantsnmp_packages "$@"; do
    dpkg -s "$pkg" >/dev/null 2>&1 || missing="$missing $pkg"
  done
  [ -z "$missing" ] && return 0
  if [ "$(id -u)" != 0 ]; then
    echo "missing packages:$missing (run as root to install them)" >&2
    return 0
  fi
  echo "installing:$missing"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  # shellcheck disable=SC2086
  apt-get install -y -qq --no-install-recommends $missing
}

vantsnmp_jobs() {
  nproc 2>/dev/null || echo 2
}
