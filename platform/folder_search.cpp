#include "platform/folder_search.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>

namespace qv {

std::vector<std::string> FindFilesInFolder(const std::string& folder,
                                           const std::function<bool(std::string_view)>& match) {
    std::vector<std::string> names;
    DIR* listing = ::opendir(folder.c_str());
    if (!listing)
        return names;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string_view name = entry->d_name;
        struct stat info {};
        if (match(name) && ::fstatat(::dirfd(listing), entry->d_name, &info, 0) == 0 &&
            S_ISREG(info.st_mode)) {
            names.emplace_back(name);
        }
    }
    ::closedir(listing);
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace qv
