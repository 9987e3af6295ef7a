#!/usr/bin/env bash
# Installs the Debian packages that building and running the program need;
# with --test also those that only the tests, the benchmarks, the sanitizer
# builds and the test peers need. Idempotent and quiet when everything is
# already there.
#   scripts/setup.sh           the program's packages (scripts/dev.sh run)
#   scripts/setup.sh --test    those and the test packages (every test target)
#   scripts/setup.sh --test --check   install nothing: status 0 when all are there
set -euo pipefail

# What the program builds with and calls at run time.
packages=(
  cmake ninja-build g++ ccache pkg-config mold  # mold: the faster linker (cmake/build_speed.cmake)
  libodbc2 libssl-dev
  zlib1g-dev libminizip-dev
  libpcre2-dev
  libcairo2-dev libpixman-1-dev libfontconfig-dev libfreetype-dev libharfbuzz-dev libfribidi-dev fontconfig
  fonts-liberation2 fonts-crosextra-carlito fonts-dejavu-core fonts-dejavu-extra
  fonts-noto-core fonts-noto-cjk fonts-noto-color-emoji  # faces for the characters the Windows faces' stand-ins lack
  cups-client  # printing: lp and lpstat
  xdg-utils desktop-file-utils shared-mime-info  # opening files, desktop entries, file types
  libhunspell-dev hunspell-en-us  # the spell checker and its dictionary
  libespeak-ng-dev espeak-ng-data libasound2-dev  # speech: espeak-ng with its voices; sound through ALSA
  libidn2-dev  # international domain names
  libfreeimage-dev  # pictures: every format other than BMP is read and written through FreeImage
  liblitehtml-dev libgumbo-dev  # HTML documents laid out and drawn: litehtml over gumbo's parser
  libx11-dev libxext-dev libxrandr-dev libxfixes-dev libxcursor-dev libxi-dev  # the X11 backend
  libsystemd-dev  # logind's suspend, resume and shutdown signals through sd-bus
)

