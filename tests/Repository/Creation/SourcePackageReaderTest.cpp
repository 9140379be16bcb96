/*
 * Exercises the static functions of SourcePackageReader on a small package that is built anew for
 * each test. The tests follow the route of an import: a URL becomes a package path, the folder is
 * checked, its document is read, asset URIs are resolved inside Assets, and a resolved file is
 * opened. Refusals must arrive as ProjectOperationFailure, and several tests also compare its code
 * or message.
 */
#include "Mirel/Repository/Creation/SourcePackageReader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "Mirel/Scene/Project/ProjectOperationFailure.h"
#include "Mirel/Support/FileOperationFailure.h"
#include "Repository/RepositoryTestLibrary.h"

namespace mirel::repository {
namespace {

namespace fs = std::filesystem;
using scene::ProjectOperationFailure;
using testing::RepositoryTestLibrary;
using Code = ProjectOperationFailure::Code;

class SourcePackageReaderTest : public ::testing::Test {
protected:
    SourcePackageReaderTest() {
        fs::create_directories(package_ / "Assets");
        RepositoryTestLibrary::writeText(package_ / "project.json", "{}");
        RepositoryTestLibrary::writeText(package_ / "Assets/file.png", "bytes");
        RepositoryTestLibrary::writeText(temporary_.path() / "outside.png", "outside");
    }

    // Gives the code of the refusal, or nothing when the document was read, so a wrongly accepted
    // document differs from every expected code. Another exception type is not caught here and
    // fails the test.
    std::optional<Code> documentFailure() const {
        try {
            SourcePackageReader::readSourceDocument(package_);
        } catch (const ProjectOperationFailure& failure) {
            return failure.code;
        }
        return std::nullopt;
    }

