// The file: URL of a folder, for handing a mod resource's folder to the
// desktop's file manager. launcher_directory_url checks the folder first
// (valid UTF-8, an absolute form, an existing directory) and says why it
// cannot be opened; launcher_directory_path_url only spells the URL.
#pragma once

#include <filesystem>
#include <string>

// The URL of the folder `path` (UTF-8): true with `url` set, or false with
// `url` empty and `error` saying why ("No folder selected.", "Invalid folder
// path: ...", the system's text for a path it cannot read, "The selected
// folder does not exist." for anything that is not a directory). Both texts
// are emptied first; only a failure sets `error`.
bool launcher_directory_url(const char *path, std::string &url, std::string &error);

// The file: URL of `path`: its lexically normal form with "\" read as "/",
// "file://" before a network path (one that starts with two slashes or
// backslashes), "file://" before any other path starting with "/", and
// "file:///" before the rest (a drive path such as C:/Games, or an empty
// path). Every byte but ASCII letters and digits, "-", ".", "_", "~", "/"
// and a drive colon (":" at index 1 before a "/") is percent-encoded.
std::string launcher_directory_path_url(const std::filesystem::path &path);
