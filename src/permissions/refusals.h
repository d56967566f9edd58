#pragma once
#include <string>
#include <string_view>

// The texts a refused call fails with; the page shows them as they are, so every caller takes
// them from here.
namespace velmora::permissions::refusal {

std::string commandNotFound(std::string_view command);    // no family implements the command
std::string commandNotAllowed(std::string_view command);  // the capability does not grant it

std::string urlNotAllowed(std::string_view url);            // http family, URL outside the scope
std::string schemeNotSupported(std::string_view scheme);    // http family, before the scope check
std::string openUrlNotAllowed(std::string_view url);        // opener
std::string forbiddenPath(std::string_view path);           // file system
std::string cannotTraverse();                               // file system, a ".." component
std::string secretNotAllowed(std::string_view name);        // credential store
std::string secretReadsClosed();                            // credential store, after close_reads

}  // namespace velmora::permissions::refusal
