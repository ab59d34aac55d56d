#pragma once
// The tests' own look at applications through AT-SPI, independent of the helper's backend: plain
// D-Bus calls on the accessibility bus of a private desktop, to find a text field and read back
// what it holds.

#include <memory>
#include <optional>
#include <string>

namespace kiv::testing {

struct AccessibleRef {
    std::string busName;
    std::string path;
    bool operator==(const AccessibleRef&) const = default;
};

struct ScreenRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool contains(double px, double py) const {
        return px >= x && px <= x + width && py >= y && py <= y + height;
    }
};

class AtspiProbe {
public:
    // Throws std::runtime_error when the bus at `address` cannot be reached.
    explicit AtspiProbe(const std::string& address);
    AtspiProbe(const AtspiProbe&) = delete;
    AtspiProbe& operator=(const AtspiProbe&) = delete;
    ~AtspiProbe();

    // The application object of process `pid`, once it has registered.
    std::optional<AccessibleRef> application(int pid);
    // The process of the application with a window in the active state, or -1: what a desktop
    // that tells clients nothing of its windows (GNOME's) shows of the window in front.
    int activeWindowProcess();
    // The focused object of that process (one that is editable text too, when `editable`, and
    // takes several lines, when `multiLine`), found by walking its whole tree.
    std::optional<AccessibleRef> focused(int pid, bool editable, bool multiLine = false);

    std::optional<std::string> text(const AccessibleRef& object);
    std::optional<int> caret(const AccessibleRef& object);
    std::optional<ScreenRect> extents(const AccessibleRef& object);
    bool hasInterface(const AccessibleRef& object, const std::string& name);
    // EditableText.SetTextContents, then the caret after the text.
    bool setText(const AccessibleRef& object, const std::string& text);

private:
    struct Connection;
    std::unique_ptr<Connection> connection_;
};

}  // namespace kiv::testing