# What only the tests, benchmarks and sanitizer builds use, and the test peers.
test_packages=(
  libgtest-dev libgmock-dev libbenchmark-dev
  clang-14 libclang-rt-14-dev  # the sanitizer and thread-sanitizer builds, the fuzz targets
  libicu-dev  # text tests compare with ICU
  libxml2-utils  # XML tests: xmllint
  crudini  # skin and settings files we write are read back by crudini
  zip unzip  # archive tests: the zip tools read and write what the archives do
  libsqlite3-dev  # the record store's benchmark anchor
  pcre2-utils  # regex tests: pcre2test
  strace  # the program test: what the start-up floor asks of the kernel
  libharfbuzz-bin poppler-utils icoutils  # font, print (PDF) and icon tests: hb-shape, pdfinfo, icotool
  libfribidi-bin  # right-to-left tests: fribidi gives the display order of a line
  netpbm libimage-exiftool-perl  # picture tests: bmptopnm reads our BMP files a second time; exiftool sets EXIF orientations
  libpango1.0-dev  # the anchor of the drawing benchmark's text in several scripts
  xdg-user-dirs  # shell tests: the user's folders against xdg-user-dir
  python3 # header tests compare encoded words and addresses with its email package
  sharutils  # Q-Merge conversion tests: uuencode and uudecode read and write what convert_to/from_uuencode do
  python3-jinja2  # the Q-Merge bench's anchor: jinja2 renders the same template
  libgmime-3.0-dev # the anchor of the mail decoders' benchmark
  libpython3.11-testsuite  # the MIME parser's corpus: python's email test messages
  lynx html2text  # HTML to text: checked against lynx, measured against html2text
  python3-html5lib  # the active-content stripper's output is re-parsed by an HTML5 parser
  python3-lxml  # the stripper's benchmark anchor: lxml.html.clean's Cleaner
  hunspell  # the tool the spell checker's results are checked against
  openssl iproute2 procps  # test peers: the test CA and s_server; ss, nstat and ip; ps
  unbound bind9-dnsutils  # DNS peer: unbound serves the test zone, dig is the reference client
  opendkim-tools python3-dkim python3-dnspython  # DKIM peers: opendkim-testmsg and dkimpy sign and verify against the test DNS
  libopendkim-dev  # the DKIM benchmark's anchor
  libgtk-3-dev  # the start-up benchmark's anchor: a minimal GTK 3 window
  sox alsa-utils  # sound tests: WAV fixtures made and measured by sox, played to ALSA's null device
  idn2  # the domain-name conversions are checked against libidn2's own tool
  xxd  # the clipboard data view's rows are checked against its hex dump
  xvfb x11-utils imagemagick  # the X server the X11 tests run on and the tools that look at it
  xdotool x11-xkb-utils  # keys and clicks typed into the X11 tests, and a layout with dead keys (setxkbmap)
  libxtst-dev  # the X11 tests' double clicks: four button events sent to the server in one write (XTEST)
  xclip  # the outside program the clipboard tests read and write the CLIPBOARD selection with
  python3-gi gir1.2-gtk-3.0  # the GTK program the drag-and-drop display cases drag to and from (tests/x11/gtk_dnd_peer.py)
  pandoc unrtf  # the RTF reader's corpus is written by pandoc and the text it reads checked against unrtf's
  gifsicle  # the GIF frame decoder's fixtures: disposals, offsets and loops written by gifsicle
  trayer  # the system tray the tray icon's display cases dock into
  dbus-daemon  # the session tests' own bus, on which they play logind
  socat  # the socket benchmark's anchor: the same bytes through a loopback socket
  unixodbc odbcinst libsqliteodbc odbc-postgresql postgresql sqlite3  # ODBC peers: isql, the SQLite driver, psqlODBC and a private PostgreSQL cluster; sqlite3 and psql read back what the database layer wrote
  spamassassin  # the spam scorer's benchmark anchor (spamassassin -L) and its two sample messages
  dovecot-imapd dovecot-pop3d curl gsasl  # mail peer: dovecot (doveadm comes with dovecot-core); curl and gsasl probe it and anchor the mail benchmarks; curl is also the SOCKS5 peer's second client
  python3-aiosmtpd swaks libnet-ssleay-perl libauthen-sasl-perl  # SMTP peer: the recording server smtpd.py; swaks (TLS through Net::SSLeay, DIGEST-MD5 through Authen::SASL) is the reference client
  dovecot-submissiond  # SMTP peer: dovecot's submission service, the DIGEST-MD5 server, relaying to the recorder
  postfix  # SMTP peer: its smtp-sink (installed unconfigured: see below)
  cups-daemon cups-client  # print peer: a private cupsd with a recording queue; lpstat, lp and lpadmin
  paps  # the print benchmark's anchor: paps lays the same text out
  locales  # a second locale (de_DE.UTF-8, made below) for the cases that show no text follows LANG
)

test=0 check=0
for arg in "$@"; do
  case "$arg" in
    --test) test=1 ;;
    --check) check=1 ;;
    *) echo "usage: scripts/setup.sh [--test] [--check]" >&2; exit 2 ;;
  esac
done
[ $test = 1 ] && packages+=("${test_packages[@]}")

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# The tests' second locale, compiled from the locales package's sources.
locale_missing=0
if [ $test = 1 ] && ! locale -a 2>/dev/null | grep -qix 'de_DE.utf8'; then
  locale_missing=1
fi
[ ${#missing[@]} -eq 0 ] && [ $locale_missing = 0 ] && exit 0
[ $check = 1 ] && exit 1

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
locale_make() {
  [ $locale_missing = 1 ] || return 0
  echo "setup: making the de_DE.UTF-8 locale"
  # localedef answers 1 for a warning it wrote the locale through (-c).
  $sudo localedef -i de_DE -c -f UTF-8 de_DE.UTF-8 || locale -a | grep -qix de_DE.utf8
}
if [ ${#missing[@]} -eq 0 ]; then
  locale_make
  exit 0
fi
echo "setup: installing ${missing[*]}"
log=$(mktemp)
trap 'rm -f "$log"' EXIT
# postfix is wanted only for its smtp-sink program: answer its one question
# with "No configuration", so installing it never sets up or starts a mail
# server on a machine whose policy lets services start.
for p in "${missing[@]}"; do
  if [ "$p" = postfix ]; then
    echo "postfix postfix/main_mailer_type select No configuration" | $sudo debconf-set-selections
  fi
done
if ! { $sudo apt-get update -qq && DEBIAN_FRONTEND=noninteractive \
       $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"; } >"$log" 2>&1; then
  cat "$log" >&2
  exit 1
fi
locale_make
