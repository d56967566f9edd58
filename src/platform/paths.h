#pragma once
#include <filesystem>
#include <string_view>

namespace velmora::platform {
// Per-user folders named by the identifier (the Linux places of the local and roaming
// application-data folders), created on first use with mode 0700.
std::filesystem::path localDataDir(std::string_view identifier);    // $XDG_DATA_HOME/<id>
std::filesystem::path roamingDataDir(std::string_view identifier);  // $XDG_CONFIG_HOME/<id>
std::filesystem::path cacheDir(std::string_view identifier);        // $XDG_CACHE_HOME/<id>
// The user's Downloads folder: the XDG download dir, else $HOME/Downloads. Not created here.
// Re-reads the user's folder settings only on the thread that runs the main loop.
std::filesystem::path downloadsDir();
}  // namespace velmora::platform
