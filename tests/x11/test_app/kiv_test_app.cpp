// A small GTK 3 application that the end-to-end tests act on, on X11 and natively on Wayland: a
// single-line entry, a multi-line text view and a terminal-like text view (Control+V is swallowed,
// Control+Shift+V pastes, Backspace erases one code point), plus two entries that accessibility
// sees less of: "keysonly" shows no text at all, "clickonly" shows its text and its geometry but
// neither its text nor its selection can be set. "canvas" is a drawing area that edits a text of
// its own, as an editor drawing its own view does: it publishes no text, Backspace and Delete
// erase one code point, Left and Right move over one (Shift too, selecting nothing), Control+V
// pastes, typed text goes through the input method.
//
// Usage: kiv_test_app [--class NAME] [--no-accessibility]
// --no-accessibility: nothing of the app reaches the accessibility bus.
//
// Control channel, one command per line on standard input, exactly one answer line each on
// standard output (fields are separated by exactly one space, so an empty text gives an empty
// first field):
//   focus <widget>                  -> ok          grabs focus and presents the window
//   set <base64 utf8> <caret>       -> ok          whole text of the focused widget, caret in
//                                                  code points
//   get [<widget>]                  -> <base64 utf8> <caret> <selection start> <selection end>
//   ping                            -> pong        once the window is mapped and focused
//   keys                            -> <count>     key presses the window has received
//   cpu                             -> <microseconds of user+system CPU time of this process>
//   sync                            -> ok          once the display server's events sent to us so
//                                                  far are handled
//   copy <base64 utf8>              -> ok          puts the text on CLIPBOARD (we own it)
//   clipboard                       -> <base64 utf8> of CLIPBOARD's text, or "none"
//   close-after <count>             -> ok          the window closes, and the program ends, on
//                                                  the count-th key press from now (that press
//                                                  types nothing)
// "ready" is written once the window is shown and focused. End of input ends the program.

#include <gtk/gtk-a11y.h>
#include <gtk/gtk.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Accessible objects of entries that refuse what accessibility may change: "clickonly" reports
// neither editable nor selectable text and refuses to move its caret or selection; "keysonly"
// does the same and cannot tell where its characters are either.
gboolean refuseCaret(AtkText*, gint) {
    return FALSE;
}
gboolean refuseSelection(AtkText*, gint, gint, gint) {
    return FALSE;
}
gboolean refuseNewSelection(AtkText*, gint, gint) {
    return FALSE;
}
void noCharacterExtents(AtkText*, gint, gint* x, gint* y, gint* width, gint* height, AtkCoordType) {
    *x = *y = *width = *height = -1;
}
void noRangeExtents(AtkText*, gint, gint, AtkCoordType, AtkTextRectangle* rect) {
    rect->x = rect->y = rect->width = rect->height = -1;
}
void refuseWrites(AtkTextIface* text) {
    text->set_caret_offset = refuseCaret;
    text->set_selection = refuseSelection;
    text->add_selection = refuseNewSelection;
}
void refuseWritesAndGeometry(AtkTextIface* text) {
    refuseWrites(text);
    text->get_character_extents = noCharacterExtents;
    text->get_range_extents = noRangeExtents;
}
AtkStateSet* readOnlyStates(AtkStateSet* states) {
    atk_state_set_remove_state(states, ATK_STATE_EDITABLE);
    atk_state_set_remove_state(states, ATK_STATE_SELECTABLE_TEXT);
    return states;
}

struct KivClickOnlyAccessible {
    GtkEntryAccessible parent;
};
struct KivClickOnlyAccessibleClass {
    GtkEntryAccessibleClass parentClass;
};
G_DEFINE_TYPE_WITH_CODE(KivClickOnlyAccessible, kiv_click_only_accessible,
                        GTK_TYPE_ENTRY_ACCESSIBLE,
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_TEXT, refuseWrites))
void kiv_click_only_accessible_init(KivClickOnlyAccessible*) {}
AtkStateSet* clickOnlyStates(AtkObject* object) {
    return readOnlyStates(
        ATK_OBJECT_CLASS(kiv_click_only_accessible_parent_class)->ref_state_set(object));
}
void kiv_click_only_accessible_class_init(KivClickOnlyAccessibleClass* type) {
    ATK_OBJECT_CLASS(type)->ref_state_set = clickOnlyStates;
}

