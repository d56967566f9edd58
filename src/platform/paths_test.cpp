#include "platform/paths.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

void setDownloads(const fs::path& config, const std::string& folder) {
  std::ofstream(config / "user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"$HOME/" << folder << "\"\n";
}

}  // namespace

// GLib lets only the main loop's thread reload the user's folder settings; a worker reads what
// was loaded there, and the main thread still sees a change the user made.
TEST(Paths, OnlyTheMainThreadReloadsTheUserFolders) {
  char tmpl[] = "/tmp/velmora-paths-XXXXXX";
  const fs::path home = mkdtemp(tmpl);
  const fs::path config = home / ".config";
  fs::create_directories(config);
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);

  GMainContext* mainContext = g_main_context_default();
  ASSERT_TRUE(g_main_context_acquire(mainContext));
  setDownloads(config, "First");
  EXPECT_EQ(velmora::platform::downloadsDir(), home / "First");

  setDownloads(config, "Second");
  fs::path seenByWorker;
  std::thread([&] { seenByWorker = velmora::platform::downloadsDir(); }).join();
  EXPECT_EQ(seenByWorker, home / "First");
  EXPECT_EQ(velmora::platform::downloadsDir(), home / "Second");
  g_main_context_release(mainContext);
  fs::remove_all(home);
}
