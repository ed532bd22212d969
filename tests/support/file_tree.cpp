// Folder trees written and read whole (see file_tree.h).
#include "support/file_tree.h"

#include "support/host_files.h"

namespace fs = std::filesystem;

void write_file_tree(const fs::path &root, const FileTree &files) {
    for (const auto &[path, content] : files) {
        // create_directories is called once per file and quietly succeeds when the folder already
        // exists, so several files in one folder need no special handling.
        fs::create_directories((root / path).parent_path());
        write_text_file((root / path).string(), content);
    }
}

FileTree read_file_tree(const fs::path &root) {
    FileTree files;
    for (const auto &item : fs::recursive_directory_iterator(root))
        if (item.is_regular_file())
            files[item.path().lexically_relative(root).generic_string()] =
                read_text_file(item.path().string());
    return files;
}
