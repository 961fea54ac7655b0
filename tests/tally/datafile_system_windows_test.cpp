// How the reader opens a data file on Windows: names are UTF-8 and reach the system as
// UTF-16; the descriptor is read-only, binary and not inherited.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <io.h>
#include <string>
#include <windows.h>

#include "canned_input.h"
#include "support/temp_dir.h"
#include "tally/reader/datafile.h"

namespace {

using namespace tally;

class DataFileSystem : public ::testing::Test {
  protected:
    void TearDown() override { closeDataFile(F); }

    // A file named by UTF-8, made through the wide-character functions; the name the
    // dialogue would get for it is returned.
    std::string file(std::string_view utf8Name, std::string_view bytes) {
        const std::filesystem::path path = dir.path() / u8(utf8Name);
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return folder() + "\\" + std::string(utf8Name);
    }
    static std::filesystem::path u8(std::string_view utf8) {
        return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
    }
    std::string folder() const {
        const std::u8string name = dir.path().u8string();
        return std::string(name.begin(), name.end());
    }
    // The Loki count of the first record of the named file, or -1 when it is missing.
    int firstCount(const std::string& name) {
        openDataFile(F, name, noInput);
        const int error = fetchError(F);
        if (error != kNoError) {
            EXPECT_EQ(error, kFileNotFound) << name;
            return -1;
        }
        const TElem e = readRecord(F);
        EXPECT_EQ(fetchError(F), kNoError) << name;
        closeDataFile(F);
        return e.Loki;
    }

    TempDir dir;
    CannedInput noInput;
    DataFile F;
};

TEST_F(DataFileSystem, Utf8NamesOpenTheirFiles) {
    struct Case {
        const char* name; // UTF-8
        int count;
    };
    const Case cases[] = {
        {"Gy\xC5\x91r.txt", 1},                              // o double acute: not in cp1252
        {"Kecskem\xC3\xA9t.txt", 2},                         // e acute
        {"Sz\xC3\xA9kesfeh\xC3\xA9rv\xC3\xA1r/adat.txt", 3}, // an accented folder
        {"\xE2\x82\xAC \xF0\x9F\x98\x80.txt", 4},            // euro sign, beyond the BMP
    };
    for (const Case& c : cases) {
        const std::string name = file(c.name, std::to_string(c.count) + " 0 City\r\n");
        EXPECT_EQ(firstCount(name), c.count) << c.name;
        std::string slashes = name;
        for (char& ch : slashes)
            if (ch == '\\') ch = '/';
        EXPECT_EQ(firstCount(slashes), c.count) << "with '/': " << c.name;
    }
}

// á.txt exists. Its name in Latin-1 or code page 852, a cut or overlong sequence or a
// surrogate's bytes name no file, even where the system's ANSI code page would map them.
TEST_F(DataFileSystem, NamesThatAreNoUtf8AreMissing) {
    ASSERT_EQ(firstCount(file("\xC3\xA1.txt", "7 0 A\n")), 7);
    const char* invalid[] = {"\xE1.txt", "\xA0.txt", "\xC3.txt", "\xC0\xA1.txt",
                             "\xED\xA0\x80.txt"};
    for (const char* name : invalid)
        EXPECT_EQ(firstCount(folder() + "\\" + name), -1) << "byte " << int(std::uint8_t(name[0]));
}

TEST_F(DataFileSystem, FoldersAreMissing) {
    file("Szeged/adat.txt", "1 2 A\n");
    EXPECT_EQ(firstCount(folder() + "\\Szeged"), -1);
    EXPECT_EQ(firstCount(folder() + "/Szeged/"), -1);
    EXPECT_EQ(firstCount(folder()), -1);
}

TEST_F(DataFileSystem, DescriptorIsReadOnlyBinaryAndNotInherited) {
    openDataFile(F, file("ro.txt", "1 2 A\r\n"), noInput);
    ASSERT_EQ(fetchError(F), kNoError);
    const int fd = F.fd;
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::_write(fd, "x", 1), -1) << "writable";
    EXPECT_EQ(::_setmode(fd, _O_BINARY), _O_BINARY) << "opened in text mode";
    const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
    DWORD flags = 0;
    ASSERT_TRUE(::GetHandleInformation(handle, &flags));
    EXPECT_EQ(flags & HANDLE_FLAG_INHERIT, 0u);
    closeDataFile(F);
    EXPECT_FALSE(F.isOpen);
    EXPECT_FALSE(::GetHandleInformation(handle, &flags)) << "the handle is still open";
}

} // namespace
