#include "Mirel/Workspace/Devices/Model/WorkspaceDeviceClipboardMedia.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>
#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QUrl>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

#include "Mirel/Support/UUID.h"
#include "Mirel/Workspace/Devices/Model/WorkspaceScreenMediaFile.h"

namespace mirel::workspace {

namespace {

// The first line of a small /proc file, or nothing.
std::optional<std::string> clipboardStagingProcLine(const std::string& path) {
    std::ifstream file(path);
    std::string line;
    if (!file || !std::getline(file, line))
        return std::nullopt;
    return line;
}

// The start time (clock ticks after boot) of process `pid`, as /proc/<pid>/stat gives it;
// nothing when /proc has no such process. `missing` tells a process that is not there apart
// from one that could not be read.
std::optional<std::string> clipboardStagingStartTime(const std::string& pid, bool* missing) {
    struct stat status {};
    if (::stat(("/proc/" + pid).c_str(), &status) != 0) {
        if (missing)
            *missing = errno == ENOENT;
        return std::nullopt;
    }
    // A process that ended between the two looks is taken as unreadable, not as gone.
    std::ifstream file("/proc/" + pid + "/stat");
    if (!file)
        return std::nullopt;
    std::string text;
    std::getline(file, text);
    // The command name in parentheses may hold spaces: fields are counted after its end.
    const std::size_t end = text.rfind(')');
    if (end == std::string::npos)
        return std::nullopt;
    std::istringstream fields(text.substr(end + 1));
    std::string field;
    for (int index = 3; index <= 22 && fields >> field; ++index) {
        if (index == 22)
            return field;
    }
    return std::nullopt;
}

std::optional<std::string> clipboardStagingBootID() {
    auto line = clipboardStagingProcLine("/proc/sys/kernel/random/boot_id");
    if (!line)
        return std::nullopt;
    std::string hex;
    for (const char character : *line) {
        if (std::isxdigit(static_cast<unsigned char>(character)))
            hex.push_back(character);
        else if (character != '-')
            return std::nullopt;
    }
    if (hex.size() != 32)
        return std::nullopt;
    return hex;
}

// The inode number of the namespace of `kind` ("pid", "time") /proc shows for `process` ("self"
// or a pid).
std::optional<std::string> clipboardStagingNamespace(const std::string& process,
                                                     const std::string& kind) {
    std::error_code error;
    const std::string target =
        std::filesystem::read_symlink("/proc/" + process + "/ns/" + kind, error).string();
    const std::size_t open = target.find('[');
    const std::size_t close = target.rfind(']');
    if (error || open == std::string::npos || close == std::string::npos || close <= open + 1)
        return std::nullopt;
    return target.substr(open + 1, close - open - 1);
}

// This process's time namespace: "0" on a system without time namespaces, where every process
// reads start times alike.
std::optional<std::string> clipboardStagingOwnTimeNamespace() {
    std::error_code error;
    if (!std::filesystem::exists(std::filesystem::path("/proc/self/ns"), error) || error)
        return std::nullopt;
    if (!std::filesystem::is_symlink(std::filesystem::path("/proc/self/ns/time"), error) && !error)
        return std::string("0");
    return clipboardStagingNamespace("self", "time");
}

bool clipboardStagingIsDigits(std::string_view text) {
    return !text.empty() && text.size() <= 20 && std::all_of(text.begin(), text.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c));
    });
}

// Whether the process whose identity a staging folder's name carries ("<boot>-<process
// namespace>-<time namespace>-<pid>-<start>") is provably gone.
bool clipboardStagingMakerIsGone(std::string_view identity) {
    std::vector<std::string> parts;
    std::size_t from = 0;
    for (;;) {
        const std::size_t dash = identity.find('-', from);
        parts.emplace_back(identity.substr(from, dash - from));
        if (dash == std::string_view::npos)
            break;
        from = dash + 1;
    }
    if (parts.size() != 5 || parts[0].size() != 32 ||
        !std::all_of(parts.begin() + 1, parts.end(), clipboardStagingIsDigits))
        return false;
    const auto boot = clipboardStagingBootID();
    if (!boot)
        return false;
    // Every process of an earlier boot has ended.
    if (parts[0] != *boot)
        return true;
    // A process id means something only in the namespace this process sees /proc of.
    const auto ownNamespace = clipboardStagingNamespace("self", "pid");
    if (!ownNamespace || parts[1] != *ownNamespace)
        return false;
    bool missing = false;
    const auto start = clipboardStagingStartTime(parts[3], &missing);
    if (!start)
        return missing;
    // /proc shows start times shifted by the reader's time namespace: the maker's, read in
    // another, says nothing about whether it is the same process.
    const auto ownTime = clipboardStagingOwnTimeNamespace();
    if (!ownTime || parts[2] != *ownTime)
        return false;
    // The id was taken by another process since.
    return *start != parts[4];
}

