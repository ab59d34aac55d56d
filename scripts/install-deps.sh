#!/usr/bin/env bash
# Installs, from Debian's packages, whatever of the build and test tools is missing.
set -euo pipefail

packages=(
    g++ cmake ninja-build            # the build
    perl man-db dpkg-dev file        # manual pages, and the Debian package (CPack, shlibdeps)
    libutf8proc-dev                  # characters and canonical equivalence
    nlohmann-json3-dev               # reading and writing kiv-sim's desktop files
    libgtest-dev libbenchmark-dev    # tests and benchmarks
    clang libclang-rt-14-dev         # libFuzzer targets
    unicode-data bzip2               # Unicode's conformance test files
    # The X11 backend: X, XTest, XInput 2, X-Resource (the process of a window that names none),
    # RandR (the monitors), and sd-bus (libsystemd) for the accessibility bus
    libx11-dev libxtst-dev libxi-dev libxres-dev libxrandr-dev
    libsystemd-dev                   # the accessibility bus
    libglib2.0-dev                   # the tests' own AT-SPI reader (GIO)
    # The private desktop of the end-to-end tests and the demo: a virtual X server, a session
    # bus, the accessibility bus, a window manager, our GTK test app, and a screenshot tool
    xvfb dbus-daemon dbus-session-bus-common at-spi2-core libglib2.0-bin
    matchbox-window-manager libgtk-3-dev x11-utils imagemagick
    # The Wayland backend: Wayland's client library and wayland-scanner, and xkbcommon
    libwayland-dev libxkbcommon-dev
    # The applications the end-to-end tests type into: GTK 3, GTK 4, Qt 5, Chromium, two terminals,
    # Firefox, GTK 4's own entry, KDE's editor (in KWrite and kate), LibreOffice Writer (shown on
    # the accessibility bus through its GTK 3 plugin), geany and gedit; and a colour emoji font,
    # without which emoji show as empty boxes in the demo's screenshot
    mousepad gnome-text-editor featherpad chromium xterm lxterminal
    firefox-esr gtk-4-examples kwrite kate libreoffice-writer libreoffice-gtk3 geany gedit
    fonts-noto-color-emoji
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
)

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
