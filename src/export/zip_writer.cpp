#include "export/zip_writer.h"

#include <zip.h>

namespace veltrane {
namespace {

bool AddEntry(zip_t* archive, const ZipEntry& entry) {
    // The entry's bytes outlive the archive: libzip reads them when it is closed.
    zip_source_t* source = zip_source_buffer(archive, entry.bytes.data(), entry.bytes.size(), 0);
    if (!source)
        return false;
    const zip_int64_t index =
        zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
    if (index < 0) {
        zip_source_free(source);
        return false;
    }
    const zip_int32_t method = entry.stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE;
    return zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), method, 0) == 0;
}

// Reads the whole of a closed in-memory archive.
std::optional<std::string> ContentOf(zip_source_t* buffer) {
    if (zip_source_open(buffer) != 0)
        return std::nullopt;
    std::string content;
    char chunk[64 * 1024];
    zip_int64_t n;
    while ((n = zip_source_read(buffer, chunk, sizeof chunk)) > 0)
        content.append(chunk, static_cast<size_t>(n));
    zip_source_close(buffer);
    if (n < 0)
        return std::nullopt;
    return content;
}

} // namespace

std::optional<std::string> ZipArchive(const std::vector<ZipEntry>& entries) {
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, nullptr);
    if (!buffer)
        return std::nullopt;
    zip_source_keep(buffer); // the archive's close would free it; its content is read after
    zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, nullptr);
    bool ok = archive != nullptr;
    for (size_t i = 0; ok && i < entries.size(); ++i)
        ok = AddEntry(archive, entries[i]);
    ok = ok && zip_close(archive) == 0;
    if (archive && !ok)
        zip_discard(archive); // only a failed close leaves the archive open
    std::optional<std::string> bytes = ok ? ContentOf(buffer) : std::nullopt;
    zip_source_free(buffer);
    return bytes;
}

} // namespace veltrane
