/*
 * Wraps a libzip archive so EPUB entries are read under fixed limits. Open checks the whole
 * archive before any entry is read: the entry count, every name, and zip-level encryption. Read
 * then bounds each entry by its declared size, the caller's limit and an inflation ratio. A
 * running total kept in State is shared by every Read on the same archive.
 */
#include "localbook/epub_archive.h"

#include <algorithm>
#include <zip.h>

namespace veltrane::localbook {

bool SafeEntryName(const std::string& name) {
    if (name.empty() || name.front() == '/' || name.find('\\') != std::string::npos ||
        name.find('\0') != std::string::npos)
        return false;
    std::size_t start = 0;
    // Checks each slash-separated component, an empty last one included, so "a/../b" and ".." are
    // refused while "a..b" passes.
    while (start <= name.size()) {
        std::size_t end = name.find('/', start);
        if (end == std::string::npos)
            end = name.size();
        if (name.compare(start, end - start, "..") == 0)
            return false;
        start = end + 1;
    }
    return true;
}

struct EpubArchive::State {
    zip_t* archive = nullptr;
    std::size_t totalRead = 0;
    // zip_discard closes the archive without writing anything back.
    ~State() {
        if (archive)
            zip_discard(archive);
    }
};

EpubArchive::EpubArchive() : state_(std::make_unique<State>()) {}
EpubArchive::~EpubArchive() = default;

bool EpubArchive::Open(const std::string& path, std::string& error) {
    int code = 0;
    // ZIP_CHECKCONS asks libzip for extra consistency checks on the archive's structure when it
    // opens.
    state_->archive = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (!state_->archive) {
        zip_error_t why;
        zip_error_init_with_code(&why, code);
        error =
            "不是有效的 EPUB（zip 文件无法读取：" + std::string(zip_error_strerror(&why)) + "）";
        zip_error_fini(&why);
        return false;
    }
    const zip_int64_t entries = zip_get_num_entries(state_->archive, 0);
    // A negative count is a libzip failure and is refused with the same message.
    if (entries < 0 || static_cast<std::size_t>(entries) > kMaxEpubEntries) {
        error = "EPUB 的条目过多（" + std::to_string(entries) + "），拒绝导入";
        return false;
    }
    for (zip_int64_t k = 0; k < entries; ++k) {
        zip_stat_t stat;
        // An entry whose stat fails is skipped here; Read reports it only if that entry is asked
        // for.
        if (zip_stat_index(state_->archive, static_cast<zip_uint64_t>(k), 0, &stat) != 0)
            continue;
        // A missing name is checked as the empty string, which SafeEntryName refuses.
        const std::string name = stat.name ? stat.name : "";
        if (!SafeEntryName(name)) {
            error = "EPUB 含有指向包外的路径（" + name + "），拒绝导入";
            return false;
        }
        if ((stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && stat.encryption_method != ZIP_EM_NONE) {
            error = "EPUB 已加密（" + name + "），无法导入";
            return false;
        }
    }
    return true;
}

bool EpubArchive::Has(const std::string& name) const {
    return state_->archive && zip_name_locate(state_->archive, name.c_str(), 0) >= 0;
}

std::optional<std::string> EpubArchive::Read(const std::string& name, std::string& error,
                                             std::size_t limit) {
    const zip_int64_t index =
        state_->archive ? zip_name_locate(state_->archive, name.c_str(), 0) : -1;
    zip_stat_t stat;
    if (index < 0 || zip_stat_index(state_->archive, static_cast<zip_uint64_t>(index), 0, &stat)) {
        error = "EPUB 缺少 " + name;
        return std::nullopt;
    }
    const auto compressed = static_cast<std::size_t>(stat.comp_size);
    const auto declared = static_cast<std::size_t>(stat.size);
    // Both checks use the declared size before any byte is inflated; the total counts only entries
    // that were read in full.
    if (declared > limit || state_->totalRead + declared > kMaxEpubTotalBytes) {
        error = "EPUB 的 " + name + " 过大，拒绝导入";
        return std::nullopt;
    }
    // Only entries over 1 MiB face the ratio, so small files that compress well still pass: 2 MiB
    // declared from 1 KiB compressed is a ratio of 2048 and is refused, and a zero compressed size
    // counts as one.
    if (declared > 1024 * 1024 && declared / std::max<std::size_t>(compressed, 1) > kMaxInflation) {
        error = "EPUB 的 " + name + " 是压缩炸弹（解压后膨胀超过 1000 倍），拒绝导入";
        return std::nullopt;
    }
    zip_file_t* file = zip_fopen_index(state_->archive, static_cast<zip_uint64_t>(index), 0);
    if (!file) {
        error = "EPUB 的 " + name + " 无法读取：" + zip_strerror(state_->archive);
        return std::nullopt;
    }
    // Never more than the declared size plus one byte: an entry that lies about its size stops
    // here instead of filling memory.
    std::string bytes;
    char buffer[64 * 1024];
    bool failed = false;
    for (;;) {
        const zip_int64_t n = zip_fread(file, buffer, sizeof buffer);
        // A negative count is a read error reported by libzip.
        if (n < 0) {
            failed = true;
            break;
        }
        if (n == 0)
            break;
        bytes.append(buffer, static_cast<std::size_t>(n));
        // Stops at the first chunk that goes past the declared size or the limit, so memory stays
        // within one buffer of either.
        if (bytes.size() > declared || bytes.size() > limit) {
            failed = true;
            break;
        }
    }
    zip_fclose(file);
    if (failed) {
        error = "EPUB 的 " + name + " 已损坏或与其声明的大小不符，拒绝导入";
        return std::nullopt;
    }
    // Only a complete read adds to the total.
    state_->totalRead += bytes.size();
    return bytes;
}

} // namespace veltrane::localbook
