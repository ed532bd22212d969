// Temporary folders and file helpers for the host tests.
#include "support/host_files.h"

#include "platform/platform_temporary.h"

#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

TempDir::TempDir() {
    char pattern[] = "/tmp/corvath_host_XXXXXX";
    // mkdtemp replaces the Xs with a new folder's name; if it fails, path_ stays empty.
    if (mkdtemp(pattern)) path_ = pattern;
    // mkdtemp makes the folder readable by its owner only (mode 0700), and this widens it to 0755.
    chmod(path_.c_str(), 0755); // reachable for a probe run as nobody
}

TempDir::~TempDir() {
    std::error_code ignored;
    // Owner permissions are added back on the root first, so a folder whose permissions a test
    // removed can still be deleted; any errors are ignored.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}

void write_text_file(const std::string &path, const std::string &text) {
    // Binary mode means the text is written byte for byte, with no newline translation.
    std::ofstream file(path, std::ios::binary);
    file << text;
}

std::string read_text_file(const std::string &path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    // A file that cannot be opened reads as an empty string.
    return text.str();
}

bool file_exists(const std::string &path) {
    struct stat info;
    // Success means something exists at the path, a folder as well as a file.
    return stat(path.c_str(), &info) == 0;
}

std::set<std::string> folder_entries(const std::string &path) {
    std::set<std::string> names;
    if (DIR *dir = opendir(path.c_str())) {
        while (dirent *entry = readdir(dir))
            if (entry->d_name[0] != '.') names.insert(entry->d_name);
        closedir(dir);
    }
    return names;
}

std::multiset<std::string> temporaries_in(const std::string &path) {
    std::multiset<std::string> targets;
    if (DIR *dir = opendir(path.c_str())) {
        char target[256];
        while (dirent *entry = readdir(dir))
            if (platform_temporary_target(entry->d_name, target, sizeof(target)))
                targets.insert(target);
        closedir(dir);
    }
    return targets;
}

std::string host_probe_path() {
    return std::string(CORVATH_BINARY_DIR) + "/tests/corvath_host_probe";
}

void copy_program(const std::string &from, const std::string &to) {
    std::error_code failed;
    // A failed copy is only kept in `failed` and not reported; chmod still runs on the target.
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, failed);
    chmod(to.c_str(), 0755);
}

std::string copy_host_probe(const std::string &folder, const std::string &name) {
    std::string target = folder + "/" + name;
    // This overload has no error_code, so a failed copy throws std::filesystem::filesystem_error.
    std::filesystem::copy_file(host_probe_path(), target,
                               std::filesystem::copy_options::overwrite_existing);
    chmod(target.c_str(), 0755);
    return target;
}
