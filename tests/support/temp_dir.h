// A temporary folder that tests write their fixture files into; removed afterwards.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qv::test {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string Path(const std::string& name) const { return path_ + "/" + name; }
    void WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) const;
    std::vector<uint8_t> ReadFile(const std::string& name) const;
    bool Exists(const std::string& name) const;

private:
    std::string path_;
};

// A symbolic link planted in dir at name, pointing at a file of known contents
// beside it (name + ".victim"), to show that a writer never writes through it.
class PlantedLink {
public:
    PlantedLink(const TempDir& dir, const std::string& name);
    // The victim still holds what it held, and name is still the link to it.
    bool Untouched() const;
    // The victim still holds what it held (the link itself may be gone).
    bool VictimUntouched() const;

private:
    const TempDir& dir_;
    std::string name_;
};

// Makes folder the current folder for its lifetime (for code that works with
// paths relative to the current folder).
class WorkingFolder {
public:
    explicit WorkingFolder(const std::string& folder);
    ~WorkingFolder();
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;

private:
    std::string previous_;
};

}  // namespace qv::test
