// Drops files onto the screen the way a file manager does, for the end-to-end tests: a small window offers the
// files as a text/uri-list drag source, and the pointer (through the XTEST extension, as a real mouse would)
// presses on it, moves to the given point of the screen and lets go there.
//   drop_files <x> <y> <file>...
// Exits 0 once the drop was taken, 1 when the target refused it or nothing happened within 20 s.
#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <stdio.h>
#include <stdlib.h>

static const int kSourceX = 10;
static const int kSourceY = 10;
static const int kSourceSize = 80;
static const int kSteps = 24;

struct Drop {
  char** uris;
  int target_x;
  int target_y;
  int step;
  int status;
};

static void give_uris(GtkWidget* widget, GdkDragContext* context, GtkSelectionData* data, guint info, guint time, gpointer user) {
  (void)widget, (void)context, (void)info, (void)time;
  gtk_selection_data_set_uris(data, ((struct Drop*)user)->uris);
}

static void drag_ended(GtkWidget* widget, GdkDragContext* context, gpointer user) {
  (void)widget;
  struct Drop* drop = user;
  // The target's answer is known by now: a refused drop reports failure through "drag-failed" first.
  if (drop->status != 1) drop->status = gdk_drag_context_get_selected_action(context) != 0 ? 0 : 1;
  gtk_main_quit();
}

static gboolean drag_failed(GtkWidget* widget, GdkDragContext* context, GtkDragResult result, gpointer user) {
  (void)widget, (void)context;
  fprintf(stderr, "drop_files: the drop failed (%d)\n", (int)result);
  ((struct Drop*)user)->status = 1;
  return FALSE;
}

static Display* display_of(void) { return GDK_DISPLAY_XDISPLAY(gdk_display_get_default()); }

static void pointer_to(int x, int y) {
  XTestFakeMotionEvent(display_of(), -1, x, y, CurrentTime);
  XFlush(display_of());
}

// One pointer step every 25 ms: GTK starts a drag only after the pointer moved past a threshold while pressed,
// and the target follows the motion before the release.
static gboolean move_on(gpointer user) {
  struct Drop* drop = user;
  const int start_x = kSourceX + kSourceSize / 2;
  const int start_y = kSourceY + kSourceSize / 2;
  drop->step += 1;
  if (drop->step <= kSteps) {
    pointer_to(start_x + (drop->target_x - start_x) * drop->step / kSteps, start_y + (drop->target_y - start_y) * drop->step / kSteps);
    return G_SOURCE_CONTINUE;
  }
  if (drop->step < kSteps + 8) {
    pointer_to(drop->target_x + (drop->step % 2), drop->target_y);  // small moves over the target before the drop
    return G_SOURCE_CONTINUE;
  }
  XTestFakeButtonEvent(display_of(), 1, False, CurrentTime);
  XFlush(display_of());
  return G_SOURCE_REMOVE;
}

static gboolean press(gpointer user) {
  pointer_to(kSourceX + kSourceSize / 2, kSourceY + kSourceSize / 2);
  XTestFakeButtonEvent(display_of(), 1, True, CurrentTime);
  XFlush(display_of());
  g_timeout_add(25, move_on, user);
  return G_SOURCE_REMOVE;
}

static gboolean give_up(gpointer user) {
  (void)user;
  fprintf(stderr, "drop_files: no drop within 20 s\n");
  gtk_main_quit();
  return G_SOURCE_REMOVE;
}

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  if (argc < 4) {
    fprintf(stderr, "usage: drop_files <x> <y> <file>...\n");
    return 2;
  }
  struct Drop drop = {.uris = g_new0(char*, argc - 2), .target_x = atoi(argv[1]), .target_y = atoi(argv[2]), .status = 1};
  for (int i = 3; i < argc; ++i) {
    drop.uris[i - 3] = g_filename_to_uri(argv[i], NULL, NULL);
    if (drop.uris[i - 3] == NULL) {
      fprintf(stderr, "drop_files: %s is no absolute path\n", argv[i]);
      return 2;
    }
  }
  drop.status = -1;

  GtkWidget* window = gtk_window_new(GTK_WINDOW_POPUP);
  gtk_window_move(GTK_WINDOW(window), kSourceX, kSourceY);
  gtk_window_set_default_size(GTK_WINDOW(window), kSourceSize, kSourceSize);
  GtkWidget* source = gtk_event_box_new();
  gtk_container_add(GTK_CONTAINER(source), gtk_label_new("files"));
  gtk_container_add(GTK_CONTAINER(window), source);
  GtkTargetEntry uri_list = {"text/uri-list", 0, 0};
  gtk_drag_source_set(source, GDK_BUTTON1_MASK, &uri_list, 1, GDK_ACTION_COPY);
  g_signal_connect(source, "drag-data-get", G_CALLBACK(give_uris), &drop);
  g_signal_connect(source, "drag-end", G_CALLBACK(drag_ended), &drop);
  g_signal_connect(source, "drag-failed", G_CALLBACK(drag_failed), &drop);
  gtk_widget_show_all(window);

  g_timeout_add(300, press, &drop);
  g_timeout_add_seconds(20, give_up, &drop);
  gtk_main();
  return drop.status == 0 ? 0 : 1;
}
