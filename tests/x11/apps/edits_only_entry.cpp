// A GTK 3 window with one entry whose accessible object takes accessibility's edits (InsertText,
// DeleteText) but ignores a whole new text (SetTextContents), as some toolkits' fields do. ATK
// cannot even refuse it: the bridge answers yes to every SetTextContents.

#include <gtk/gtk-a11y.h>
#include <gtk/gtk.h>

namespace {

void ignoreWholeText(AtkEditableText*, const gchar*) {}

void editsOnly(AtkEditableTextIface* editable) {
    editable->set_text_contents = ignoreWholeText;
}

}  // namespace

struct KivEditsOnlyAccessible {
    GtkEntryAccessible parent;
};
struct KivEditsOnlyAccessibleClass {
    GtkEntryAccessibleClass parentClass;
};
G_DEFINE_TYPE_WITH_CODE(KivEditsOnlyAccessible, kiv_edits_only_accessible,
                        GTK_TYPE_ENTRY_ACCESSIBLE,
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_EDITABLE_TEXT, editsOnly))
void kiv_edits_only_accessible_init(KivEditsOnlyAccessible*) {}
void kiv_edits_only_accessible_class_init(KivEditsOnlyAccessibleClass*) {}

struct KivEditsOnlyEntry {
    GtkEntry parent;
};
struct KivEditsOnlyEntryClass {
    GtkEntryClass parentClass;
};
G_DEFINE_TYPE(KivEditsOnlyEntry, kiv_edits_only_entry, GTK_TYPE_ENTRY)
void kiv_edits_only_entry_init(KivEditsOnlyEntry*) {}
void kiv_edits_only_entry_class_init(KivEditsOnlyEntryClass* type) {
    gtk_widget_class_set_accessible_type(GTK_WIDGET_CLASS(type),
                                         kiv_edits_only_accessible_get_type());
}

int main(int argc, char** argv) {
    g_set_prgname("kiv-edits-only");
    gtk_init(&argc, &argv);
    gdk_set_program_class("kiv-edits-only");
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "edits only");
    gtk_window_set_default_size(GTK_WINDOW(window), 480, 80);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    GtkWidget* entry = GTK_WIDGET(g_object_new(kiv_edits_only_entry_get_type(), nullptr));
    gtk_container_add(GTK_CONTAINER(window), entry);
    gtk_widget_show_all(window);
    gtk_widget_grab_focus(entry);
    gtk_main();
    return 0;
}
