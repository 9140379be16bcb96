/*
 * Checks how an exception_ptr is sorted into nothing to show, a cancellation or a failure to
 * present. Two local exception types stand for a caller's own kind, which carries a code, and a
 * foreign kind that a mapping function can turn into it. One table sends each exception through
 * the cancellation checks, the presentation with and without the mapping, and the lookup by kind;
 * a second test takes a kind that has no code.
 */
#include "Mirel/Support/FailurePresentation.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>

#include "Mirel/Support/OperationCancelled.h"

namespace mirel::support {
namespace {

struct OwnFailure : std::exception {
    enum class Code { failed, cancelled };
    Code code = Code::failed;
    std::string message;
    // EXPECT_EQ on the optional failures below needs this.
    friend bool operator==(const OwnFailure& a, const OwnFailure& b) {
        return a.code == b.code && a.message == b.message;
    }
};

struct OtherKindFailure : std::exception {
    std::string detail;
};

OwnFailure own(OwnFailure::Code code, std::string message) {
    OwnFailure failure;
    failure.code = code;
    failure.message = std::move(message);
    return failure;
}

OtherKindFailure otherKind(std::string detail) {
    OtherKindFailure failure;
    failure.detail = std::move(detail);
    return failure;
}

TEST(FailurePresentationTest, ClassifiesEachKindOfFailureOnce) {
    const OwnFailure fallback = own(OwnFailure::Code::failed, "fallback");
    const auto mapOther = [](const OtherKindFailure& other) {
        return own(OwnFailure::Code::failed, "mapped " + other.detail);
    };
    struct Case {
        const char* name;
        std::exception_ptr failure;
        bool cancellation;
        std::optional<OwnFailure> shown;
        // Differs from shown only in the "mapped kind" row: "domain" gives "fallback" without the
        // mapping and "mapped domain" with it.
        std::optional<OwnFailure> shownWithMapping;
    };
    const Case cases[] = {
        {"no failure", nullptr, false, std::nullopt, std::nullopt},
        {"bare cancellation", std::make_exception_ptr(OperationCancelled()), true, std::nullopt,
         std::nullopt},
        {"own cancelled code", std::make_exception_ptr(own(OwnFailure::Code::cancelled, "c")), true,
         std::nullopt, std::nullopt},
        {"own failure", std::make_exception_ptr(own(OwnFailure::Code::failed, "disk full")), false,
         own(OwnFailure::Code::failed, "disk full"), own(OwnFailure::Code::failed, "disk full")},
        {"mapped kind", std::make_exception_ptr(otherKind("domain")), false, fallback,
         own(OwnFailure::Code::failed, "mapped domain")},
        {"std::exception", std::make_exception_ptr(std::runtime_error("boom")), false, fallback,
         fallback},
        {"unknown throw", std::make_exception_ptr(42), false, fallback, fallback},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isCancellation<OwnFailure>(c.failure), c.cancellation);
        // Only "bare cancellation" starts with b: the own cancelled code is a cancellation but no
        // OperationCancelled. Renaming a row can change what is expected here.
        EXPECT_EQ(isOperationCancelled(c.failure), c.cancellation && c.name[0] == 'b');
        EXPECT_EQ(presentedFailure(c.failure, fallback), c.shown);
        // The extra parentheses keep the comma between the template arguments from splitting the
        // macro's arguments.
        EXPECT_EQ((presentedFailure<OwnFailure, OtherKindFailure>(c.failure, fallback, mapOther)),
                  c.shownWithMapping);
        // Both rows of the own kind start with o, so the cancelled one is still found by kind
        // though nothing is presented for it.
        const bool ownKind = c.name[0] == 'o';
        EXPECT_EQ(failureOfKind<OwnFailure>(c.failure).has_value(), ownKind);
    }
}

TEST(FailurePresentationTest, KindWithoutCodeHasOnlyTheBareCancellation) {
    const std::runtime_error fallback("fallback");
    EXPECT_FALSE(presentedFailure<std::runtime_error>(std::make_exception_ptr(OperationCancelled()),
                                                      fallback));
    EXPECT_FALSE(
        isCancellation<std::runtime_error>(std::make_exception_ptr(std::runtime_error("shown"))));
    const auto shown = presentedFailure<std::runtime_error>(
        std::make_exception_ptr(std::runtime_error("shown")), fallback);
    // An empty result must end the test here, before it is dereferenced.
    ASSERT_TRUE(shown);
    EXPECT_STREQ(shown->what(), "shown");
}

}  // namespace
}  // namespace mirel::support