// Removes the staging folder `name` of `parent` when it holds only staged files; a folder
// that is not this user's private one, or that holds anything else, is left alone.
bool clipboardStagingRemoveFolder(const std::filesystem::path& parent, const std::string& name) {
    const std::filesystem::path folder = parent / name;
    struct stat named {};
    if (::lstat(folder.c_str(), &named) != 0 || !S_ISDIR(named.st_mode) ||
        named.st_uid != ::geteuid() || (named.st_mode & 07777) != 0700)
        return false;
    const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    struct stat opened {};
    if (::fstat(descriptor, &opened) != 0 || opened.st_dev != named.st_dev ||
        opened.st_ino != named.st_ino) {
        ::close(descriptor);
        return false;
    }
    DIR* directory = ::fdopendir(descriptor);
    if (directory == nullptr) {
        ::close(descriptor);
        return false;
    }
    // stageImage makes one file; a few more are still read, anything else keeps the folder.
    constexpr std::size_t kMaximumFiles = 8;
    std::vector<std::string> files;
    bool expected = true;
    while (const dirent* entry = ::readdir(directory)) {
        const std::string_view entryName(entry->d_name);
        if (entryName == "." || entryName == "..")
            continue;
        struct stat status {};
        if (!entryName.starts_with("pasted-") || files.size() == kMaximumFiles ||
            ::fstatat(descriptor, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(status.st_mode) || status.st_uid != ::geteuid()) {
            expected = false;
            break;
        }
        files.emplace_back(entryName);
    }
    bool removed = false;
    if (expected) {
        for (const std::string& file : files)
            ::unlinkat(descriptor, file.c_str(), 0);
        // Fails, keeping the folder, when anything came into it meanwhile.
        removed = ::rmdir(folder.c_str()) == 0;
    }
    ::closedir(directory);
    return removed;
}

}  // namespace

const std::string& WorkspaceDeviceClipboardMedia::processIdentity() {
    static const std::string identity = [] {
        const auto boot = clipboardStagingBootID();
        const auto pidNamespace = clipboardStagingNamespace("self", "pid");
        const auto timeNamespace = clipboardStagingOwnTimeNamespace();
        // The process id as /proc names this process, which is how a later start looks it up.
        std::error_code error;
        const std::string pid = std::filesystem::read_symlink("/proc/self", error).string();
        if (error || !clipboardStagingIsDigits(pid))
            return std::string();
        const auto start = clipboardStagingStartTime(pid, nullptr);
        if (!boot || !pidNamespace || !timeNamespace || !start)
            return std::string();
        return *boot + "-" + *pidNamespace + "-" + *timeNamespace + "-" + pid + "-" + *start;
    }();
    return identity;
}

std::size_t WorkspaceDeviceClipboardMedia::removeAbandonedStaging(
    const std::filesystem::path& temporaryFolder, std::size_t maximumEntries) {
    const std::filesystem::path parent = temporaryFolder.empty()
                                             ? std::filesystem::path(QDir::tempPath().toStdString())
                                             : temporaryFolder;
    const std::string prefix = kStagingFolderPrefix;
    // Collected first: the folder is not changed while it is read.
    std::vector<std::string> candidates;
    std::error_code error;
    std::filesystem::directory_iterator entry(parent, error);
    for (std::size_t looked = 0;
         !error && entry != std::filesystem::directory_iterator() && looked < maximumEntries;
         entry.increment(error), ++looked) {
        std::string name = entry->path().filename().string();
        // "<prefix><identity>-XXXXXX": mkdtemp's six characters end the name.
        constexpr std::size_t kUniqueLength = 7;
        if (!name.starts_with(prefix) || name.size() <= prefix.size() + kUniqueLength ||
            name[name.size() - kUniqueLength] != '-')
            continue;
        if (clipboardStagingMakerIsGone(std::string_view(name).substr(
                prefix.size(), name.size() - prefix.size() - kUniqueLength)))
            candidates.push_back(std::move(name));
    }
    std::size_t removed = 0;
    for (const std::string& name : candidates) {
        if (clipboardStagingRemoveFolder(parent, name))
            ++removed;
    }
    return removed;
}