struct KivKeysOnlyAccessible {
    GtkEntryAccessible parent;
};
struct KivKeysOnlyAccessibleClass {
    GtkEntryAccessibleClass parentClass;
};
G_DEFINE_TYPE_WITH_CODE(KivKeysOnlyAccessible, kiv_keys_only_accessible, GTK_TYPE_ENTRY_ACCESSIBLE,
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_TEXT, refuseWritesAndGeometry))
void kiv_keys_only_accessible_init(KivKeysOnlyAccessible*) {}
AtkStateSet* keysOnlyStates(AtkObject* object) {
    return readOnlyStates(
        ATK_OBJECT_CLASS(kiv_keys_only_accessible_parent_class)->ref_state_set(object));
}
void kiv_keys_only_accessible_class_init(KivKeysOnlyAccessibleClass* type) {
    ATK_OBJECT_CLASS(type)->ref_state_set = keysOnlyStates;
}

struct KivKeysOnlyEntry {
    GtkEntry parent;
};
struct KivKeysOnlyEntryClass {
    GtkEntryClass parentClass;
};
G_DEFINE_TYPE(KivKeysOnlyEntry, kiv_keys_only_entry, GTK_TYPE_ENTRY)
void kiv_keys_only_entry_init(KivKeysOnlyEntry*) {}
void kiv_keys_only_entry_class_init(KivKeysOnlyEntryClass* type) {
    gtk_widget_class_set_accessible_type(GTK_WIDGET_CLASS(type),
                                         kiv_keys_only_accessible_get_type());
}

struct KivClickOnlyEntry {
    GtkEntry parent;
};
struct KivClickOnlyEntryClass {
    GtkEntryClass parentClass;
};
G_DEFINE_TYPE(KivClickOnlyEntry, kiv_click_only_entry, GTK_TYPE_ENTRY)
void kiv_click_only_entry_init(KivClickOnlyEntry*) {}
void kiv_click_only_entry_class_init(KivClickOnlyEntryClass* type) {
    gtk_widget_class_set_accessible_type(GTK_WIDGET_CLASS(type),
                                         kiv_click_only_accessible_get_type());
}

namespace {

struct GFreeDeleter {
    void operator()(void* p) const { g_free(p); }
};
using OwnedChars = std::unique_ptr<char, GFreeDeleter>;
using OwnedBytes = std::unique_ptr<guchar, GFreeDeleter>;
struct ChannelDeleter {
    void operator()(GIOChannel* channel) const { g_io_channel_unref(channel); }
};

struct State {
    GtkWidget* window = nullptr;
    GtkWidget* entry = nullptr;
    GtkWidget* textView = nullptr;
    GtkWidget* terminal = nullptr;
    GtkWidget* keysOnly = nullptr;
    GtkWidget* clickOnly = nullptr;
    GtkWidget* canvas = nullptr;
    GtkIMContext* canvasInput = nullptr;
    // The canvas's own text and caret (a byte offset at a code point boundary).
    std::string canvasText;
    std::size_t canvasCaret = 0;
    long keyPresses = 0;
    // The key press count at which the window closes; 0 for never.
    long closeAt = 0;
    int pendingPings = 0;
    bool readySent = false;
};

State state;

void reply(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

bool windowReady() {
    return gtk_widget_get_mapped(state.window) && gtk_window_is_active(GTK_WINDOW(state.window));
}

// Answers what waits for the window to be mapped and focused, as soon as it is.
void answerWaiting() {
    if (!windowReady()) {
        return;
    }
    if (!state.readySent) {
        state.readySent = true;
        reply("ready");
    }
    for (; state.pendingPings > 0; --state.pendingPings) {
        reply("pong");
    }
}

GtkWidget* widgetNamed(std::string_view name) {
    if (name == "entry") {
        return state.entry;
    }
    if (name == "textview") {
        return state.textView;
    }
    if (name == "terminal") {
        return state.terminal;
    }
    if (name == "keysonly") {
        return state.keysOnly;
    }
    if (name == "clickonly") {
        return state.clickOnly;
    }
    if (name == "canvas") {
        return state.canvas;
    }
    return nullptr;
}

GtkWidget* focusedWidget() {
    GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(state.window));
    if (focus == state.entry || focus == state.textView || focus == state.terminal ||
        focus == state.keysOnly || focus == state.clickOnly || focus == state.canvas) {
        return focus;
    }
    return nullptr;
}

std::string base64(const std::string& text) {
    const OwnedChars encoded(
        g_base64_encode(reinterpret_cast<const guchar*>(text.data()), text.size()));
    return encoded.get();
}

std::optional<std::string> unbase64(const std::string& encoded) {
    gsize length = 0;
    const OwnedBytes decoded(g_base64_decode(encoded.c_str(), &length));
    std::string text(reinterpret_cast<const char*>(decoded.get()), length);
    if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
        return std::nullopt;
    }
    return text;
}

