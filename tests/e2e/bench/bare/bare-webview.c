// The platform's own figure for the start-up benchmark: a GTK3 window with one WebKitGTK view
// that loads a small sign-in page from memory and prints the page's marks on stdout.
// Usage: bare-webview <profile dir> <page.html>
#include <gtk/gtk.h>
#include <stdio.h>
#include <webkit2/webkit2.h>

// Runs on the main loop for each message the page posts. The JSON string is owned here and freed
// after printing; a value with no JSON form prints as null.
static void on_marks(WebKitUserContentManager *ucm, WebKitJavascriptResult *result, gpointer data) {
  (void)ucm;
  (void)data;
  JSCValue *value = webkit_javascript_result_get_js_value(result);
  char *json = jsc_value_to_json(value, 0);
  printf("MARKS %s\n", json ? json : "null");
  // Piped stdout is block-buffered, and the process stays in gtk_main, so an unflushed line could
  // wait until exit.
  fflush(stdout);
  g_free(json);
}

int main(int argc, char **argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: %s <profile dir> <page.html>\n", argv[0]);
    return 2;
  }
  gtk_init(&argc, &argv);
  char *html = NULL;
  if (!g_file_get_contents(argv[2], &html, NULL, NULL)) return 1;
  char *cache = g_build_filename(argv[1], "cache", NULL);
  WebKitWebsiteDataManager *data = webkit_website_data_manager_new("base-data-directory", argv[1],
                                                                   "base-cache-directory", cache, NULL);
  WebKitWebContext *context = webkit_web_context_new_with_website_data_manager(data);
  WebKitUserContentManager *ucm = webkit_user_content_manager_new();
  // The signal detail must equal the name registered below. Connecting first means no message can
  // arrive without a listener, and both steps precede the load so the page's script finds the
  // handler.
  g_signal_connect(ucm, "script-message-received::marks", G_CALLBACK(on_marks), NULL);
  webkit_user_content_manager_register_script_message_handler(ucm, "marks");
  GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
  // Both properties can be set only at construction, so the view is built with g_object_new.
  GtkWidget *view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", ucm, NULL));
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  gtk_widget_show_all(window);
  // The markup comes from memory; the URL only gives the page its origin and a base for relative
  // links.
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), html, "http://localhost/");
  gtk_main();
  g_free(html);
  g_free(cache);
  return 0;
}
