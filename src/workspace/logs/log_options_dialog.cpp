/*
 * Lets the user edit the recorder settings: folder, start conditions, stop delay and channel
 * profile. The constructor fills the widgets from the current settings, and chosen() builds new
 * settings from what the dialog holds. Profiles live in profiles_, a copy the dialog works on,
 * with the combo box listing their names after a fixed first entry. Selecting an entry runs
 * show_profile, which redraws the ticks from the map, so a profile must be in the map before it is
 * selected.
 */
#include "workspace/logs/log_options_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "text/qt/qt_path.h"
#include "widgets/decimal_spin_box.h"
#include "widgets/palette.h"
#include "workspace/common/command_guard.h"
#include "workspace/common/dialogs.h"

namespace qz {

namespace {

// The text of the combo box's entry 0, which stands for no profile. Code below tests for index 0,
// so this entry must stay first, and save_profile refuses its text as a name.
constexpr const char* ALL_CHANNELS = "Todos los canales";

}  // namespace

LogOptionsDialog::LogOptionsDialog(const LogRecorderSettings& current,
                                   std::map<QString, QStringList> profiles,
                                   const QStringList& channels, Dialogs& dialogs, QWidget* parent)
    : QDialog(parent), dialogs_(dialogs), folder_(current.folder), profiles_(std::move(profiles)) {
    setWindowTitle("Opciones de registro");
    setObjectName("log_options");
    // The window's sheet colors labels in dialogs but not check boxes.
    setStyleSheet(QString("QCheckBox { color: %1; }").arg(COLORS.white.qname()));
    auto* column = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    column->addLayout(form);

    auto* folder_row = new QHBoxLayout;
    folder_label_ = new QLabel(from_fs_path(folder_));
    folder_label_->setObjectName("log_folder_label");
    auto* change = new QPushButton("Cambiar…");
    change->setObjectName("log_folder_button");
    connect(change, &QPushButton::clicked, this,
            [this] { guarded(dialogs_, [this] { choose_folder(); }); });
    folder_row->addWidget(folder_label_, 1);
    folder_row->addWidget(change);
    form->addRow("Carpeta:", folder_row);

    // Builds one optional start condition and stores its two widgets in the members passed by
    // reference. A kept value of 3500 gives a ticked box and an enabled field showing 3500; no
    // kept value gives an unticked box and a disabled field showing the fallback, such as 2000 for
    // rpm.
    auto condition = [&](const QString& text, const char* name, QCheckBox*& check,
                         DecimalSpinBox*& value, double high, double step,
                         const std::optional<double>& kept, double fallback) {
        auto* row = new QHBoxLayout;
        check = new QCheckBox(text);
        check->setObjectName(QString(name) + "_check");
        check->setChecked(kept.has_value());
        value = new DecimalSpinBox(0, high, 0, step, kept.value_or(fallback));
        value->setObjectName(QString(name) + "_value");
        // Set by hand because the toggled signal is connected only on the next line, after
        // setChecked has already run.
        value->setEnabled(kept.has_value());
        connect(check, &QCheckBox::toggled, value, &QWidget::setEnabled);
        row->addWidget(check, 1);
        row->addWidget(value);
        form->addRow(row);
    };
    condition("Iniciar cuando las rpm superen", "log_rpm", rpm_check_, rpm_value_, 20000, 100,
              current.trigger.rpm_above, 2000);
    condition("Iniciar cuando el TPS supere (%)", "log_tps", tps_check_, tps_value_, 100, 1,
              current.trigger.tps_above, 20);
    stop_after_ = new DecimalSpinBox(1, 600, 0, 1, current.trigger.stop_after);
    stop_after_->setObjectName("log_stop_after");
    form->addRow("Detener tras (s) sin condición:", stop_after_);

    profile_ = new QComboBox;
    profile_->setObjectName("log_profile_combo");
    profile_->addItem(ALL_CHANNELS);
    // The map hands its names over in sorted order; profiles saved later in the dialog are
    // appended at the end of the list.
    for (const auto& entry : profiles_) profile_->addItem(entry.first);
    form->addRow("Perfil de canales:", profile_);
    channels_ = new QListWidget;
    channels_->setObjectName("log_profile_channels");
    for (const QString& channel : channels) {
        auto* item = new QListWidgetItem(channel, channels_);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // Besides ticking the item, setting a check state is what makes Qt draw the box.
        item->setCheckState(Qt::Checked);
    }
    channels_->setMinimumHeight(160);
    column->addWidget(channels_, 1);
    auto* save_row = new QHBoxLayout;
    profile_name_ = new QLineEdit;
    profile_name_->setObjectName("log_profile_name");
    profile_name_->setPlaceholderText("Nombre del perfil");
    auto* save = new QPushButton("Guardar perfil");
    save->setObjectName("log_profile_save");
    connect(save, &QPushButton::clicked, this,
            [this] { guarded(dialogs_, [this] { save_profile(); }); });
    auto* remove = new QPushButton("Borrar perfil");
    remove->setObjectName("log_profile_remove");
    connect(remove, &QPushButton::clicked, this, [this] { remove_profile(); });
    save_row->addWidget(profile_name_, 1);
    save_row->addWidget(save);
    save_row->addWidget(remove);
    column->addLayout(save_row);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setText("Aceptar");
    buttons->button(QDialogButtonBox::Cancel)->setText("Cancelar");
    // Both buttons only close the dialog with a result code; the settings themselves are read
    // through chosen().
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    column->addWidget(buttons);

    // Connected only now because adding the first entry to an empty combo box already changes its
    // index, and show_profile needs the channel list and the name field to exist.
    connect(profile_, &QComboBox::currentIndexChanged, this, &LogOptionsDialog::show_profile);
    const int chosen = profile_->findText(QString::fromStdString(current.profile.name));
    // findText gives -1 for a name that is not listed, so an unknown or empty profile name falls
    // back to entry 0.
    profile_->setCurrentIndex(chosen > 0 ? chosen : 0);
    // Called directly because setting index 0 when it is already 0 emits no signal. When the index
    // did change, this repeats the same ticks harmlessly.
    show_profile(profile_->currentIndex());
}

void LogOptionsDialog::choose_folder() {
    // An empty answer leaves everything as it was; otherwise the path and its label change
    // together.
    if (const auto folder = dialogs_.choose_folder(from_fs_path(folder_))) {
        folder_ = to_fs_path(*folder);
        folder_label_->setText(*folder);
    }
}

// Ticks the boxes to match the entry at `index`. Entry 0, no entry (-1) and a name not in the map
// all tick every channel and clear the name field. Ticks the user had changed without saving are
// overwritten.
void LogOptionsDialog::show_profile(int index) {
    const auto found = profiles_.find(profile_->itemText(index));
    const bool all = index <= 0 || found == profiles_.end();
    for (int i = 0; i < channels_->count(); ++i) {
        QListWidgetItem* item = channels_->item(i);
        item->setCheckState(all || found->second.contains(item->text()) ? Qt::Checked
                                                                        : Qt::Unchecked);
    }
    profile_name_->setText(all ? QString() : profile_->itemText(index));
}

// Names come back in list order. A profile channel that is not in the list has no box, so saving
// that profile again drops it.
QStringList LogOptionsDialog::ticked() const {
    QStringList names;
    for (int i = 0; i < channels_->count(); ++i)
        if (channels_->item(i)->checkState() == Qt::Checked) names << channels_->item(i)->text();
    return names;
}

void LogOptionsDialog::save_profile() {
    const QString name = profile_name_->text().trimmed();
    if (name.isEmpty() || name == ALL_CHANNELS) {
        dialogs_.show_error("Perfil sin nombre", "Escribe un nombre para el perfil de canales.");
        return;
    }
    const QStringList names = ticked();
    if (names.isEmpty()) {
        dialogs_.show_error("Perfil vacío", "Marca al menos un canal para el perfil.");
        return;
    }
    // A name already in use has its channels replaced, and the check on the next line keeps it
    // from being listed twice.
    profiles_[name] = names;
    if (profile_->findText(name) < 0) profile_->addItem(name);
    // Selecting a different entry runs show_profile at once. The map already holds the new
    // channels by then; without them every box would be ticked again.
    profile_->setCurrentText(name);
}

void LogOptionsDialog::remove_profile() {
    const int index = profile_->currentIndex();
    // "Todos los canales" is no saved profile.
    if (index <= 0) return;
    // The name must be read before removeItem, after which the same index belongs to another entry
    // or to none.
    profiles_.erase(profile_->itemText(index));
    profile_->removeItem(index);
    profile_->setCurrentIndex(0);
}

// Builds the settings from the widgets and the saved profiles. The channels come from profiles_
// and not from the boxes, so ticks changed since the last save are not part of the result.
LogRecorderSettings LogOptionsDialog::chosen() const {
    LogRecorderSettings settings;
    settings.folder = folder_;
    // An unticked condition leaves its limit unset, even though its disabled field still shows a
    // number. With rpm ticked at 3500 and TPS unticked, only rpm_above is filled in.
    if (rpm_check_->isChecked()) settings.trigger.rpm_above = rpm_value_->value();
    if (tps_check_->isChecked()) settings.trigger.tps_above = tps_value_->value();
    settings.trigger.stop_after = stop_after_->value();
    const auto found = profiles_.find(profile_->currentText());
    // With entry 0 selected the profile is left as LogRecorderSettings creates it, with no name or
    // channels added here.
    if (profile_->currentIndex() > 0 && found != profiles_.end()) {
        settings.profile.name = found->first.toStdString();
        for (const QString& channel : found->second)
            settings.profile.channels.push_back(channel.toStdString());
    }
    return settings;
}

}  // namespace qz