std::string describe(GtkWidget* widget) {
    std::string text;
    int caret = 0;
    int start = 0;
    int end = 0;
    if (widget == state.canvas) {
        text = state.canvasText;
        caret = start = end =
            static_cast<int>(g_utf8_strlen(text.data(), static_cast<gssize>(state.canvasCaret)));
    } else if (GTK_IS_ENTRY(widget)) {
        text = gtk_entry_get_text(GTK_ENTRY(widget));
        caret = gtk_editable_get_position(GTK_EDITABLE(widget));
        if (!gtk_editable_get_selection_bounds(GTK_EDITABLE(widget), &start, &end)) {
            start = end = caret;
        }
    } else {
        GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(widget));
        GtkTextIter first;
        GtkTextIter last;
        gtk_text_buffer_get_bounds(buffer, &first, &last);
        const OwnedChars all(gtk_text_buffer_get_text(buffer, &first, &last, TRUE));
        text = all.get();
        GtkTextIter insert;
        gtk_text_buffer_get_iter_at_mark(buffer, &insert, gtk_text_buffer_get_insert(buffer));
        caret = gtk_text_iter_get_offset(&insert);
        GtkTextIter selectionStart;
        GtkTextIter selectionEnd;
        if (gtk_text_buffer_get_selection_bounds(buffer, &selectionStart, &selectionEnd)) {
            start = gtk_text_iter_get_offset(&selectionStart);
            end = gtk_text_iter_get_offset(&selectionEnd);
        } else {
            start = end = caret;
        }
    }
    return base64(text) + " " + std::to_string(caret) + " " + std::to_string(start) + " " +
           std::to_string(end);
}

void setText(GtkWidget* widget, const std::string& text, int caret) {
    if (widget == state.canvas) {
        state.canvasText = text;
        state.canvasCaret =
            static_cast<std::size_t>(g_utf8_offset_to_pointer(text.c_str(), caret) - text.c_str());
        gtk_widget_queue_draw(state.canvas);
    } else if (GTK_IS_ENTRY(widget)) {
        gtk_entry_set_text(GTK_ENTRY(widget), text.c_str());
        gtk_editable_set_position(GTK_EDITABLE(widget), caret);
    } else {
        GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(widget));
        gtk_text_buffer_set_text(buffer, text.c_str(), static_cast<int>(text.size()));
        GtkTextIter at;
        gtk_text_buffer_get_iter_at_offset(buffer, &at, caret);
        gtk_text_buffer_place_cursor(buffer, &at);
    }
}

long cpuMicroseconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000000L + usage.ru_utime.tv_usec +
           usage.ru_stime.tv_usec;
}

// Single-space separated, empty fields kept.
std::vector<std::string> fields(const std::string& line) {
    std::vector<std::string> result;
    std::size_t from = 0;
    for (;;) {
        const std::size_t space = line.find(' ', from);
        result.push_back(line.substr(from, space - from));
        if (space == std::string::npos) {
            return result;
        }
        from = space + 1;
    }
}

std::optional<int> parseOffset(const std::string& text) {
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != text.npos) {
        return std::nullopt;
    }
    return std::atoi(text.c_str());
}

gboolean answerSynced(gpointer) {
    reply("ok");
    return G_SOURCE_REMOVE;
}

