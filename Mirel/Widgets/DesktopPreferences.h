#pragma once

#include <QObject>
#include <QString>
#include <optional>

#include "Mirel/Widgets/Palette.h"

class QDBusVariant;

namespace mirel::widgets {

// What the desktop says about motion and light or dark looks, read without blocking:
// - the environment: MIREL_REDUCED_MOTION=1|0 and MIREL_APPEARANCE=dark|light win over the rest;
// - the desktop settings portal (org.freedesktop.portal.Settings on the session bus): GNOME's
//   "enable-animations" and the freedesktop "color-scheme", asked once asynchronously and then
//   followed as they change;
// - GTK's settings.ini (gtk-enable-animations, gtk-application-prefer-dark-theme) under the
//   configuration folder, for desktops without the portal.
// Main thread.
class DesktopPreferences : public QObject {
    Q_OBJECT

public:
    // `configurationFolder` is $XDG_CONFIG_HOME (or ~/.config) for the shared instance.
    explicit DesktopPreferences(QString configurationFolder, QObject* parent = nullptr);

    static DesktopPreferences& shared();

    // Whether the desktop asks for animations to be left out.
    bool reducesMotion() const;
    // The desktop's light or dark preference (light when it states none).
    Appearance appearance() const;

    // Asks the settings portal for its values and subscribes to its changes; answers arrive
    // later and emit `changed`. Does nothing without a session bus.
    void watchPortal();

Q_SIGNALS:
    void changed();

private Q_SLOTS:
    void portalSettingChanged(const QString& group, const QString& key, const QDBusVariant& value);

private:
    void readGtkSettings();
    void applyPortalValue(const QString& group, const QString& key, const QVariant& value);

    QString configurationFolder_;
    std::optional<bool> gtkAnimationsEnabled_;
    std::optional<bool> gtkPrefersDark_;
    std::optional<bool> portalAnimationsEnabled_;
    std::optional<Appearance> portalAppearance_;
    bool watching_ = false;
};

}  // namespace mirel::widgets
