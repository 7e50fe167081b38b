// A fresh folder under $TMPDIR (or /tmp) for one POSIX test, removed with all it holds; its
// sorted listing shows any temporary file a save left behind. Test thread only.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <dirent.h>
#include <ftw.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

class ScratchFolder {
  public:
    ScratchFolder() {
        const char* const base = std::getenv("TMPDIR");
        std::string pattern = std::string(base != nullptr ? base : "/tmp") + "/scratch-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) {
            ADD_FAILURE() << "cannot make " << pattern;
        }
        folder = pattern;
    }
    ~ScratchFolder() {
        const auto remove = [](const char* path, const struct stat*, int, struct FTW*) {
            return std::remove(path);
        };
        EXPECT_EQ(nftw(folder.c_str(), remove, 16, FTW_DEPTH | FTW_PHYS), 0);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::string& path() const { return folder; }
    std::string at(const std::string& name) const { return folder + "/" + name; }

    // The names in the folder, sorted, "." and ".." left out.
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        DIR* const directory = opendir(folder.c_str());
        if (directory == nullptr) {
            ADD_FAILURE() << "cannot list " << folder;
            return names;
        }
        while (const dirent* entry = readdir(directory)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") {
                names.push_back(name);
            }
        }
        closedir(directory);
        std::sort(names.begin(), names.end());
        return names;
    }

  private:
    std::string folder;
};
