#pragma once
// What continuous logging keeps in the settings: the folder, the start and stop conditions and the
// channel profiles saved by name.

#include <QSettings>
#include <QString>
#include <QStringList>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "logs/log_recorder.h"

namespace qz {

// "QZ Motor Garage/registros" under the user's documents.
std::filesystem::path documents_log_folder();

// The recorder's settings as kept; defaults for anything absent or unusable. The profile is the
// one last chosen, looked up among the saved ones.
LogRecorderSettings load_log_settings(const QSettings& settings);
void save_log_settings(QSettings& settings, const LogRecorderSettings& recorder);

// The saved profiles: name → channel names.
std::map<QString, QStringList> load_log_profiles(const QSettings& settings);
void save_log_profiles(QSettings& settings, const std::map<QString, QStringList>& profiles);

}  // namespace qz
