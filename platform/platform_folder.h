// Folder listing of the platform: the names of a folder's entries in the
// order the operating system returns them.
//
// This stands in for the "every entry of the folder" enumeration the program
// was designed against; on this system it is opendir/readdir, and like that
// enumeration it includes "." and "..".
#pragma once

// Called with each entry's name; return false to stop the listing.
typedef bool (*PlatformFolderEntry)(const char *name, void *context);

// Lists the entries of `path`. False when the folder cannot be opened
// (nothing is listed then).
bool platform_list_folder(const char *path, PlatformFolderEntry entry, void *context);

// True when `path` names an existing folder (links followed).
bool platform_is_folder(const char *path);
