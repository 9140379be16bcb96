/*
 * Feeds exceptions of many types to the failure mapper and checks the project failure each one
 * becomes. The helpers build the input: one makes a plain POSIX error, the others wrap errors in
 * one another with the standard nested exception support. Errors the mapper cannot place end as a
 * retryable internal error, so the tables pair recognised conditions with near misses. The texts
 * depend on a current interface language that is shared between tests, so a test that changes it
 * has to set it back.
 */
#include "Mirel/Render/Offline/RenderSceneOutputFailureMapper.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "Mirel/Catalog/Devices/SceneResources/InterfaceLocalization.h"
#include "Mirel/Scene/Common/SceneDomainFailure.h"
#include "Mirel/Support/FileOperationFailure.h"
#include "Mirel/Support/OperationCancelled.h"

namespace mirel::render {
namespace {

using scene::ProjectOperationFailure;
using Code = scene::ProjectOperationFailure::Code;
namespace Mapper = RenderSceneOutputFailureMapper;

// The generic category makes the number an errno value; the same number in another category means
// something else to the mapper.
std::exception_ptr posix(int number) {
    return std::make_exception_ptr(std::system_error(number, std::generic_category()));
}

// `depth` errors nested in one another, outermost first; the one at `knownAt` (1-based) is a
// POSIX ENOSPC, every other one an unknown error.
std::exception_ptr chain(int depth, int knownAt) {
    // Built from the inside out, since an exception can only wrap one that is already being
    // handled. In the first round `inner` is null and the "leaf" error is thrown, which ends up
    // below position `depth`; each later round rethrows the previous result and wraps it once
    // more.
    std::exception_ptr inner;
    for (int position = depth; position >= 1; --position) {
        try {
            try {
                if (inner) {
                    std::rethrow_exception(inner);
                }
                throw std::runtime_error("leaf");
            } catch (...) {
                if (position == knownAt) {
                    std::throw_with_nested(std::system_error(ENOSPC, std::generic_category()));
                }
                std::throw_with_nested(std::runtime_error("wrapper"));
            }
        } catch (...) {
            // Keeps the wrapped exception alive after the handler ends, ready for the next round.
            inner = std::current_exception();
        }
    }
    return inner;
}

// Wraps `inner` in a copy of `outer` and returns the result. `inner` must not be null, because
// rethrowing a null pointer is undefined. The thrown object derives from `Outer`, so handlers for
// that type still match it.
template <typename Outer>
std::exception_ptr nestedIn(const std::exception_ptr& inner, const Outer& outer) {
    try {
        try {
            std::rethrow_exception(inner);
        } catch (...) {
            std::throw_with_nested(outer);
        }
    } catch (...) {
        return std::current_exception();
    }
    // Never reached, as the rethrow above always throws; it only gives each path a return value.
    return nullptr;
}

// A failure that is already typed comes back equal in all compared fields, cancellation becomes a
// retryable failure with its own code, and a domain failure keeps its code and message.
TEST(RenderSceneOutputFailureMapperTest, TypedFailuresPassAndCancellationIsTheSharedFailure) {
    const ProjectOperationFailure interrupted(Code::renderJobInterrupted, "Interrupted.", false,
                                              true, std::nullopt, "Submit again.");
    EXPECT_EQ(Mapper::map(std::make_exception_ptr(interrupted)), interrupted);

    const ProjectOperationFailure cancelled =
        Mapper::map(std::make_exception_ptr(support::OperationCancelled()));
    EXPECT_EQ(cancelled.code, Code::cancelled);
    EXPECT_TRUE(cancelled.retryable);

    const scene::SceneDomainFailure domain(scene::SceneDomainFailure::Code::invalidCanvas,
                                           "The canvas is invalid.", false, true);
    const ProjectOperationFailure converted = Mapper::map(std::make_exception_ptr(domain));
    EXPECT_EQ(converted.code, Code::invalidCanvas);
    EXPECT_EQ(converted.message, "The canvas is invalid.");
}

TEST(RenderSceneOutputFailureMapperTest, RecognisesFileSystemConditions) {
    struct Case {
        std::exception_ptr error;
        Code expected;
        bool retryable;
    };
    // The ENOSPC number in the iostream category maps to an internal error, so the category counts
    // as well as the number. In the nested rows an unknown wrapper is looked through to the EEXIST
    // inside it, but where both levels are known the outer one wins: EACCES around ENOSPC gives
    // permission denied.
    const std::vector<Case> cases{
        {posix(EPERM), Code::permissionDenied, true},
        {posix(EACCES), Code::permissionDenied, true},
        {posix(EROFS), Code::permissionDenied, true},
        {posix(ENOENT), Code::resourceIntegrityFailed, false},
        {posix(EEXIST), Code::destinationConflict, true},
        {posix(ENOSPC), Code::resourceUnavailable, true},
        {posix(EIO), Code::internalError, true},
        {std::make_exception_ptr(std::filesystem::filesystem_error(
             "copy", std::make_error_code(std::errc::no_space_on_device))),
         Code::resourceUnavailable, true},
        {std::make_exception_ptr(
             support::FileOperationFailure(support::FileOperationStep::write, "/x", ENOSPC)),
         Code::resourceUnavailable, true},
        {std::make_exception_ptr(std::system_error(ENOSPC, std::iostream_category())),
         Code::internalError, true},
        {std::make_exception_ptr(std::runtime_error("odd")), Code::internalError, true},
        {nestedIn(posix(EEXIST), std::runtime_error("media writer")), Code::destinationConflict,
         true},
        {nestedIn(posix(EIO), std::runtime_error("media writer")), Code::internalError, true},
        {nestedIn(posix(ENOSPC), std::system_error(EACCES, std::generic_category())),
         Code::permissionDenied, true},
    };
    for (std::size_t index = 0; index < cases.size(); ++index) {
        SCOPED_TRACE(index);
        const ProjectOperationFailure failure = Mapper::map(cases[index].error);
        EXPECT_EQ(failure.code, cases[index].expected);
        EXPECT_EQ(failure.retryable, cases[index].retryable);
        // Holds for each row: the mapper reports the project as unchanged and names no revision.
        EXPECT_TRUE(failure.projectUnchanged);
        EXPECT_FALSE(failure.currentRevision);
    }
    const ProjectOperationFailure storage = Mapper::map(posix(ENOSPC));
    EXPECT_EQ(storage.message,
              "There is not enough free space on the destination volume for the export.");
    EXPECT_EQ(storage.suggestedAction,
              "Free some space or choose another destination, then export again.");
}

// With the known error at position 17 the search stops one short and the result is an internal
// error; at position 16 it is the last one examined and is still recognised.
TEST(RenderSceneOutputFailureMapperTest, LooksAtSixteenNestedErrorsAtMost) {
    EXPECT_EQ(Mapper::errorChain(chain(20, 17)).size(), 16u);
    EXPECT_EQ(Mapper::map(chain(20, 17)).code, Code::internalError);
    EXPECT_EQ(Mapper::map(chain(20, 16)).code, Code::resourceUnavailable);
}

TEST(RenderSceneOutputFailureMapperTest, TextsFollowTheInterfaceLanguage) {
    catalog::InterfaceLocalization::setCurrentLocaleIdentifier("zh-Hans");
    const ProjectOperationFailure failure = Mapper::map(posix(ENOSPC));
    // Set back before the checks, because the second mapping expects English. The first failure
    // keeps its Chinese text, which shows that the text is chosen at the time of mapping.
    catalog::InterfaceLocalization::setCurrentLocaleIdentifier("en");
    EXPECT_EQ(failure.message, "目标卷上没有足够的可用空间进行导出。");
    EXPECT_EQ(Mapper::map(posix(ENOSPC)).message,
              "There is not enough free space on the destination volume for the export.");
}

}  // namespace
}  // namespace mirel::render