std::optional<WorkspaceDeviceClipboardMedia> WorkspaceDeviceClipboardMedia::current(
    const QMimeData* mimeData) {
    if (mimeData == nullptr) {
        if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            mimeData = application->clipboard()->mimeData();
    }
    if (mimeData == nullptr)
        return std::nullopt;
    if (mimeData->hasUrls()) {
        for (const QUrl& url : mimeData->urls()) {
            if (!url.isLocalFile())
                continue;
            const std::filesystem::path path(url.toLocalFile().toStdString());
            if (WorkspaceScreenMediaFile::kind(path) == scene::SceneBackgroundMediaKind::image)
                return WorkspaceDeviceClipboardMedia{File{path}};
        }
    }
    static const std::pair<const char*, const char*> kImageTypes[] = {
        {"image/png", "png"}, {"image/jpeg", "jpg"}, {"image/tiff", "tiff"}};
    for (const auto& [type, extension] : kImageTypes) {
        const QByteArray data = mimeData->data(QString::fromLatin1(type));
        if (!data.isEmpty())
            return WorkspaceDeviceClipboardMedia{ImageData{data, extension}};
    }
    if (mimeData->hasImage()) {
        const QImage image = qvariant_cast<QImage>(mimeData->imageData());
        QByteArray encoded;
        QBuffer buffer(&encoded);
        if (!image.isNull() && buffer.open(QIODevice::WriteOnly) && image.save(&buffer, "PNG"))
            return WorkspaceDeviceClipboardMedia{ImageData{encoded, "png"}};
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> WorkspaceDeviceClipboardMedia::stageImage(
    const QByteArray& data, const std::string& filenameExtension) {
    if (data.isEmpty() || filenameExtension.empty() ||
        filenameExtension.find('/') != std::string::npos || filenameExtension.find('.') == 0)
        return std::nullopt;
    // Without an identity the folder has the older name, which no later start removes.
    const std::string& identity = processIdentity();
    std::string pattern =
        (std::filesystem::path(QDir::tempPath().toStdString()) / kStagingFolderPrefix).string() +
        (identity.empty() ? std::string() : identity + "-") + "XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    // mkdtemp makes the folder with mode 0700, so no other user can look into it.
    if (::mkdtemp(buffer.data()) == nullptr)
        return std::nullopt;
    const std::filesystem::path folder(buffer.data());
    const std::filesystem::path file =
        folder / ("pasted-" + support::makeLowercaseUUIDString() + "." + filenameExtension);
    const int descriptor =
        ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    bool written = descriptor >= 0;
    if (written) {
        const char* bytes = data.constData();
        qsizetype remaining = data.size();
        while (remaining > 0) {
            const ssize_t count = ::write(descriptor, bytes, static_cast<size_t>(remaining));
            if (count < 0 && errno == EINTR)
                continue;
            if (count <= 0) {
                written = false;
                break;
            }
            bytes += count;
            remaining -= count;
        }
        if (::close(descriptor) != 0)
            written = false;
    }
    if (!written) {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        return std::nullopt;
    }
    return file;
}

bool WorkspaceDeviceClipboardMedia::isStagedImage(const std::filesystem::path& file) {
    const std::filesystem::path folder = file.parent_path();
    return folder.parent_path() ==
               std::filesystem::path(QDir::tempPath().toStdString()).lexically_normal() &&
           folder.filename().string().starts_with(kStagingFolderPrefix) &&
           file.filename().string().starts_with("pasted-");
}

void WorkspaceDeviceClipboardMedia::removeStagedImage(const std::filesystem::path& file) {
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
    if (isStagedImage(file))
        std::filesystem::remove(file.parent_path(), ignored);
}

}  // namespace mirel::workspace
