#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>

namespace mirel::testing {

// A test program's application lives until the process ends and is never destroyed, so a result
// that background work posted to its event loop after the last test stays queued, and the leak
// check at exit reports what it holds. Once every test has run, this delivers what is still
// queued (continuations whose context is gone drop it) and the deferred deletions. Call it when
// the application is made; calls after the first do nothing.
inline void deliverPostedEventsAfterTheLastTest() {
    struct Deliver final : ::testing::EmptyTestEventListener {
        void OnTestProgramEnd(const ::testing::UnitTest&) override {
            if (QCoreApplication::instance() == nullptr)
                return;
            QCoreApplication::sendPostedEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    };
    static const bool added = [] {
        ::testing::UnitTest::GetInstance()->listeners().Append(new Deliver);
        return true;
    }();
    (void)added;
}

}  // namespace mirel::testing
