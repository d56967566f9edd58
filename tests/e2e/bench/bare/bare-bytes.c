// The platform's own figure for the HTTP benchmark: a GTK3 window with one WebKitGTK view whose
// custom scheme serves a page and pattern bytes from memory. The page times its own cases and
// sends the figures back through a script message, printed on stdout as one line.
// Usage: bare-bytes <profile dir> <page.html> <bytes>
#include <gtk/gtk.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <webkit2/webkit2.h>

static char *page_html;
static gsize page_len;
// The bytes exist once, before the page starts: a request costs only what WebKit does with it.
static guint8 *pattern;
static gsize pattern_len;

static void finish(WebKitURISchemeRequest *request, GBytes *bytes, const char *type) {
  GInputStream *stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse *response = webkit_uri_scheme_response_new(stream, (gint64)g_bytes_get_size(bytes));
  webkit_uri_scheme_response_set_content_type(response, type);
  // As the app's bridge replies: nothing is kept in a cache.
  SoupMessageHeaders *headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", type);
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

static void on_request(WebKitURISchemeRequest *request, gpointer data) {
  (void)data;
  const char *path = webkit_uri_scheme_request_get_path(request);
  const char *uri = webkit_uri_scheme_request_get_uri(request);
  if (g_strcmp0(path, "/bytes") == 0) {
    // ?size=N&at=M: N bytes of the pattern from offset M.
    const char *q = strchr(uri, '?');
    gsize size = 0, at = 0;
    if (q) {
      const char *s = strstr(q, "size="), *a = strstr(q, "at=");
      if (s) size = strtoull(s + 5, NULL, 10);
      if (a) at = strtoull(a + 3, NULL, 10);
    }
    if (at > pattern_len) at = pattern_len;
    if (size > pattern_len - at) size = pattern_len - at;
    finish(request, g_bytes_new_static(pattern + at, size), "application/octet-stream");
    return;
  }
  finish(request, g_bytes_new_static(page_html, page_len), "text/html");
}

static void on_result(WebKitUserContentManager *ucm, WebKitJavascriptResult *result, gpointer data) {
  (void)ucm;
  (void)data;
  char *json = jsc_value_to_json(webkit_javascript_result_get_js_value(result), 0);
  printf("RESULT %s\n", json ? json : "null");
  fflush(stdout);
  g_free(json);
}

int main(int argc, char **argv) {
  if (argc < 4) {
    fprintf(stderr, "usage: %s <profile dir> <page.html> <bytes>\n", argv[0]);
    return 2;
  }
  gtk_init(&argc, &argv);
  if (!g_file_get_contents(argv[2], &page_html, &page_len, NULL)) return 1;
  pattern_len = strtoull(argv[3], NULL, 10);
  pattern = g_malloc(pattern_len);
  for (gsize i = 0; i < pattern_len; ++i) pattern[i] = (guint8)(i % 251);

  char *cache = g_build_filename(argv[1], "cache", NULL);
  WebKitWebsiteDataManager *store = webkit_website_data_manager_new("base-data-directory", argv[1],
                                                                    "base-cache-directory", cache, NULL);
  WebKitWebContext *context = webkit_web_context_new_with_website_data_manager(store);
  webkit_web_context_register_uri_scheme(context, "bare", on_request, NULL, NULL);
  WebKitSecurityManager *security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "bare");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "bare");

  WebKitUserContentManager *ucm = webkit_user_content_manager_new();
  g_signal_connect(ucm, "script-message-received::result", G_CALLBACK(on_result), NULL);
  webkit_user_content_manager_register_script_message_handler(ucm, "result");
  GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
  GtkWidget *view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", ucm, NULL));
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  gtk_widget_show_all(window);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "bare://localhost/index.html");
  gtk_main();
  g_free(pattern);
  g_free(page_html);
  g_free(cache);
  return 0;
}
