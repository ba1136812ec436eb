# Sourced by the scripts: installs the Debian packages the build and the
# tests need when they are missing. Installing needs root; without it, or
# with VANTSNMP_NO_INSTALL=1 in the environment, the scripts go on with
# what the machine has. VANTSNMP_JOBS caps the parallel build and test jobs
# (all processors by default).
vantsnmp_packages="cmake g++ make libgtest-dev libgmock-dev libbenchmark-dev binutils"

vantsnmp_install_deps() {
  local missing=""
  for pkg in $vantsnmp_packages "$@"; do
    dpkg -s "$pkg" >/dev/null 2>&1 || missing="$missing $pkg"
  done
  [ -z "$missing" ] && return 0
  if [ "${VANTSNMP_NO_INSTALL:-0}" = 1 ]; then
    echo "missing packages:$missing (not installed: VANTSNMP_NO_INSTALL=1)" >&2
    return 0
  fi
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
  if [ -n "${VANTSNMP_JOBS:-}" ]; then
    echo "$VANTSNMP_JOBS"
  else
    nproc 2>/dev/null || echo 2
  fi
}