void handle(const std::string& line) {
    const std::vector<std::string> words = fields(line);
    const std::string& command = words[0];
    if (command == "ping" && words.size() == 1) {
        ++state.pendingPings;
        answerWaiting();
    } else if (command == "keys" && words.size() == 1) {
        reply(std::to_string(state.keyPresses));
    } else if (command == "cpu" && words.size() == 1) {
        reply(std::to_string(cpuMicroseconds()));
    } else if (command == "sync" && words.size() == 1) {
        // After the round trip every event the server sent us is queued; an idle callback runs
        // only once the (higher priority) event source has dispatched them all.
        gdk_display_sync(gdk_display_get_default());
        g_idle_add(answerSynced, nullptr);
    } else if (command == "copy" && words.size() == 2) {
        const std::optional<std::string> text = unbase64(words[1]);
        if (text) {
            gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), text->data(),
                                   static_cast<gint>(text->size()));
        }
        reply(text ? "ok" : "error bad text");
    } else if (command == "clipboard" && words.size() == 1) {
        const OwnedChars text(
            gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD)));
        reply(text ? base64(text.get()) : "none");
    } else if (command == "close-after" && words.size() == 2 &&
               parseOffset(words[1]).value_or(0) > 0) {
        state.closeAt = state.keyPresses + *parseOffset(words[1]);
        reply("ok");
    } else if (command == "focus" && words.size() == 2 && widgetNamed(words[1]) != nullptr) {
        gtk_widget_grab_focus(widgetNamed(words[1]));
        gtk_window_present(GTK_WINDOW(state.window));
        reply("ok");
    } else if (command == "get" && words.size() <= 2) {
        GtkWidget* widget = words.size() == 2 ? widgetNamed(words[1]) : focusedWidget();
        reply(widget != nullptr ? describe(widget) : "error no such widget");
    } else if (command == "set" && words.size() == 3) {
        GtkWidget* widget = focusedWidget();
        const std::optional<std::string> text = unbase64(words[1]);
        const std::optional<int> caret = parseOffset(words[2]);
        if (widget == nullptr) {
            reply("error no focused widget");
        } else if (!text || !caret ||
                   *caret > g_utf8_strlen(text->data(), static_cast<gssize>(text->size()))) {
            reply("error bad text or caret");
        } else {
            setText(widget, *text, *caret);
            reply("ok");
        }
    } else {
        reply("error unknown command");
    }
}

gboolean onInput(GIOChannel* channel, GIOCondition, gpointer) {
    gchar* raw = nullptr;
    gsize length = 0;
    const GIOStatus status = g_io_channel_read_line(channel, &raw, &length, nullptr, nullptr);
    const OwnedChars line(raw);
    if (status == G_IO_STATUS_EOF || status == G_IO_STATUS_ERROR) {
        // Whoever drives us is gone.
        gtk_main_quit();
        return FALSE;
    }
    if (status == G_IO_STATUS_NORMAL && line) {
        std::string text(line.get(), length);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
            text.pop_back();
        }
        handle(text);
    }
    return TRUE;
}

gboolean onWindowKeyPress(GtkWidget*, GdkEventKey*, gpointer) {
    ++state.keyPresses;
    if (state.closeAt == 0 || state.keyPresses < state.closeAt) {
        return FALSE;
    }
    // At once and told to the compositor at once, as an application that quits on a key would.
    gtk_widget_destroy(state.window);
    gdk_display_flush(gdk_display_get_default());
    return TRUE;
}

void pasteAtCaret(GtkClipboard*, const gchar* text, gpointer) {
    if (text != nullptr) {
        gtk_text_buffer_insert_at_cursor(gtk_text_view_get_buffer(GTK_TEXT_VIEW(state.terminal)),
                                         text, -1);
    }
}

// A terminal's line editing erases one code point per Backspace, not a whole character.
gboolean eraseOneCodePoint() {
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(state.terminal));
    if (gtk_text_buffer_delete_selection(buffer, TRUE, TRUE)) {
        return TRUE;
    }
    GtkTextIter end;
    gtk_text_buffer_get_iter_at_mark(buffer, &end, gtk_text_buffer_get_insert(buffer));
    GtkTextIter start = end;
    if (gtk_text_iter_backward_char(&start)) {  // a text iterator's char is a code point
        gtk_text_buffer_delete(buffer, &start, &end);
    }
    return TRUE;
}

// Terminals keep Control+V for the program running in them and paste with Control+Shift+V.
gboolean onTerminalKeyPress(GtkWidget*, GdkEventKey* event, gpointer) {
    const guint modifiers = event->state & gtk_accelerator_get_default_mod_mask();
    if (event->keyval == GDK_KEY_BackSpace && modifiers == 0) {
        return eraseOneCodePoint();
    }
    if (gdk_keyval_to_lower(event->keyval) != GDK_KEY_v) {
        return FALSE;
    }
    if (modifiers == GDK_CONTROL_MASK) {
        return TRUE;
    }
    if (modifiers == (GDK_CONTROL_MASK | GDK_SHIFT_MASK)) {
        gtk_clipboard_request_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), pasteAtCaret,
                                   nullptr);
        return TRUE;
    }
    return FALSE;
}

