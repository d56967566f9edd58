#include "paths.h"

#include <glib.h>
#include <sys/stat.h>

namespace velmora::platform {
namespace {

std::filesystem::path ensure(std::filesystem::path dir) {
  g_mkdir_with_parents(dir.c_str(), 0700);
  return dir;
}

}  // namespace

std::filesystem::path localDataDir(std::string_view id) { return ensure(std::filesystem::path(g_get_user_data_dir()) / id); }
std::filesystem::path roamingDataDir(std::string_view id) { return ensure(std::filesystem::path(g_get_user_config_dir()) / id); }
std::filesystem::path cacheDir(std::string_view id) { return ensure(std::filesystem::path(g_get_user_cache_dir()) / id); }

std::filesystem::path downloadsDir() {
  // GLib caches user-dirs.dirs for the process; reload so a folder the user just set counts.
  // The reload is for the thread that runs the main loop only (GLib allows no other): worker
  // threads read the folder as last loaded there.
  if (g_main_context_is_owner(g_main_context_default())) g_reload_user_special_dirs_cache();
  if (const char* dir = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD); dir && *dir) return dir;
  return std::filesystem::path(g_get_home_dir()) / "Downloads";
}

}  // namespace velmora::platform
