// Folder trees written and read whole by the tests: a map from each regular
// file's path (relative to the tree's root, with "/" separators) to its
// content.
#pragma once

#include <filesystem>
#include <map>
#include <string>

typedef std::map<std::string, std::string> FileTree;

// Writes every file of `files` below `root`, creating the folders on the way.
void write_file_tree(const std::filesystem::path &root, const FileTree &files);
// The regular files below `root` with their contents.
FileTree read_file_tree(const std::filesystem::path &root);