// The canvas's editing: one code point per Backspace, Delete and arrow, as a view of its own may
// count.
std::size_t previousCodePoint(std::size_t at) {
    const char* text = state.canvasText.c_str();
    return static_cast<std::size_t>(g_utf8_find_prev_char(text, text + at) - text);
}
std::size_t nextCodePoint(std::size_t at) {
    const char* text = state.canvasText.c_str();
    return static_cast<std::size_t>(g_utf8_next_char(text + at) - text);
}

void insertIntoCanvas(const char* text) {
    state.canvasText.insert(state.canvasCaret, text);
    state.canvasCaret += std::strlen(text);
    gtk_widget_queue_draw(state.canvas);
}

void onCanvasCommit(GtkIMContext*, const gchar* text, gpointer) {
    insertIntoCanvas(text);
}

void pasteIntoCanvas(GtkClipboard*, const gchar* text, gpointer) {
    if (text != nullptr) {
        insertIntoCanvas(text);
    }
}

gboolean onCanvasKeyPress(GtkWidget*, GdkEventKey* event, gpointer) {
    const guint modifiers = event->state & gtk_accelerator_get_default_mod_mask();
    const bool plain = (modifiers & ~GDK_SHIFT_MASK) == 0;
    const std::size_t caret = state.canvasCaret;
    if (event->keyval == GDK_KEY_BackSpace && plain) {
        if (caret > 0) {
            const std::size_t from = previousCodePoint(caret);
            state.canvasText.erase(from, caret - from);
            state.canvasCaret = from;
        }
    } else if (event->keyval == GDK_KEY_Delete && plain) {
        if (caret < state.canvasText.size()) {
            state.canvasText.erase(caret, nextCodePoint(caret) - caret);
        }
    } else if (event->keyval == GDK_KEY_Left && plain) {
        state.canvasCaret = caret > 0 ? previousCodePoint(caret) : 0;
    } else if (event->keyval == GDK_KEY_Right && plain) {
        state.canvasCaret = caret < state.canvasText.size() ? nextCodePoint(caret) : caret;
    } else if (gdk_keyval_to_lower(event->keyval) == GDK_KEY_v && modifiers == GDK_CONTROL_MASK) {
        gtk_clipboard_request_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), pasteIntoCanvas,
                                   nullptr);
    } else {
        return gtk_im_context_filter_keypress(state.canvasInput, event);
    }
    gtk_widget_queue_draw(state.canvas);
    return TRUE;
}

gboolean onCanvasKeyRelease(GtkWidget*, GdkEventKey* event, gpointer) {
    return gtk_im_context_filter_keypress(state.canvasInput, event);
}

gboolean drawCanvas(GtkWidget* widget, cairo_t* cairo, gpointer) {
    PangoLayout* layout = gtk_widget_create_pango_layout(widget, state.canvasText.c_str());
    cairo_move_to(cairo, 4, 4);
    pango_cairo_show_layout(cairo, layout);
    g_object_unref(layout);
    return FALSE;
}

void onCanvasFocusIn(GtkWidget*, GdkEvent*, gpointer) {
    gtk_im_context_focus_in(state.canvasInput);
}

void onCanvasFocusOut(GtkWidget*, GdkEvent*, gpointer) {
    gtk_im_context_focus_out(state.canvasInput);
}

void onReadinessChange(GObject*, GParamSpec*, gpointer) {
    answerWaiting();
}

gboolean onMapEvent(GtkWidget*, GdkEvent*, gpointer) {
    answerWaiting();
    return FALSE;
}

void name(GtkWidget* widget, const char* accessibleName) {
    gtk_widget_set_name(widget, accessibleName);
    atk_object_set_name(gtk_widget_get_accessible(widget), accessibleName);
}

GtkWidget* scrolled(GtkWidget* child) {
    GtkWidget* scroller = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_widget_set_vexpand(scroller, TRUE);
    gtk_container_add(GTK_CONTAINER(scroller), child);
    return scroller;
}

}  // namespace

