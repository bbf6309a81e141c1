#include "tests/support/temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace qv::test {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qvtest-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

void TempDir::WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) const {
    std::ofstream out(Path(name), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write fixture " + name);
}

std::vector<uint8_t> TempDir::ReadFile(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + name);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool TempDir::Exists(const std::string& name) const {
    return std::filesystem::exists(Path(name));
}

namespace {
const std::vector<uint8_t> VictimBytes = {'n', 'o', 't', ' ', 'y', 'o', 'u', 'r', 's'};
}

PlantedLink::PlantedLink(const TempDir& dir, const std::string& name) : dir_(dir), name_(name) {
    dir.WriteFile(name + ".victim", VictimBytes);
    std::filesystem::create_symlink(dir.Path(name + ".victim"), dir.Path(name));
}

bool PlantedLink::Untouched() const {
    std::error_code error;
    return std::filesystem::is_symlink(dir_.Path(name_), error) &&
           std::filesystem::read_symlink(dir_.Path(name_), error) == dir_.Path(name_ + ".victim") &&
           VictimUntouched();
}

bool PlantedLink::VictimUntouched() const {
    return dir_.ReadFile(name_ + ".victim") == VictimBytes;
}

WorkingFolder::WorkingFolder(const std::string& folder)
    : previous_(std::filesystem::current_path().string()) {
    std::filesystem::current_path(folder);
}

WorkingFolder::~WorkingFolder() {
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
}

}  // namespace qv::test
