/*
 * Translates between QSettings entries and the recorder's settings, replacing unusable values on
 * the way in. The chosen profile is kept as a name and its channels live in the separate profile
 * map, so load_log_settings() joins the two through load_log_profiles(). A caller that changes
 * both has to save both.
 */
#include "workspace/logs/log_settings.h"

#include <QStandardPaths>
#include <QVariantMap>
#include <cmath>

#include "logs/log_naming.h"
#include "text/qt/qt_path.h"
#include "workspace/common/window_settings.h"

namespace qz {

namespace {

// A condition kept as a number; anything else (absent, text, not finite, negative) is none.
std::optional<double> condition_value(const QSettings& settings, const char* key) {
    bool ok = false;
    const double value = settings.value(key).toDouble(&ok);
    // Zero passes and is a real condition, distinct from none. The finite test is needed because
    // text such as "nan" or "inf" converts successfully.
    if (!ok || !std::isfinite(value) || value < 0.0) return std::nullopt;
    return value;
}

}  // namespace

std::filesystem::path documents_log_folder() {
    return default_log_folder(
        to_fs_path(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)));
}

LogRecorderSettings load_log_settings(const QSettings& settings) {
    LogRecorderSettings recorder;
    const QString folder = settings.value(settings_key::LOG_FOLDER).toString();
    recorder.folder = folder.isEmpty() ? documents_log_folder() : to_fs_path(folder);
    recorder.trigger.rpm_above = condition_value(settings, settings_key::LOG_START_RPM);
    recorder.trigger.tps_above = condition_value(settings, settings_key::LOG_START_TPS);
    // An absent or unusable value leaves the recorder's default; a larger one is cut, so 7200
    // becomes 3600.
    if (const auto wait = condition_value(settings, settings_key::LOG_STOP_AFTER))
        recorder.trigger.stop_after = std::min(*wait, 3600.0);
    const QString profile = settings.value(settings_key::LOG_PROFILE).toString();
    const auto profiles = load_log_profiles(settings);
    // A chosen name whose profile has since been removed is not found, and the recorder keeps its
    // default profile.
    if (const auto found = profiles.find(profile); found != profiles.end()) {
        recorder.profile.name = profile.toStdString();
        for (const QString& channel : found->second)
            recorder.profile.channels.push_back(channel.toStdString());
    }
    return recorder;
}

void save_log_settings(QSettings& settings, const LogRecorderSettings& recorder) {
    settings.setValue(settings_key::LOG_FOLDER, from_fs_path(recorder.folder));
    // An unset condition removes its key instead of writing a placeholder number, so loading finds
    // nothing there and reads it as none again.
    auto keep = [&](const char* key, const std::optional<double>& value) {
        if (value)
            settings.setValue(key, *value);
        else
            settings.remove(key);
    };
    keep(settings_key::LOG_START_RPM, recorder.trigger.rpm_above);
    keep(settings_key::LOG_START_TPS, recorder.trigger.tps_above);
    settings.setValue(settings_key::LOG_STOP_AFTER, recorder.trigger.stop_after);
    // Just the name: the channels are written by save_log_profiles().
    settings.setValue(settings_key::LOG_PROFILE, QString::fromStdString(recorder.profile.name));
}

std::map<QString, QStringList> load_log_profiles(const QSettings& settings) {
    std::map<QString, QStringList> profiles;
    const QVariantMap kept = settings.value(settings_key::LOG_PROFILES).toMap();
    // Entries with an empty name are dropped. An empty chosen name therefore never matches a
    // profile, which is how "no profile" survives a save and a load.
    for (auto it = kept.begin(); it != kept.end(); ++it)
        if (!it.key().isEmpty()) profiles[it.key()] = it.value().toStringList();
    return profiles;
}

void save_log_profiles(QSettings& settings, const std::map<QString, QStringList>& profiles) {
    QVariantMap kept;
    for (const auto& [name, channels] : profiles) kept.insert(name, channels);
    // Replaces the whole stored map, so a profile missing from `profiles` is forgotten.
    settings.setValue(settings_key::LOG_PROFILES, kept);
}

}  // namespace qz