    // The order of these fields matters: package_ is built from temporary_ and assets_ from
    // package_, before the constructor body uses them.
    mirel::testing::TemporaryDirectory temporary_;
    // The capitals count: this folder must pass validation, so the extension has to match in
    // capitals as well.
    fs::path package_ = temporary_.path() / "Scene.MIREL";
    fs::path assets_ = package_ / "Assets";
};

TEST_F(SourcePackageReaderTest, ReadsFileURLsAndPlainPaths) {
    // The trailing slash is part of the expectation, since fs::path values that differ in it are
    // unequal.
    EXPECT_EQ(SourcePackageReader::pathFromFileURL("file:///home/a/My%20Scene.mirel/"),
              fs::path("/home/a/My Scene.mirel/"));
    EXPECT_EQ(SourcePackageReader::pathFromFileURL("FILE://localhost/p.mirel"),
              fs::path("/p.mirel"));
    EXPECT_EQ(SourcePackageReader::pathFromFileURL("/plain/p.mirel"), fs::path("/plain/p.mirel"));
    // An escaped NUL would cut the path short in a system call, so it is refused like the
    // malformed escape before it.
    for (const char* url : {"https://host/p.mirel", "file://otherhost/p.mirel", "relative.mirel",
                            "file:///bad%zz", "file:///nul%00.mirel", ""}) {
        SCOPED_TRACE(url);
        EXPECT_THROW(SourcePackageReader::pathFromFileURL(url), ProjectOperationFailure);
    }
}

TEST_F(SourcePackageReaderTest, AcceptsOnlyARealPackageFolder) {
    EXPECT_NO_THROW(SourcePackageReader::validateSourcePackage(package_));
    // The link leads to the valid package and has the right extension, so being a link is the one
    // reason left to refuse it.
    const fs::path link = temporary_.path() / "Link.mirel";
    fs::create_directory_symlink(package_, link);
    const fs::path plain = temporary_.path() / "Plain";
    fs::create_directory(plain);
    for (const fs::path& refused : {link, plain}) {
        SCOPED_TRACE(refused.string());
        EXPECT_THROW(SourcePackageReader::validateSourcePackage(refused), ProjectOperationFailure);
    }
    try {
        SourcePackageReader::validateSourcePackage(temporary_.path() / "Missing.mirel");
        ADD_FAILURE() << "a missing package was accepted";
    } catch (const ProjectOperationFailure& failure) {
        EXPECT_EQ(failure.code, ProjectOperationFailure::Code::projectNotFound);
    }
}

TEST_F(SourcePackageReaderTest, RefusesADocumentThatIsNotAPlainFileOfTheAllowedSize) {
    EXPECT_EQ(SourcePackageReader::readSourceDocument(package_), "{}");
    const fs::path document = package_ / "project.json";
    struct Case {
        const char* name;
        std::function<void()> make;
    };
    // Resizing grows the file with zero bytes to one past the limit. The FIFO has no writer, so a
    // reader that opened it in blocking mode would hang here.
    const Case cases[] = {
        {"empty", [&] { RepositoryTestLibrary::writeText(document, ""); }},
        {"over 64 MiB",
         [&] { fs::resize_file(document, SourcePackageReader::kMaximumDocumentBytes + 1); }},
        {"symbolic link", [&] { fs::create_symlink(temporary_.path() / "outside.png", document); }},
        {"FIFO", [&] { ASSERT_EQ(::mkfifo(document.c_str(), 0600), 0); }},
        {"folder", [&] { fs::create_directory(document); }},
        {"missing", [] {}},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // The round before may have left a folder, which plain remove would delete only when
        // empty. A link is removed without touching its target.
        fs::remove_all(document);
        RepositoryTestLibrary::writeText(document, "{}");
        // The first two cases alter the existing file. The others need the name free, as symlink
        // and mkfifo fail on a name in use.
        if (std::string_view(testCase.name) != "empty" &&
            std::string_view(testCase.name) != "over 64 MiB") {
            fs::remove(document);
        }
        testCase.make();
        EXPECT_EQ(documentFailure(), Code::projectUnreadable);
    }
    fs::remove_all(document);
    RepositoryTestLibrary::writeText(document, "{}");
    // The limit itself is allowed, and the zero bytes after "{}" come back unparsed.
    fs::resize_file(document, SourcePackageReader::kMaximumDocumentBytes);
    EXPECT_EQ(SourcePackageReader::readSourceDocument(package_).size(),
              SourcePackageReader::kMaximumDocumentBytes);
}

TEST_F(SourcePackageReaderTest, ResolvesAssetsOnlyToRegularFilesInsideAssets) {
    EXPECT_EQ(SourcePackageReader::sourceAssetURL("Assets/file.png", package_, assets_),
              assets_ / "file.png");
    // For a package that has moved, the part from Assets on is looked up in the present package.
    EXPECT_EQ(SourcePackageReader::sourceAssetURL("file:///moved/away/Assets/file.png", package_,
                                                  assets_),
              assets_ / "file.png");
    fs::create_symlink(temporary_.path() / "outside.png", assets_ / "link.png");
    fs::create_directory_symlink(temporary_.path(), assets_ / "linkedFolder");
    ASSERT_EQ(::mkfifo((assets_ / "pipe.png").c_str(), 0600), 0);
    fs::create_directory(assets_ / "folder.png");
    // Several of these exist and are regular files, such as project.json and outside.png behind
    // the linked folder, so existence alone is not enough.
    for (const char* uri :
         {"Assets/link.png", "Assets/linkedFolder/outside.png", "Assets/pipe.png",
          "Assets/folder.png", "Assets/missing.png", "project.json", "Assets/../project.json",
          "/etc/hostname", "", "file:///etc/hostname"}) {
        SCOPED_TRACE(uri);
        try {
            SourcePackageReader::sourceAssetURL(uri, package_, assets_);
            ADD_FAILURE() << "accepted";
        } catch (const ProjectOperationFailure& failure) {
            EXPECT_EQ(failure.message, "The selected Mirel project is invalid.");
        }
    }
    // Now Assets itself is the link. The file is there when the link is followed, and must still
    // be refused.
    fs::remove_all(assets_);
    fs::create_directory_symlink(temporary_.path(), assets_);
    EXPECT_THROW(SourcePackageReader::sourceAssetURL("Assets/outside.png", package_, assets_),
                 ProjectOperationFailure);
}

TEST_F(SourcePackageReaderTest, OpensOnlyTheCheckedFile) {
    EXPECT_EQ(SourcePackageReader::openSourceFile(assets_ / "file.png", assets_).size, 5u);
    fs::create_symlink(temporary_.path() / "outside.png", assets_ / "link.png");
    ASSERT_EQ(::mkfifo((assets_ / "pipe.png").c_str(), 0600), 0);
    for (const fs::path& file : {assets_ / "link.png", assets_ / "pipe.png",
                                 temporary_.path() / "outside.png", assets_ / "missing.png"}) {
        SCOPED_TRACE(file.string());
        try {
            SourcePackageReader::openSourceFile(file, assets_);
            ADD_FAILURE() << "opened";
        } catch (const ProjectOperationFailure& failure) {
            // The path counts as checked before this call, so a file that no longer fits is
            // reported as changed, not as an invalid project.
            EXPECT_EQ(failure.message, "A source asset changed while it was being imported.");
        }
    }
}

TEST_F(SourcePackageReaderTest, ImportedFilenamesAreSafeNames) {
    for (const char* name : {"cover.png", "Обложка-1_a.jpg", "a"}) {
        EXPECT_TRUE(SourcePackageReader::isSafeImportedFilename(name)) << name;
    }
    // The last two are a name of 181 bytes and a byte that cannot occur in UTF-8.
    for (const std::string& name :
         {std::string(), std::string("a..b"), std::string("a/b"), std::string("a b"),
          std::string(181, 'x'), std::string("\xff")}) {
        EXPECT_FALSE(SourcePackageReader::isSafeImportedFilename(name)) << name;
    }
}

}  // namespace
}  // namespace mirel::repository
