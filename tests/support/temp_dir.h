// A scratch folder for tests that need real files; removed with everything in it.
#pragma once

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unistd.h>

class TempDir {
  public:
    // A folder of a new random name, for the owner only; create_directory makes none that
    // exists already. (No mkdtemp: Windows has none.)
    TempDir() {
        std::random_device seed;
        std::mt19937_64 random((std::uint64_t{seed()} << 32) | seed());
        const std::filesystem::path base = std::filesystem::temp_directory_path();
        for (int attempt = 0; attempt < 100; ++attempt) {
            char name[32];
            std::snprintf(name, sizeof name, "tally-%016llx",
                          static_cast<unsigned long long>(random()));
            if (std::filesystem::create_directory(base / name)) {
                path_ = base / name;
                std::filesystem::permissions(path_, std::filesystem::perms::owner_all);
                return;
            }
        }
        throw std::runtime_error("no scratch folder could be made in " + base.string());
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }

    // Writes the bytes unchanged into the file `name` (folders below are created) and
    // returns its full path.
    std::string write(std::string_view name, std::string_view bytes) const {
        const std::filesystem::path file = path_ / name;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out) throw std::runtime_error("cannot write " + file.string());
        return file.string();
    }

    // The bytes of the file `name`; empty when there is none.
    std::string read(std::string_view name) const {
        std::ifstream in(path_ / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    // A new file `name` open for writing only: a descriptor whose reads fail, on every
    // system. The caller closes it.
    int openWriteOnly(std::string_view name) const {
        const int fd = ::open((path_ / name).string().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0) throw std::runtime_error("cannot create " + (path_ / name).string());
        return fd;
    }

  private:
    std::filesystem::path path_;
};
