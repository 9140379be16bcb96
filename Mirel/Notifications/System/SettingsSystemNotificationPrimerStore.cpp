#include "Mirel/Notifications/System/SettingsSystemNotificationPrimerStore.h"

#include <QByteArray>
#include <QSettings>
#include <QVariant>
#include <stdexcept>
#include <utility>

#include "Mirel/Scene/JSON/JSONValue.h"
#include "Mirel/Scene/JSON/LosslessJSONValueCodec.h"

namespace mirel::notifications {

namespace {

// A byte value under the key, or none (missing, or a value of another type).
std::optional<QByteArray> storedData(const QSettings& settings, const char* key) {
    const QVariant value = settings.value(QLatin1String(key));
    if (value.typeId() != QMetaType::QByteArray) {
        return std::nullopt;
    }
    return value.toByteArray();
}

SystemNotificationPrimerCompletion decode(const QByteArray& data) {
    return SystemNotificationPrimerCompletion::fromJSON(
        scene::LosslessJSONValueCodec::decode(std::string_view(data.constData(), data.size())));
}

QByteArray encode(const SystemNotificationPrimerCompletion& completion) {
    const std::string text = scene::LosslessJSONValueCodec::encode(completion.toJSON());
    return QByteArray(text.data(), qsizetype(text.size()));
}

}  // namespace

SettingsSystemNotificationPrimerStore::SettingsSystemNotificationPrimerStore(QString settingsFile)
    : settingsFile_(std::move(settingsFile)) {}

std::optional<SystemNotificationPrimerCompletion>
SettingsSystemNotificationPrimerStore::inspectCompletion() {
    const std::lock_guard lock(mutex_);
    return readLocked();
}

std::optional<SystemNotificationPrimerCompletion>
SettingsSystemNotificationPrimerStore::readLocked() {
    QSettings settings(settingsFile_, QSettings::IniFormat);
    if (const std::optional<QByteArray> data = storedData(settings, kKey)) {
        return decode(*data);
    }
    const std::optional<QByteArray> legacy = storedData(settings, kLegacyKey);
    if (!legacy) {
        return std::nullopt;
    }
    const SystemNotificationPrimerCompletion completion = decode(*legacy);
    // The legacy record stays in place, so a copy that cannot be written is read again next time.
    settings.setValue(QLatin1String(kKey), encode(completion));
    settings.sync();
    return completion;
}

CompleteSystemNotificationPrimerResult SettingsSystemNotificationPrimerStore::complete(
    const SystemNotificationPrimerCompletion& completion) {
    const std::lock_guard lock(mutex_);
    if (std::optional<SystemNotificationPrimerCompletion> stored = readLocked()) {
        return {*stored, false};
    }
    QSettings settings(settingsFile_, QSettings::IniFormat);
    settings.setValue(QLatin1String(kKey), encode(completion));
    settings.sync();
    // A record that did not reach the disk is not recorded: the primer would show again.
    if (settings.status() != QSettings::NoError) {
        throw std::runtime_error("The notification primer record could not be written.");
    }
    return {completion, true};
}

}  // namespace mirel::notifications
