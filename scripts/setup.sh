#!/usr/bin/env bash
# Prepares a Debian 12 machine (run as root) to build, run and test TarnwickFiler.
# Idempotent: every step checks whether it is already done.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
THIRD="$ROOT/third_party"
STAMP="$THIRD/.setup-stamp"
GEIST_VERSION="1.10.0"
LUCIDE_VERSION="0.451.0"
LUCIDE_EXTRA_VERSION="1.41.0"
LUCIDE_EXTRA_ICONS=(history shield-x undo-2)

PACKAGES=(
  build-essential cmake ninja-build pkg-config git ca-certificates dpkg-dev
  libglfw3-dev libgl-dev libgl1-mesa-dri libglx-mesa0 libfreetype-dev
  nlohmann-json3-dev libssl-dev libicu-dev libpcre2-dev
  libcurl4-openssl-dev libpugixml-dev libssh-dev
  zlib1g-dev libzstd-dev libbz2-dev liblzma-dev libarchive-dev
  libstb-dev libwebp-dev libtiff-dev libraw-dev libpoppler-cpp-dev
  librsvg2-dev librsvg2-bin libcairo2-dev libfmt-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-dejavu-core fonts-noto-color-emoji fonts-symbola
  xvfb xauth tzdata
  xdg-utils file zenity libx11-dev libxtst-dev xdotool x11-utils
  shared-mime-info adwaita-icon-theme hicolor-icon-theme
  nodejs npm
  libfontconfig-dev fonts-droid-fallback
  openssh-server openssh-client vsftpd python3 python3-pyftpdlib python3-paramiko lftp curl
  apache2 apache2-utils openssl rclone
  nginx libnginx-mod-http-dav-ext lighttpd lighttpd-mod-webdav
  7zip libarchive-tools unzip zip zstd ffmpeg
  libvips-tools ripgrep gdu ncdu rsync libglib2.0-bin
  e2fsprogs mount procps clang-format clang-16 libclang-rt-16-dev
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev
  libz-mingw-w64-dev libgcrypt-mingw-w64-dev wine wine64 perl ccache
)

need_root() {
  if [ "$(id -u)" -ne 0 ]; then
    echo "setup: installing packages needs root (run as root or with sudo)" >&2
    exit 1
  fi
}

missing_packages() {
  local missing=()
  for p in "${PACKAGES[@]}"; do
    # npm may come from another source than Debian; a working command is enough.
    if [ "$p" = npm ] && command -v npm >/dev/null 2>&1; then continue; fi
    if [ "$p" = nodejs ] && command -v node >/dev/null 2>&1; then continue; fi
    # Some base images carry these tools outside the package database.
    if [ "$p" = e2fsprogs ] && command -v mkfs.ext4 >/dev/null 2>&1; then continue; fi
    if [ "$p" = mount ] && command -v mount >/dev/null 2>&1 && command -v umount >/dev/null 2>&1; then continue; fi
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  echo "${missing[@]:-}"
}

# A deb-src entry for every configured deb entry, so that `apt-get source` works.
enable_deb_src() {
  local out=/etc/apt/sources.list.d/tarnwickfiler-deb-src.sources
  [ -f "$out" ] && return 0
  local tmp
  tmp="$(mktemp)"
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    [ "$f" = "$out" ] && continue
    awk 'BEGIN{RS=""; ORS="\n\n"} /(^|\n)Types:[^\n]*deb([ \n]|$)/ && $0 !~ /deb-src/ {
           sub(/Types:[^\n]*/, "Types: deb-src"); print }' "$f" >>"$tmp"
  done
  if [ -f /etc/apt/sources.list ]; then
    grep -E '^[[:space:]]*deb[[:space:]]' /etc/apt/sources.list | sed -E 's/^[[:space:]]*deb[[:space:]]/deb-src /' \
      >/etc/apt/sources.list.d/tarnwickfiler-deb-src.list || true
  fi
  if [ -s "$tmp" ]; then install -m 0644 "$tmp" "$out"; else : >"$out"; fi
  rm -f "$tmp"
  APT_UPDATED=0
}

APT_UPDATED=0
apt_update_once() {
  if [ "$APT_UPDATED" -eq 0 ]; then
    apt-get update
    APT_UPDATED=1
  fi
}

install_packages() {
  local missing
  missing="$(missing_packages)"
  if [ -n "$missing" ]; then
    need_root
    apt_update_once
    # The test servers (sshd, vsftpd, apache2) are started by the test fixtures on loopback
    # ports of their own; their packages must not start the system services.
    local guard=/usr/sbin/policy-rc.d guard_made=0
    if [ ! -e "$guard" ]; then
      printf '#!/bin/sh\nexit 101\n' >"$guard"; chmod 0755 "$guard"; guard_made=1
    fi
    # shellcheck disable=SC2086
    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $missing
    if [ "$guard_made" -eq 1 ]; then rm -f "$guard"; fi
  fi
}

