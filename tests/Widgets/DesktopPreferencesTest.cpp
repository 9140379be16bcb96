/*
 * Checks how the desktop's wish for less motion and for a dark or light look is read, and how
 * animations obey it. Environment variables win over GTK's settings files, and a scope set by a
 * test wins over both for motion. Each case writes its files into a fresh folder and sets its
 * variables before the preferences object is built. The last tests cover animations that jump,
 * that keep easing, and that are given a new target midway.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QEasingCurve>
#include <QFile>
#include <QObject>
#include <QString>
#include <QTest>
#include <optional>

#include "Mirel/Widgets/DesktopPreferences.h"
#include "Mirel/Widgets/Motion.h"
#include "TestSupport/TestSupport.h"
#include "Widgets/WidgetsTestApplication.h"

namespace mirel::widgets {
namespace {

// Sets or clears an environment variable for one scope.
class EnvironmentScope {
public:
    // The old value is saved before the change. No value given means that the variable is cleared
    // for the scope, which is not the same as setting it to an empty text.
    EnvironmentScope(const char* name, std::optional<QByteArray> value) : name_(name) {
        if (qEnvironmentVariableIsSet(name))
            previous_ = qgetenv(name);
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    }
    // An empty previous_ means that the variable did not exist before, so it is removed again and
    // not left behind as an empty one.
    ~EnvironmentScope() {
        if (previous_)
            qputenv(name_, *previous_);
        else
            qunsetenv(name_);
    }

private:
    // The pointer is kept and not copied, so the name must outlive the scope; string literals do.
    const char* name_;
    std::optional<QByteArray> previous_;
};

void writeSettings(const QString& folder, const char* version, const QByteArray& text) {
    QDir().mkpath(folder + QStringLiteral("/") + QString::fromLatin1(version));
    QFile file(folder + QStringLiteral("/") + QString::fromLatin1(version) +
               QStringLiteral("/settings.ini"));
    // A failed assertion leaves this helper but not the calling test, which then goes on without
    // the file.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

TEST(DesktopPreferencesTest, EnvironmentThenGtkSettingsDecideMotionAndAppearance) {
    struct Case {
        const char* gtk3;  // nullptr: no settings file
        const char* gtk4;
        std::optional<QByteArray> reducedMotionVariable;
        std::optional<QByteArray> appearanceVariable;
        bool reducesMotion;
        Appearance appearance;
    };
    // In the third case the file turns animations off but the variable says "0", so motion stays:
    // the environment is asked first.
    const Case cases[] = {
        {nullptr, nullptr, std::nullopt, std::nullopt, false, Appearance::light},
        {"[Settings]\ngtk-enable-animations=false\ngtk-application-prefer-dark-theme=1\n", nullptr,
         std::nullopt, std::nullopt, true, Appearance::dark},
        {"[Settings]\ngtk-enable-animations=0\n", nullptr, QByteArray("0"), QByteArray("light"),
         false, Appearance::light},
        {nullptr, nullptr, QByteArray("1"), QByteArray("dark"), true, Appearance::dark},
        // GTK 4's file wins over GTK 3's; keys outside [Settings] are not settings.
        {"[Settings]\ngtk-enable-animations=false\n", "[Settings]\ngtk-enable-animations=true\n",
         std::nullopt, std::nullopt, false, Appearance::light},
        {"[Other]\ngtk-enable-animations=false\n", nullptr, std::nullopt, std::nullopt, false,
         Appearance::light},
    };
    for (const Case& c : cases) {
        mirel::testing::TemporaryDirectory folder;
        const QString path = QString::fromStdString(folder.path().string());
        if (c.gtk3)
            writeSettings(path, "gtk-3.0", c.gtk3);
        if (c.gtk4)
            writeSettings(path, "gtk-4.0", c.gtk4);
        EnvironmentScope motion("MIREL_REDUCED_MOTION", c.reducedMotionVariable);
        EnvironmentScope appearance("MIREL_APPEARANCE", c.appearanceVariable);
        // Cleared so that a theme set on the machine running the tests cannot decide the
        // appearance.
        EnvironmentScope theme("GTK_THEME", std::nullopt);
        const DesktopPreferences preferences(path);
        EXPECT_EQ(preferences.reducesMotion(), c.reducesMotion) << (c.gtk3 ? c.gtk3 : "-");
        EXPECT_EQ(preferences.appearance(), c.appearance) << (c.gtk3 ? c.gtk3 : "-");
    }
}

TEST(MotionTest, OverrideWinsAndInteractionAnimationsJumpWhenReduced) {
    testing::ensureWidgetsTestApplication();
    {
        EnvironmentScope motion("MIREL_REDUCED_MOTION", QByteArray("1"));
        EXPECT_TRUE(Motion::isReduced());
        // The variable asks for reduced motion and the scope denies it. Both end with this block,
        // so the rest of the test starts without them.
        testing::ReducedMotionScope forced(false);
        EXPECT_FALSE(Motion::isReduced());
    }
    testing::ReducedMotionScope reduced(true);
    InteractionAnimation animation(0);
    animation.animateTo(1);
    // Under reduced motion the value is at its target when animateTo returns, with no turn of the
    // event loop.
    EXPECT_FALSE(animation.isRunning());
    EXPECT_DOUBLE_EQ(animation.value(), 1.0);

    // One that keeps its motion still eases, over its own duration; a duration of 0 jumps.
    InteractionAnimation kept(0, 200, QEasingCurve(QEasingCurve::Linear));
    kept.setKeepsMotionWhenReduced(true);
    kept.animateTo(1);
    EXPECT_TRUE(kept.isRunning());
    EXPECT_LT(kept.value(), 1.0);
    InteractionAnimation instant(0, 0, QEasingCurve(QEasingCurve::Linear));
    instant.setKeepsMotionWhenReduced(true);
    instant.animateTo(1);
    EXPECT_FALSE(instant.isRunning());
    EXPECT_DOUBLE_EQ(instant.value(), 1.0);
}

// A listener that animates again on every value (as a control following its state does) must not
// be fed the values of a run that is being replaced, which would recurse without end.
TEST(MotionTest, RetargetingMidRunDoesNotFeedTheReplacedRunsValuesBack) {
    testing::ensureWidgetsTestApplication();
    testing::ReducedMotionScope moving(false);
    InteractionAnimation animation(0, 400, QEasingCurve(QEasingCurve::Linear));
    double wanted = 1;
    int reports = 0;
    QObject::connect(&animation, &InteractionAnimation::valueChanged, [&] {
        ++reports;
        // While wanted is 1 this asks again for the target the run already has, on each value. The
        // run must still get past 0.1, so a repeated request may not stop it.
        animation.animateTo(wanted);
    });
    animation.animateTo(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return animation.value() > 0.1; }));
    const int before = reports;
    // Changed before the call below, so that a value reported during that call makes the listener
    // ask for 0 and not for 1 again.
    wanted = 0;
    animation.animateTo(0);
    EXPECT_EQ(animation.target(), 0.0);
    EXPECT_TRUE(animation.isRunning());
    // No event loop turn lies between the two counts, so the difference comes from the retargeting
    // call alone.
    EXPECT_LE(reports - before, 1);
}

}  // namespace
}  // namespace mirel::widgets