int main(int argc, char** argv) {
    std::string windowClass = "kiv-test-app";
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--class") == 0 && i + 1 < argc) {
            windowClass = argv[++i];
        } else if (std::strcmp(argv[i], "--no-accessibility") == 0) {
            // Read by GTK's bridge to the bus as it starts.
            setenv("NO_AT_BRIDGE", "1", 1);
        } else {
            std::fprintf(stderr, "usage: kiv_test_app [--class NAME] [--no-accessibility]\n");
            return 2;
        }
    }
    // Both halves of WM_CLASS: the name before GTK takes it from argv[0], the class after
    // gtk_init, which would otherwise capitalise it.
    g_set_prgname(windowClass.c_str());
    // Our own options were read above; GTK sees none of them.
    int gtkArgc = 1;
    char** gtkArgv = argv;
    gtk_init(&gtkArgc, &gtkArgv);
    gdk_set_program_class(windowClass.c_str());
    // A blinking caret redraws on a timer: CPU time spent while keys are typed would then depend on
    // how long the typing took, not only on the keys.
    g_object_set(gtk_settings_get_default(), "gtk-cursor-blink", FALSE, nullptr);

    state.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(state.window), "kiv test app");
    gtk_window_set_default_size(GTK_WINDOW(state.window), 640, 480);
    g_signal_connect(state.window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    g_signal_connect(state.window, "key-press-event", G_CALLBACK(onWindowKeyPress), nullptr);
    g_signal_connect(state.window, "notify::is-active", G_CALLBACK(onReadinessChange), nullptr);
    g_signal_connect_after(state.window, "map-event", G_CALLBACK(onMapEvent), nullptr);

    state.entry = gtk_entry_new();
    name(state.entry, "entry");
    state.textView = gtk_text_view_new();
    name(state.textView, "textview");
    state.terminal = gtk_text_view_new();
    name(state.terminal, "terminal");
    gtk_text_view_set_monospace(GTK_TEXT_VIEW(state.terminal), TRUE);
    g_signal_connect(state.terminal, "key-press-event", G_CALLBACK(onTerminalKeyPress), nullptr);
    atk_object_set_role(gtk_widget_get_accessible(state.terminal), ATK_ROLE_TERMINAL);

    state.keysOnly = GTK_WIDGET(g_object_new(kiv_keys_only_entry_get_type(), nullptr));
    name(state.keysOnly, "keysonly");
    state.clickOnly = GTK_WIDGET(g_object_new(kiv_click_only_entry_get_type(), nullptr));
    name(state.clickOnly, "clickonly");

    state.canvas = gtk_drawing_area_new();
    gtk_widget_set_name(state.canvas, "canvas");
    gtk_widget_set_can_focus(state.canvas, TRUE);
    gtk_widget_set_size_request(state.canvas, -1, 40);
    gtk_widget_add_events(state.canvas,
                          GDK_KEY_PRESS_MASK | GDK_KEY_RELEASE_MASK | GDK_FOCUS_CHANGE_MASK);
    state.canvasInput = gtk_im_context_simple_new();
    g_signal_connect(state.canvasInput, "commit", G_CALLBACK(onCanvasCommit), nullptr);
    g_signal_connect(state.canvas, "key-press-event", G_CALLBACK(onCanvasKeyPress), nullptr);
    g_signal_connect(state.canvas, "key-release-event", G_CALLBACK(onCanvasKeyRelease), nullptr);
    g_signal_connect(state.canvas, "focus-in-event", G_CALLBACK(onCanvasFocusIn), nullptr);
    g_signal_connect(state.canvas, "focus-out-event", G_CALLBACK(onCanvasFocusOut), nullptr);
    g_signal_connect(state.canvas, "draw", G_CALLBACK(drawCanvas), nullptr);

    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
    gtk_box_pack_start(GTK_BOX(box), state.entry, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), state.keysOnly, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), state.clickOnly, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), state.canvas, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), scrolled(state.textView), TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(box), scrolled(state.terminal), TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(state.window), box);

    const std::unique_ptr<GIOChannel, ChannelDeleter> input(g_io_channel_unix_new(0));
    g_io_channel_set_encoding(input.get(), nullptr, nullptr);
    g_io_add_watch(input.get(), static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), onInput,
                   nullptr);

    gtk_widget_show_all(state.window);
    gtk_widget_grab_focus(state.entry);
    gtk_window_present(GTK_WINDOW(state.window));
    gtk_main();
    return 0;
}
