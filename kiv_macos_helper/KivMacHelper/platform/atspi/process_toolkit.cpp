#include "KivMacHelper/platform/atspi/process_toolkit.h"

#include <array>

#include "KivMacHelper/platform/host/process_files.h"

namespace kiv::platform::atspi {
namespace {

// A path of the process's map names the toolkit when it holds one of these.
struct Marker {
    std::string_view pathPart;
    std::string_view toolkit;
};
constexpr std::array markers = {
    // Editors with keys of their own, before the toolkit they run: Emacs by its dump file or
    // binary, gvim by its binary, Java by its virtual machine.
    Marker{"/emacs.pdmp", "Emacs"},
    Marker{"/bin/emacs-", "Emacs"},
    Marker{"/bin/vim.gtk", "Vim"},
    Marker{"/bin/vim.motif", "Vim"},
    Marker{"/bin/gvim", "Vim"},
    Marker{"/libjvm.so", "Java"},
    Marker{"/libmergedlo.so", "LibreOffice"},
    Marker{"/soffice.bin", "LibreOffice"},
    Marker{"/libKF5TextEditor.so", "KTextEditor"},
    Marker{"/libKF6TextEditor.so", "KTextEditor"},
    Marker{"/libgeany.so", "Scintilla"},
    Marker{"/libscintilla", "Scintilla"},
    Marker{"/libxul.so", "Gecko"},
    Marker{"/libjvm.so", "Java"},
    Marker{"/chromium/chromium", "Chromium"},
    Marker{"/libQt5Core.so", "Qt"},
    Marker{"/libQt6Core.so", "Qt"},
    Marker{"/libgtk-3.so", "GTK"},
    Marker{"/libgtk-4.so", "GTK"},
};

}  // namespace

std::string toolkitOfMaps(std::string_view maps) {
    // The first marker in the table wins, wherever its path lies in the map.
    for (const Marker& marker : markers) {
        if (maps.find(marker.pathPart) != std::string_view::npos) {
            return std::string(marker.toolkit);
        }
    }
    return {};
}

std::string processToolkit(ProcessId pid) {
    if (pid <= 0) {
        return {};
    }
    // A map that cannot be read becomes an empty text, in which no marker is found.
    return toolkitOfMaps(host::readFile("/proc/" + std::to_string(pid) + "/maps").value_or(""));
}

}  // namespace kiv::platform::atspi
