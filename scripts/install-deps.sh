#!/usr/bin/env bash
# install-deps.sh [--demo]: installs, from Debian's packages, whatever is missing of the build and
# the demo's private X desktop, and (without --demo) of the test suite's tools and applications.
set -euo pipefail

# What `scripts/demo.sh` uses: the build (whose configure includes the tests' targets, among them
# the GTK test app the demo types into) and the private X desktop.
demo_packages=(
    g++ cmake ninja-build            # the build
    perl man-db                      # manual pages
    libutf8proc-dev                  # characters and canonical equivalence
    nlohmann-json3-dev               # reading and writing kiv-sim's desktop files
    libgtest-dev                     # the tests, configured with every build
    # The X11 backend: X, XTest, XInput 2, X-Resource (the process of a window that names none),
    # RandR (the monitors), and sd-bus (libsystemd) for the accessibility bus
    libx11-dev libxtst-dev libxi-dev libxres-dev libxrandr-dev
    libsystemd-dev                   # the accessibility bus
    libglib2.0-dev                   # the tests' own AT-SPI reader (GIO)
    # The Wayland backend: Wayland's client library and wayland-scanner, and xkbcommon
    libwayland-dev libxkbcommon-dev
    # The private desktop of the demo and the end-to-end tests: a virtual X server, a session
    # bus, the accessibility bus, a window manager, our GTK test app, and a screenshot tool; and a
    # colour emoji font, without which emoji show as empty boxes in the demo's screenshot
    xvfb dbus-daemon dbus-session-bus-common at-spi2-core libglib2.0-bin
    matchbox-window-manager libgtk-3-dev x11-utils imagemagick
    fonts-noto-color-emoji
)

# What only `scripts/test.sh` and the benchmarks use.
test_packages=(
    dpkg-dev file                    # the Debian package (CPack, shlibdeps)
    libbenchmark-dev                 # benchmarks
    clang libclang-rt-14-dev         # libFuzzer targets
    unicode-data bzip2               # Unicode's conformance test files
    # The applications the end-to-end tests type into: GTK 3, GTK 4, Qt 5, Chromium, two terminals,
    # Firefox, GTK 4's own entry, KDE's editor (in KWrite and kate), LibreOffice Writer (shown on
    # the accessibility bus through its GTK 3 plugin), geany and gedit
    mousepad gnome-text-editor featherpad chromium xterm lxterminal
    firefox-esr gtk-4-examples kwrite kate libreoffice-writer libreoffice-gtk3 geany gedit
    xdotool wtype                    # what the desktop benchmarks measure the helper against
    # The private Wayland desktops: a headless wlroots compositor (sway), GNOME's (mutter, with
    # its remote desktop service) and KDE's (KWin on a virtual output); Qt's Wayland platform for
    # the Qt apps; and the clipboard tools that read what the helper's pasteboard owner serves
    sway mutter kwin-wayland qtwayland5 wl-clipboard
    # Editors with keys of their own (Emacs, a vi in a window), GNOME's terminal, a Swing text
    # area shown on the accessibility bus through the ATK bridge, and X clients inside the
    # Wayland sessions
    emacs-gtk vim-gtk3 gnome-terminal
    openjdk-17-jdk libatk-wrapper-java libatk-wrapper-java-jni
    xwayland
    # The macOS backend's AppKit file, built with GCC's Objective-C++ against GNUstep's AppKit and
    # run on its pasteboard server (gpbs), headless
    gobjc++ libgnustep-gui-dev gnustep-back-common
)

case "${1:-}" in
"") packages=("${demo_packages[@]}" "${test_packages[@]}") ;;
--demo) packages=("${demo_packages[@]}") ;;
*)
    echo "usage: $0 [--demo]" >&2
    exit 2
    ;;
esac

missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
        missing+=("$package")
done

if ((${#missing[@]})); then
    echo "installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
