#pragma once
// "Opciones de registro…": the folder logs go to, the automatic start and stop, and which
// channels are written (profiles saved by name).

#include <QDialog>
#include <QStringList>
#include <map>

#include "logs/log_recorder.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;

namespace qz {

class DecimalSpinBox;
class Dialogs;

class LogOptionsDialog : public QDialog {
    Q_OBJECT
public:
    // `channels`: every channel a profile can name (standard keys, then the definition's).
    LogOptionsDialog(const LogRecorderSettings& current, std::map<QString, QStringList> profiles,
                     const QStringList& channels, Dialogs& dialogs, QWidget* parent = nullptr);

    // What the dialog shows now.
    LogRecorderSettings chosen() const;
    const std::map<QString, QStringList>& profiles() const { return profiles_; }

    void choose_folder();
    // Keeps the ticked channels under the typed name and makes it the chosen profile.
    void save_profile();
    // Forgets the chosen saved profile; the dialog goes back to every channel.
    void remove_profile();

private:
    void show_profile(int index);
    QStringList ticked() const;

    Dialogs& dialogs_;
    std::filesystem::path folder_;
    std::map<QString, QStringList> profiles_;
    QLabel* folder_label_ = nullptr;
    QCheckBox* rpm_check_ = nullptr;
    DecimalSpinBox* rpm_value_ = nullptr;
    QCheckBox* tps_check_ = nullptr;
    DecimalSpinBox* tps_value_ = nullptr;
    DecimalSpinBox* stop_after_ = nullptr;
    QComboBox* profile_ = nullptr;
    QListWidget* channels_ = nullptr;
    QLineEdit* profile_name_ = nullptr;
};

}  // namespace qz