fetch_imgui() {
  local dest="$THIRD/imgui"
  [ -f "$dest/imgui.h" ] && return 0
  need_root
  enable_deb_src
  apt_update_once
  local work="$THIRD/imgui-src"
  rm -rf "$work"; mkdir -p "$work"
  (cd "$work" && apt-get source --download-only imgui && dpkg-source --no-check -x ./*.dsc src)
  local ver
  ver="$(grep -m1 -E '#define IMGUI_VERSION ' "$work/src/imgui.h" | sed -E 's/.*"(.*)".*/\1/')"
  case "$ver" in
    1.86*) ;;
    *) echo "setup: Debian's imgui source is $ver, 1.86 is needed" >&2; exit 1 ;;
  esac
  rm -rf "$dest"; mv "$work/src" "$dest"; rm -rf "$work"
}

fetch_npm() {
  local dest="$THIRD/npm"
  if [ -f "$dest/.done-$GEIST_VERSION-$LUCIDE_VERSION" ]; then return 0; fi
  rm -rf "$dest"; mkdir -p "$dest"
  (cd "$dest" && npm pack --silent "geist@$GEIST_VERSION" "lucide-static@$LUCIDE_VERSION" >/dev/null)
  mkdir -p "$dest/geist" "$dest/lucide"
  tar -xzf "$dest/geist-$GEIST_VERSION.tgz" -C "$dest/geist" --strip-components=1
  tar -xzf "$dest/lucide-static-$LUCIDE_VERSION.tgz" -C "$dest/lucide" --strip-components=1
  mkdir -p "$dest/lucide-extra"
  (cd "$dest/lucide-extra" && npm pack --silent "lucide-static@$LUCIDE_EXTRA_VERSION" >/dev/null)
  mkdir -p "$dest/lucide-extra/pkg"
  tar -xzf "$dest/lucide-extra/lucide-static-$LUCIDE_EXTRA_VERSION.tgz" -C "$dest/lucide-extra/pkg" --strip-components=1
  mkdir -p "$dest/lucide-extra/icons"
  for icon in "${LUCIDE_EXTRA_ICONS[@]}"; do
    cp "$dest/lucide-extra/pkg/icons/$icon.svg" "$dest/lucide-extra/icons/"
  done
  rm -rf "$dest/lucide-extra/pkg" "$dest"/*.tgz "$dest"/lucide-extra/*.tgz
  touch "$dest/.done-$GEIST_VERSION-$LUCIDE_VERSION"
}

# The account the SFTP tests log in with by password. Only the tests' own sshd (on
# loopback, SFTP only) admits it: its shell refuses logins, and the system's sshd
# configuration denies it. The password is made at random here and kept in a root-only file.
SFTP_TEST_USER="tfsftptest"
SFTP_TEST_PASSWORD_FILE="/var/lib/tarnwickfiler/sftp-test-password"
make_sftp_test_account() {
  if [ "$(id -u)" -ne 0 ]; then
    echo "setup: the SFTP test account needs root; skipped" >&2
    return 0
  fi
  if ! id -u "$SFTP_TEST_USER" >/dev/null 2>&1; then
    useradd --system --create-home --home-dir "/var/lib/tarnwickfiler/$SFTP_TEST_USER" \
      --shell /usr/sbin/nologin "$SFTP_TEST_USER"
  fi
  mkdir -p /etc/ssh/sshd_config.d
  local deny=/etc/ssh/sshd_config.d/tarnwickfiler-test-account.conf
  if [ ! -f "$deny" ]; then
    printf 'DenyUsers %s\n' "$SFTP_TEST_USER" >"$deny"
    chmod 0644 "$deny"
  fi
  if [ ! -s "$SFTP_TEST_PASSWORD_FILE" ]; then
    mkdir -p "$(dirname "$SFTP_TEST_PASSWORD_FILE")"
    local pw
    pw="$(head -c 18 /dev/urandom | base64 | tr -d '/+=' | head -c 20)"
    (umask 077 && printf '%s\n' "$pw" >"$SFTP_TEST_PASSWORD_FILE")
    printf '%s:%s\n' "$SFTP_TEST_USER" "$pw" | chpasswd
  fi
  chmod 0600 "$SFTP_TEST_PASSWORD_FILE"
  chown root:root "$SFTP_TEST_PASSWORD_FILE"
}

mkdir -p "$THIRD"
install_packages
make_sftp_test_account
# scripts/windows-deps.sh builds the Windows libraries from Debian's source packages.
if [ ! -f /etc/apt/sources.list.d/tarnwickfiler-deb-src.sources ]; then
  need_root
  enable_deb_src
  apt_update_once
fi
fetch_imgui
fetch_npm
date -u +%FT%TZ >"$STAMP"
echo "setup: done"
