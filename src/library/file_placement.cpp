#include "library/file_placement.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <unistd.h>

namespace veltrane {
namespace {

constexpr int kSiblingNameTries = 100;

std::string RandomSuffix() {
    static std::mt19937 generator{std::random_device{}()};
    static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::uniform_int_distribution<int> pick(0, sizeof kDigits - 2);
    std::string suffix(8, '0');
    for (char& c : suffix)
        c = kDigits[pick(generator)];
    return suffix;
}

// O_EXCL makes the call fail rather than open a file that is there; the kernel applies the
// umask to the 0666 asked for.
int CreateExclusive(const std::string& path) {
    return open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
}

// Without hard links: claim the name with an empty file that only this call can have made, then
// rename the finished file over that claim. A file that is there already makes the claim fail
// and is kept.
bool ClaimAndRename(const std::string& made, const std::string& path) {
    const int fd = CreateExclusive(path);
    if (fd < 0)
        return errno == EEXIST;
    close(fd);
    if (std::rename(made.c_str(), path.c_str()) == 0)
        return true;
    unlink(path.c_str());
    return false;
}

} // namespace

std::string CreateSiblingFile(const std::string& path) {
    for (int i = 0; i < kSiblingNameTries; ++i) {
        std::string name = path + ".new-" + RandomSuffix();
        const int fd = CreateExclusive(name);
        if (fd >= 0) {
            close(fd);
            return name;
        }
        if (errno != EEXIST)
            break;
    }
    return {};
}

bool PlaceWithoutReplacing(const std::string& made, const std::string& path,
                           HardLinkCall hardLink) {
    // link() never replaces a file, and the name appears with the whole file behind it.
    const int linked = (hardLink ? hardLink : ::link)(made.c_str(), path.c_str());
    const bool placed = linked == 0 || errno == EEXIST || ClaimAndRename(made, path);
    unlink(made.c_str());
    return placed && access(path.c_str(), F_OK) == 0;
}

} // namespace veltrane
