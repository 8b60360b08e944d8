#!/usr/bin/env bash
# Installs the Debian packages the build needs, when any is missing.
# Sourced by run.sh and test.sh.
ORV_PACKAGES=(
  cmake ninja-build g++ pkg-config make
  libgtest-dev libgmock-dev libbenchmark-dev
  zlib1g-dev libxerces-c-dev libsqlite3-dev libssl-dev
  libboost-dev libboost-system-dev libboost-thread-dev libboost-date-time-dev
  libpng-dev libjpeg-dev libfreetype-dev liblcms2-dev
  gettext
)

orv_install_deps() {
  local missing=()
  local p
  for p in "${ORV_PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$p")
    fi
  done
  if [ ${#missing[@]} -eq 0 ]; then
    return 0
  fi
  echo "Installing: ${missing[*]}"
  local sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

orv_jobs() {
  local n
  n=${ORV_JOBS:-$(nproc 2>/dev/null || echo 4)}
  echo "$n"
}
