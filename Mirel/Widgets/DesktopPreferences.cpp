/*
 * Answers whether the desktop asks for reduced motion and whether it prefers a dark or light
 * appearance. Three sources feed the answers: environment variables read at each query, the
 * desktop portal over D-Bus, and the GTK settings files read on construction. Each stored value is
 * optional, and an unset one passes the question to the next source. watchPortal starts the
 * asynchronous part, whose replies and change signals both end in applyPortalValue, which stores
 * the value and emits changed.
 */
#include "Mirel/Widgets/DesktopPreferences.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTextStream>

namespace mirel::widgets {
namespace {

constexpr auto kPortalService = "org.freedesktop.portal.Desktop";
constexpr auto kPortalPath = "/org/freedesktop/portal/desktop";
constexpr auto kPortalInterface = "org.freedesktop.portal.Settings";
constexpr auto kGnomeInterfaceGroup = "org.gnome.desktop.interface";
constexpr auto kAnimationsKey = "enable-animations";
constexpr auto kAppearanceGroup = "org.freedesktop.appearance";
constexpr auto kColorSchemeKey = "color-scheme";

// An unrecognised text gives nullopt, not false, so callers can treat it as unstated and ask the
// next source: " Yes " is true, "2" is nothing.
std::optional<bool> parseFlag(QString text) {
    text = text.trimmed().toLower();
    if (text == u"1" || text == u"true" || text == u"yes" || text == u"on")
        return true;
    if (text == u"0" || text == u"false" || text == u"no" || text == u"off")
        return false;
    return std::nullopt;
}

// The portal wraps its answers in one or two variants, depending on its version.
QVariant unwrapVariant(QVariant value) {
    // A bool inside two variants takes two turns and stops at the third. The bound keeps deeper
    // nesting from being followed further.
    for (int depth = 0; depth < 3; ++depth) {
        if (value.metaType() == QMetaType::fromType<QDBusVariant>())
            value = value.value<QDBusVariant>().variant();
        else if (value.metaType() == QMetaType::fromType<QDBusArgument>())
            value = qdbus_cast<QVariant>(value.value<QDBusArgument>());
        else
            break;
    }
    return value;
}

}  // namespace

// The files are read here, so queries made before the portal replies already have the GTK values
// to go on.
DesktopPreferences::DesktopPreferences(QString configurationFolder, QObject* parent)
    : QObject(parent), configurationFolder_(std::move(configurationFolder)) {
    readGtkSettings();
}

DesktopPreferences& DesktopPreferences::shared() {
    // Created on first use and never deleted, so no destructor runs during static teardown at
    // exit.
    static DesktopPreferences* instance = new DesktopPreferences(
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
    return *instance;
}

void DesktopPreferences::readGtkSettings() {
    // GTK 4 first: a desktop that writes both keeps the newer one current.
    for (const char* folder : {"gtk-4.0", "gtk-3.0"}) {
        QFile file(QDir(configurationFolder_)
                       .filePath(QString::fromLatin1(folder) + QStringLiteral("/settings.ini")));
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            continue;
        QTextStream stream(&file);
        bool inSettings = false;
        while (!stream.atEnd()) {
            const QString line = stream.readLine().trimmed();
            if (line.startsWith(u'[')) {
                inSettings = line == u"[Settings]";
                continue;
            }
            const qsizetype equals = line.indexOf(u'=');
            if (!inSettings || equals < 0)
                continue;
            const QString key = line.left(equals).trimmed();
            const QString value = line.mid(equals + 1);
            // The first readable value stays, which gives GTK 4 its precedence. If its text does
            // not parse, the optional remains empty and the GTK 3 file can still fill it.
            if (key == u"gtk-enable-animations" && !gtkAnimationsEnabled_)
                gtkAnimationsEnabled_ = parseFlag(value);
            else if (key == u"gtk-application-prefer-dark-theme" && !gtkPrefersDark_)
                gtkPrefersDark_ = parseFlag(value);
        }
    }
}

// The sources are asked in order of precedence. The environment variable states reduced motion
// directly, while the portal and GTK state that animations are enabled and so are inverted.
bool DesktopPreferences::reducesMotion() const {
    if (const auto forced = parseFlag(qEnvironmentVariable("MIREL_REDUCED_MOTION")))
        return *forced;
    if (portalAnimationsEnabled_)
        return !*portalAnimationsEnabled_;
    if (gtkAnimationsEnabled_)
        return !*gtkAnimationsEnabled_;
    return false;
}

Appearance DesktopPreferences::appearance() const {
    const QString forced = qEnvironmentVariable("MIREL_APPEARANCE").trimmed().toLower();
    if (forced == u"dark")
        return Appearance::dark;
    if (forced == u"light")
        return Appearance::light;
    // A portal preference for light ends the search here, even when GTK_THEME names a dark variant
    // such as "Adwaita:dark". With no portal preference the GTK sources decide, and light is the
    // last resort.
    if (portalAppearance_)
        return *portalAppearance_;
    if (qEnvironmentVariable("GTK_THEME").endsWith(QStringLiteral(":dark")))
        return Appearance::dark;
    if (gtkPrefersDark_ && *gtkPrefersDark_)
        return Appearance::dark;
    return Appearance::light;
}

void DesktopPreferences::applyPortalValue(const QString& group, const QString& key,
                                          const QVariant& wrapped) {
    const QVariant value = unwrapVariant(wrapped);
    if (group == QLatin1String(kGnomeInterfaceGroup) && key == QLatin1String(kAnimationsKey)) {
        // A value of another type leaves the earlier one in place.
        if (value.metaType() == QMetaType::fromType<bool>())
            portalAnimationsEnabled_ = value.toBool();
    } else if (group == QLatin1String(kAppearanceGroup) && key == QLatin1String(kColorSchemeKey)) {
        bool isNumber = false;
        const uint scheme = value.toUInt(&isNumber);
        // 1 prefers dark, 2 prefers light, 0 states no preference.
        if (isNumber)
            portalAppearance_ = scheme == 1   ? std::optional(Appearance::dark)
                                : scheme == 2 ? std::optional(Appearance::light)
                                              : std::nullopt;
    } else {
        return;
    }
    // Emitted for a report on either watched key, even if the stored value stays the same; other
    // keys return before this.
    Q_EMIT changed();
}

void DesktopPreferences::portalSettingChanged(const QString& group, const QString& key,
                                              const QDBusVariant& value) {
    applyPortalValue(group, key, value.variant());
}

void DesktopPreferences::watchPortal() {
    if (watching_)
        return;
    // Without a session bus watching_ stays false, so a later call can try again. Once set, it
    // prevents a second subscription and second reads.
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    watching_ = true;
    // Subscribing before the reads leaves no gap in which a change could go unnoticed. Qt finds
    // the slot by this signature text, so it must match the parameter types of
    // portalSettingChanged.
    bus.connect(QLatin1String(kPortalService), QLatin1String(kPortalPath),
                QLatin1String(kPortalInterface), QStringLiteral("SettingChanged"), this,
                SLOT(portalSettingChanged(QString, QString, QDBusVariant)));
    const std::pair<const char*, const char*> settings[] = {{kGnomeInterfaceGroup, kAnimationsKey},
                                                            {kAppearanceGroup, kColorSchemeKey}};
    for (const auto& [group, key] : settings) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QLatin1String(kPortalService), QLatin1String(kPortalPath),
            QLatin1String(kPortalInterface), QStringLiteral("Read"));
        call << QString::fromLatin1(group) << QString::fromLatin1(key);
        // The call does not block; it fails after 2000 milliseconds without a reply. The watcher
        // is a child of this object, so it cannot outlive it.
        auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 2000), this);
        const QString groupName = QString::fromLatin1(group);
        const QString keyName = QString::fromLatin1(key);
        connect(watcher, &QDBusPendingCallWatcher::finished, this,
                [this, groupName, keyName](QDBusPendingCallWatcher* finished) {
                    // An error, such as a desktop without the portal, stores nothing, and the
                    // queries keep using the GTK values.
                    const QDBusPendingReply<QVariant> reply = *finished;
                    if (!reply.isError())
                        applyPortalValue(groupName, keyName, reply.value());
                    // The watcher is still emitting its signal here, so its deletion waits for the
                    // event loop.
                    finished->deleteLater();
                });
    }
}

}  // namespace mirel::widgets
